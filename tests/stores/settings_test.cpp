/*
 * Tests how settings are read, migrated and saved, from the pure functions up to SettingsStore
 * working on a real file. The first group covers the language chosen at first start, the rules for
 * parsing settings text, and the migration of old values. The store tests then follow loads and
 * saves through three collaborators: the data directory, the secret protector and the autostart
 * entry. A save protects the provider keys, then applies launch at login, and writes the file
 * last, so a failure in an earlier step leaves the file as it was.
 */
#include "stores/settings.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_secret_protector.h"
#include "support/temp_dir.h"

namespace quorlet::stores {
namespace {

using nlohmann::json;
using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;

// The defaults exactly as the first start writes them (inputLanguage from LANG=fr_FR.UTF-8).
constexpr const char* k_first_start_file = R"({
  "transcriptionMode": "cloud",
  "inputLanguage": "fr",
  "outputLanguage": "same",
  "polishCleanupEnabled": true,
  "polishPunctuationEnabled": true,
  "polishFillerEnabled": true,
  "polishStutterEnabled": true,
  "polishCjkSpacingEnabled": true,
  "enhancementLevel": "none",
  "polishStyle": "concise",
  "polishProvider": "cloud",
  "polishConfig": {},
  "interfaceLanguage": "en",
  "autoPaste": true,
  "soundEffects": true,
  "launchAtLogin": false,
  "showTranscriptionPreview": true,
  "saveHistory": true,
  "transcribeHotkey": {
    "keyCode": 32,
    "modifiers": 6,
    "ctrl": true,
    "alt": false,
    "shift": true,
    "key": "Space"
  },
  "translateHotkey": {
    "keyCode": 32,
    "modifiers": 7,
    "ctrl": true,
    "alt": true,
    "shift": true,
    "key": "Space"
  },
  "holdHotkey": {
    "keyCode": 117,
    "modifiers": 0,
    "ctrl": false,
    "alt": false,
    "shift": false,
    "key": "F6"
  },
  "notesHotkey": {
    "keyCode": 118,
    "modifiers": 0,
    "ctrl": false,
    "alt": false,
    "shift": false,
    "key": "F7"
  },
  "askHotkey": {
    "keyCode": 119,
    "modifiers": 0,
    "ctrl": false,
    "alt": false,
    "shift": false,
    "key": "F8"
  },
  "whisperModel": "tiny",
  "whisperModelDownloaded": false,
  "hasCompletedOnboarding": false
})";

// The three inputs are listed in their order of precedence: LANG, LC_ALL, then the system's
// locale. The last defaults to null, so cases about the environment can leave it out.
struct LanguageCase {
  const char* name;
  const char* lang;
  const char* lc_all;
  const char* expected;
  const char* system_locale = nullptr;
};

class FirstStartLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(FirstStartLanguage, ComesFromTheLocale) {
  EXPECT_EQ(first_start_language(GetParam().lang, GetParam().lc_all, GetParam().system_locale),
            GetParam().expected);
}

// The first value that is set and valid UTF-8 decides alone, even if it leads nowhere: pt_BR gives
// "auto" although LC_ALL says fr_FR, and so does an empty LANG. Letter case is ignored. "hant"
// anywhere, or a start of zh_TW or zh-TW, gives zh-TW, while "zh_t" is too short for that and
// gives plain zh. English and unlisted languages give "auto".
INSTANTIATE_TEST_SUITE_P(
    Environment, FirstStartLanguage,
    ::testing::Values(LanguageCase{"French", "fr_FR.UTF-8", nullptr, "fr"},
                      LanguageCase{"TaiwanUnderscore", "zh_TW.UTF-8", nullptr, "zh-TW"},
                      LanguageCase{"TaiwanHyphenUpper", "ZH-TW", nullptr, "zh-TW"},
                      LanguageCase{"HantAnywhere", "zh_Hant", nullptr, "zh-TW"},
                      LanguageCase{"HantAfterOtherText", "sr_RS@hant", nullptr, "zh-TW"},
                      LanguageCase{"TaiwanPrefixTooShort", "zh_t", nullptr, "zh"},
                      LanguageCase{"SimplifiedChinese", "zh_CN.UTF-8", nullptr, "zh"},
                      LanguageCase{"Malay", "ms_MY", nullptr, "ms"},
                      LanguageCase{"UpperCaseKorean", "KO_KR", nullptr, "ko"},
                      LanguageCase{"EnglishIsAuto", "en_US.UTF-8", nullptr, "auto"},
                      LanguageCase{"UnlistedLanguage", "pt_BR.UTF-8", "fr_FR", "auto"},
                      LanguageCase{"PosixLocale", "C", nullptr, "auto"},
                      LanguageCase{"NeitherSet", nullptr, nullptr, "auto"},
                      LanguageCase{"LcAllWhenLangUnset", nullptr, "de_DE.UTF-8", "de"},
                      LanguageCase{"EmptyLangDoesNotFallThrough", "", "de_DE.UTF-8", "auto"},
                      LanguageCase{"InvalidLangFallsThrough", "\xff\xfe", "ja_JP", "ja"},
                      // Windows names the user's locale apart from the environment.
                      LanguageCase{"SystemLocale", nullptr, nullptr, "fr", "fr-FR"},
                      LanguageCase{"SystemLocaleTaiwan", nullptr, nullptr, "zh-TW", "zh-TW"},
                      LanguageCase{"SystemLocaleHant", nullptr, nullptr, "zh-TW", "zh-Hant-HK"},
                      LanguageCase{"SystemLocaleEnglish", nullptr, nullptr, "auto", "en-US"},
                      LanguageCase{"LangBeforeSystemLocale", "de_DE", nullptr, "de", "fr-FR"},
                      LanguageCase{"LcAllBeforeSystemLocale", nullptr, "ko_KR", "ko", "fr-FR"},
                      LanguageCase{"EmptyLangBeforeSystemLocale", "", nullptr, "auto", "fr-FR"}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds an expected record from the defaults plus one change, so a case names only what its text
// alters. This also checks that members missing from the text keep their defaults.
Settings with(auto change) {
  Settings s = default_settings();
  change(s);
  return s;
}

struct ReadCase {
  const char* name;
  const char* text;
  std::optional<Settings> expected;  // none: the text is not a settings object
};

class ReadSettingsText : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadSettingsText, FollowsTheReadingRules) {
  auto settings = parse_settings_text(GetParam().text);
  if (GetParam().expected) {
    ASSERT_TRUE(settings.ok()) << settings.error().text;
    EXPECT_EQ(*settings, *GetParam().expected);
  } else {
    EXPECT_FALSE(settings.ok());
  }
}

// Unknown members are ignored, but a known one of the wrong type makes the whole text fail; it
// does not fall back to that member's default. White space after the object is accepted, any other
// trailing text is not.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadSettingsText,
    ::testing::Values(
        ReadCase{"OneMember", R"({"autoPaste": false})",
                 with([](Settings& s) { s.auto_paste = false; })},
        ReadCase{"EmptyObject", "{} \r\n", default_settings()},
        ReadCase{"UnknownMembersIgnored", R"({"theme": "dark", "volume": 3})", default_settings()},
        ReadCase{
            "FreeFormConfigKept",
            R"({"polishConfig": {"openai": {"model": "m", "apiKey": "k"}, "groq": 1}})",
            with([](Settings& s) {
              // The config is kept as free JSON without a check of its shape, so a plain number
              // for "groq" passes.
              s.polish_config = json{{"openai", {{"model", "m"}, {"apiKey", "k"}}}, {"groq", 1}};
            })},
        ReadCase{"ConfigMayBeNull", R"({"polishConfig": null})",
                 with([](Settings& s) { s.polish_config = nullptr; })},
        ReadCase{"HotkeyWithoutKey", R"({"holdHotkey": {"keyCode": 0, "modifiers": 0}})",
                 with([](Settings& s) { s.hold_hotkey = {0, 0, false, false, false, "Space"}; })},
        ReadCase{"DuplicateOutsideHotkeysKeepsTheLast",
                 R"({"polishConfig": {"a": 1, "a": 2}, "autoPaste": true, "autoPaste": false})",
                 with([](Settings& s) {
                   // The last duplicate wins, both at the top level and inside the free-form
                   // config. Inside a hotkey a repeated member is refused, even when both values
                   // are equal.
                   s.polish_config = json{{"a", 2}};
                   s.auto_paste = false;
                 })},
        ReadCase{"StringForBoolean", R"({"saveHistory": "yes"})", std::nullopt},
        ReadCase{"NullForString", R"({"inputLanguage": null})", std::nullopt},
        ReadCase{"NumberForString", R"({"polishStyle": 3})", std::nullopt},
        ReadCase{"HotkeyWithoutKeyCode", R"({"askHotkey": {"modifiers": 0, "key": "F8"}})",
                 std::nullopt},
        ReadCase{
            "HotkeyMemberTwice",
            R"({"notesHotkey": {"keyCode": 118, "modifiers": 0, "ctrl": false, "ctrl": true}})",
            std::nullopt},
        ReadCase{"HotkeyKeyTwiceSameValue",
                 R"({"askHotkey": {"keyCode": 1, "modifiers": 0, "key": "F8", "key": "F8"}})",
                 std::nullopt},
        ReadCase{"NotAnObject", "[]", std::nullopt},
        ReadCase{"TrailingText", R"({"autoPaste": false} x)", std::nullopt},
        ReadCase{"Truncated", R"({"autoPaste": fa)", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MigrateSettings, ForcesCloudTranscriptionAndRetiresOllama) {
  Settings s = default_settings();
  // A mode given as text, the way it comes from a file, must be migrated as well as a provider set
  // from the enum.
  s.transcription_mode = Choice<TranscriptionMode>::from_text("local");
  s.polish_provider = PolishProvider::Ollama;
  s.polish_style = PolishStyle::Professional;
  migrate_settings(s);
  EXPECT_EQ(s.transcription_mode.text(), "cloud");
  EXPECT_EQ(s.polish_provider.text(), "cloud");
  EXPECT_EQ(s.polish_style.text(), "professional");
  // The retired provider is matched by its exact lower-case spelling. "Ollama" with a capital is
  // an unknown choice and passes through untouched.
  s.polish_provider = Choice<PolishProvider>::from_text("Ollama");
  migrate_settings(s);
  EXPECT_EQ(s.polish_provider.text(), "Ollama");
}

// A file written by a newer version keeps the values this one does not know.
TEST(SettingsRecord, UnknownChoicesTravelAsWritten) {
  const auto read = settings_from_json(json::parse(
      R"({"enhancementLevel": "ultra", "polishStyle": "poetic", "polishProvider": "mistral"})"));
  ASSERT_TRUE(read.ok());
  // An unknown choice has no enum value, but its text is kept beside it, and that text is what
  // gets written back.
  EXPECT_EQ(read->enhancement_level.known(), std::nullopt);
  const auto written = settings_to_json(*read);
  EXPECT_EQ(written["enhancementLevel"], "ultra");
  EXPECT_EQ(written["polishStyle"], "poetic");
  EXPECT_EQ(written["polishProvider"], "mistral");
  // A known choice with an inner capital has to survive both directions: read into its enum value
  // and written with the same spelling.
  EXPECT_EQ(settings_to_json(*settings_from_json(json::parse(R"({"polishStyle": "vibeCoding"})")))
                .at("polishStyle"),
            "vibeCoding");
  EXPECT_EQ(settings_from_json(json::parse(R"({"polishStyle": "vibeCoding"})"))->polish_style,
            PolishStyle::VibeCoding);
}

// The store uses the fakes where they stand, so a test can set their failure text after the store
// was built and the next call will fail with it. The members passed to the store are declared
// before it for that reason.
class SettingsStoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  platform::FakeSecretProtector protector;
  // enabled() is empty until something has been applied, which lets a test tell "switched off"
  // from "never touched".
  platform::FakeAutostart autostart;
  SettingsStore store{data_dir, protector, autostart};
  std::filesystem::path file = dir.path() / "settings.json";
};

TEST_F(SettingsStoreTest, FirstLoadWritesTheDefaultsWithTheLocaleLanguage) {
  // Must be set before the load, since the language is taken from the environment when the first
  // file is made.
  ScopedEnv lang("LANG", "fr_FR.UTF-8");
  auto loaded = store.load_settings();
  ASSERT_TRUE(loaded.ok()) << loaded.error().text;
  EXPECT_EQ(loaded->input_language, "fr");
  // Compares the whole text, so member order, indentation and the missing final line break are all
  // fixed by this test.
  EXPECT_EQ(read_text(file), k_first_start_file);
  // False and not empty: a first start really applies the default to the autostart entry.
  EXPECT_EQ(autostart.enabled(), false);

  // From now on the file is read and the environment no longer matters.
  ScopedEnv english("LANG", "en_US.UTF-8");
  EXPECT_EQ(store.load_settings()->input_language, "fr");
}

TEST_F(SettingsStoreTest, FirstLoadFailsWhenLaunchAtLoginCannotBeApplied) {
  autostart.failure = "open autostart directory";
  auto loaded = store.load_settings();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().text, "open autostart directory");
  // Launch at login is applied before the write, so its failure leaves no file behind and the next
  // load is a first start again.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SettingsStoreTest, UnreadableFileGivesDefaultsAndIsLeftAlone) {
  // The language "de" is valid but is lost along with the bad member, since one wrong type makes
  // the whole file unreadable.
  const std::string text = R"({"saveHistory": "no", "inputLanguage": "de"})";
  write_text(file, text);
  auto loaded = store.load_settings();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, default_settings());
  EXPECT_EQ(read_text(file), text);
  // Falling back to defaults is not a first start: the autostart entry stays untouched, as the
  // file does.
  EXPECT_EQ(autostart.enabled(), std::nullopt);
}

TEST_F(SettingsStoreTest, LoadMigratesOldValues) {
  // Mode and provider are old values that a load replaces with "cloud"; the style is still current
  // and must come through unchanged.
  write_text(file, R"({"transcriptionMode": "local", "polishProvider": "ollama",
                       "polishStyle": "professional"})");
  auto loaded = store.load_settings();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->transcription_mode, TranscriptionMode::Cloud);
  EXPECT_EQ(loaded->polish_provider, PolishProvider::Cloud);
  EXPECT_EQ(loaded->polish_style, PolishStyle::Professional);
}

TEST_F(SettingsStoreTest, LoadFailsWithoutDirectoryOrOnNonUtf8) {
  platform::FakeAppDataDir nowhere(std::nullopt);
  auto none = SettingsStore(nowhere, protector, autostart).load_settings();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text, "no data directory");

  // Byte E7 followed by a letter is not valid UTF-8. Unlike bad JSON, which gives the defaults,
  // this is reported as an error. The "a" is written as \x61 because a plain a after \xE7 would be
  // read as one more hex digit of the escape.
  write_text(file, "{\"inputLanguage\": \"fran\xE7\x61is\"}");
  EXPECT_FALSE(store.load_settings().ok());
}

TEST_F(SettingsStoreTest, SaveAppliesLaunchAtLoginAndDropsUnknownMembers) {
  write_text(file, R"({"autoPaste": false, "theme": "dark"})");
  Settings settings = *store.load_settings();
  settings.launch_at_login = true;
  // Saving migrates too, so "local" must reach the file as "cloud".
  settings.transcription_mode = Choice<TranscriptionMode>::from_text("local");
  ASSERT_TRUE(store.save_settings(settings).ok());
  EXPECT_EQ(autostart.enabled(), true);
  EXPECT_EQ(settings.transcription_mode.text(), "local");  // the caller's record stays as it was
  const auto saved = json::parse(read_text(file));
  EXPECT_FALSE(saved.contains("theme"));
  EXPECT_EQ(saved["autoPaste"], false);
  EXPECT_EQ(saved["transcriptionMode"], "cloud");
  // One for each member in the first start file above. Adding a setting changes this number.
  EXPECT_EQ(saved.size(), 26u);
}

TEST_F(SettingsStoreTest, FailedLaunchAtLoginLeavesTheFileAsItWas) {
  const std::string text = R"({"autoPaste": false})";
  write_text(file, text);
  autostart.failure = "open autostart directory";
  // Both directions are tried, as switching off can fail just like switching on. In either case
  // the error comes back before the file is written.
  for (bool enabled : {true, false}) {
    Settings settings = default_settings();
    settings.launch_at_login = enabled;
    auto saved = store.save_settings(settings);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().text, "open autostart directory");
    EXPECT_EQ(read_text(file), text);
  }
}

TEST_F(SettingsStoreTest, ProviderKeysAreProtectedAtRestAndPlainWhenLoaded) {
  Settings settings = default_settings();
  settings.polish_provider = PolishProvider::OpenAI;
  // One key with a value and one empty key, each beside a member that is not secret, to show that
  // only real keys are changed.
  settings.polish_config = json{{"openai", {{"apiKey", "sk-live-123456"}, {"model", "gpt-x"}}},
                                {"custom", {{"endpoint", "http://localhost"}, {"apiKey", ""}}}};
  ASSERT_TRUE(store.save_settings(settings).ok());

  const auto text = read_text(file);
  // Searches the raw text, so a copy of the key left anywhere in the file would be found.
  EXPECT_EQ(text.find("sk-live-123456"), std::string::npos);
  const auto stored = json::parse(text)["polishConfig"];
  EXPECT_TRUE(stored["openai"]["apiKey"].get<std::string>().starts_with("enc:v1:"));
  EXPECT_EQ(stored["openai"]["model"], "gpt-x");
  // An empty key stays empty and gets no prefix, so the file still shows that there is nothing to
  // protect.
  EXPECT_EQ(stored["custom"]["apiKey"], "");

  auto loaded = store.load_settings();
  ASSERT_TRUE(loaded.ok());
  // The caller sees the plain keys again; the protected form exists only in the file.
  EXPECT_EQ(loaded->polish_config, settings.polish_config);
}

TEST_F(SettingsStoreTest, PlainKeyOfAnOlderFileIsAcceptedAndProtectedByTheNextSave) {
  // A key without the "enc:v1:" prefix is taken as plain text. Loading hands it on as it is, and
  // the save that follows protects it.
  write_text(file, R"({"polishConfig": {"groq": {"apiKey": "gsk_plain"}}})");
  auto loaded = store.load_settings();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->polish_config["groq"]["apiKey"], "gsk_plain");
  ASSERT_TRUE(store.save_settings(*loaded).ok());
  EXPECT_EQ(read_text(file).find("gsk_plain"), std::string::npos);
  EXPECT_EQ(store.load_settings()->polish_config["groq"]["apiKey"], "gsk_plain");
}

TEST_F(SettingsStoreTest, KeyProtectedForSomeoneElseReadsAsEmpty) {
  Settings settings = default_settings();
  settings.polish_config = json{{"openai", {{"apiKey", "sk-other"}, {"model", "m"}}}};
  // A second fake stands for another user: what one instance protects, the other cannot unprotect.
  platform::FakeSecretProtector other_user;
  ASSERT_TRUE(SettingsStore(data_dir, other_user, autostart).save_settings(settings).ok());
  auto loaded = store.load_settings();
  ASSERT_TRUE(loaded.ok());
  // Only the key is emptied. The model beside it survives, and the load as a whole succeeds.
  EXPECT_EQ(loaded->polish_config, (json{{"openai", {{"apiKey", ""}, {"model", "m"}}}}));

  // The prefix says the value is protected, but the rest cannot be decoded. It must read as empty,
  // because passing it on would hand the stored text to the caller as if it were a key.
  write_text(file, R"({"polishConfig": {"openai": {"apiKey": "enc:v1:not base64!"}}})");
  EXPECT_EQ(store.load_settings()->polish_config["openai"]["apiKey"], "");
}

TEST_F(SettingsStoreTest, AKeyThatCannotBeUnprotectedNowIsKeptBySaves) {
  // Protected with a key the store cannot use at the moment (the key store did not answer).
  platform::FakeSecretProtector unreachable_now;
  Settings settings = default_settings();
  // Three providers for three fates: openai is left as loaded, groq gets a new key, and cerebras
  // loses its key member altogether.
  settings.polish_config = json{{"openai", {{"apiKey", "sk-kept"}, {"model", "m"}}},
                                {"groq", {{"apiKey", "gsk-old"}}},
                                {"cerebras", {{"apiKey", "csk-kept"}}}};
  ASSERT_TRUE(SettingsStore(data_dir, unreachable_now, autostart).save_settings(settings).ok());

  auto loaded = store.load_settings();
  ASSERT_TRUE(loaded.ok());
  // The caller sees an empty key and cannot tell it from one never set, so it is the save that
  // must keep the stored value from being overwritten.
  EXPECT_EQ(loaded->polish_config["openai"]["apiKey"], "");
  // An unrelated change, the ordinary reason for a save while the keys cannot be read.
  loaded->auto_paste = false;
  loaded->polish_config["groq"]["apiKey"] = "gsk-new";  // typed in again by the user
  // A missing key member must be treated like an empty one: the stored key is still put back.
  loaded->polish_config["cerebras"].erase("apiKey");
  ASSERT_TRUE(store.save_settings(*loaded).ok());

  // Once the key store answers again, the keys nobody touched are back.
  auto later = SettingsStore(data_dir, unreachable_now, autostart).load_settings();
  ASSERT_TRUE(later.ok());
  EXPECT_EQ(later->auto_paste, false);
  // Read with the protector that made the key, so the stored value must have been carried over as
  // it was. Protecting the empty text the caller held would have lost "sk-kept".
  EXPECT_EQ(later->polish_config["openai"], (json{{"apiKey", "sk-kept"}, {"model", "m"}}));
  EXPECT_EQ(later->polish_config["cerebras"]["apiKey"], "csk-kept");
  // The new groq key was protected by this store's own protector, so it is read through this store
  // and not through the other one.
  EXPECT_EQ(store.load_settings()->polish_config["groq"]["apiKey"], "gsk-new");
}

TEST_F(SettingsStoreTest, ProtectionFailureSavesNothingAndKeepsLaunchAtLogin) {
  const std::string text = R"({"autoPaste": false})";
  write_text(file, text);
  // Protection is the first step that can fail here, ahead of autostart and the write.
  protector.failure = "the keyring is locked";
  Settings settings = default_settings();
  settings.launch_at_login = true;
  settings.polish_config = json{{"openai", {{"apiKey", "sk-secret"}}}};
  auto saved = store.save_settings(settings);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().text, "the keyring is locked");
  EXPECT_EQ(read_text(file), text);
  // Still empty although the settings asked for launch at login. With the two steps swapped, a
  // failed save would have changed the autostart entry while the file kept the old setting.
  EXPECT_EQ(autostart.enabled(), std::nullopt);
}

}  // namespace
}  // namespace quorlet::stores
