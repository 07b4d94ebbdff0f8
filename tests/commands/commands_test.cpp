/*
 * Runs the application's commands by name with JSON arguments, as a caller would, and checks the
 * JSON answers, the error texts and what is left behind in the stores, the profile directory and
 * the log. The shared rig supplies the dispatcher, the stores and the fakes; some tests fill the
 * stores directly and then read them through commands. Answers are compared as compact text or by
 * member order in many places, so reordering the members of a record breaks tests even when the
 * values are the same.
 */
#include "commands/commands.h"

#include <gtest/gtest.h>

#include <set>

#include "support/command_rig.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace quorlet::commands {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Lists the members in the order the command wrote them. This relies on ordered_json, since plain
// nlohmann::json would sort them by name.
std::vector<std::string> member_names(const ordered_json& object) {
  std::vector<std::string> names;
  for (const auto& [name, value] : object.items())
    names.push_back(name);
  return names;
}

class CommandsTest : public ::testing::Test, public testing::CommandRig {
 protected:
  // For calls that must succeed. A failure is recorded with the command's name but does not stop
  // the test: the caller gets a null value and goes on, so tests that expect an error use invoke
  // instead.
  ordered_json answer(std::string_view name, std::string_view arguments = "{}") {
    auto result = invoke(name, arguments);
    EXPECT_TRUE(result.ok()) << name << ": " << result.error().text;
    return result.ok() ? *result : ordered_json();
  }
};

// Comparing sets ignores registration order but catches a missing command as well as an extra one,
// so a new command has to be added here.
TEST_F(CommandsTest, RegistersEveryBuiltCommand) {
  const auto names = dispatcher.names();
  EXPECT_EQ(
      std::set<std::string>(names.begin(), names.end()),
      (std::set<std::string>{
          "load_settings", "save_settings", "cmd_load_history", "cmd_delete_history_entry",
          "cmd_clear_history", "cmd_load_notes", "cmd_save_note", "cmd_update_note",
          "cmd_delete_note", "cmd_load_snippets", "cmd_save_snippets",
          "cmd_get_translation_languages", "cmd_auth_state", "cmd_sign_out", "cmd_sign_in_password",
          "cmd_sign_in_oauth", "cmd_usage_state", "cmd_app_version", "cmd_platform"}));
}

// The secret store, the network and the microphone can keep a caller waiting for seconds.
TEST_F(CommandsTest, CommandsThatMayWaitRunOnAWorker) {
  for (const char* command : {"load_settings", "save_settings", "cmd_auth_state", "cmd_sign_out",
                              "cmd_sign_in_password", "cmd_sign_in_oauth", "cmd_usage_state"}) {
    // A name the dispatcher does not know reports the window thread, so a misspelt command in this
    // list fails too.
    EXPECT_EQ(dispatcher.runs(command), Runs::OnWorker) << command;
  }
}

// One command called on a new profile, with the answer expected as compact text.
struct FreshCase {
  const char* command;
  const char* arguments;
  const char* result;  // compact JSON, or "" when only success is checked
};

// The system the tests were built for.
#ifdef _WIN32
constexpr const char* k_build_platform = R"({"os":"windows","name":"Windows"})";
#else
// Every build that is not for Windows expects the Linux answer.
constexpr const char* k_build_platform = R"({"os":"linux","name":"Linux"})";
#endif

// GoogleTest constructs a new fixture for each case, so what one command stores is not seen by the
// next.
class FreshProfile : public CommandsTest, public ::testing::WithParamInterface<FreshCase> {};

TEST_P(FreshProfile, EveryCommandAnswers) {
  const auto result = answer(GetParam().command, GetParam().arguments);
  // Tests the first character: an empty string starts with its terminator, and the comparison is
  // skipped. The call itself has already been checked by answer.
  if (*GetParam().result) {
    EXPECT_EQ(result.dump(), GetParam().result);
  }
}

// A new profile is not quite empty: it holds the welcome note, which can be updated, and deleting
// it leaves "[]". Deleting a history entry that does not exist is no error and also answers "[]".
// The two sign-in commands have no case here because they need a prepared HTTP answer.
INSTANTIATE_TEST_SUITE_P(
    Commands, FreshProfile,
    ::testing::Values(
        FreshCase{"load_settings", "{}", ""},
        FreshCase{"save_settings", R"({"settings": {}})", "null"},
        FreshCase{"cmd_load_history", "{}", "[]"},
        FreshCase{"cmd_delete_history_entry", R"({"id": "none"})", "[]"},
        FreshCase{"cmd_clear_history", "{}", "null"}, FreshCase{"cmd_load_notes", "{}", ""},
        FreshCase{"cmd_save_note", R"({"title": "t", "body": "b", "tags": []})", ""},
        FreshCase{"cmd_update_note",
                  R"({"id": "welcome-to-quorlet-notes", "title": "", "body": "b", "tags": []})",
                  ""},
        FreshCase{"cmd_delete_note", R"({"id": "welcome-to-quorlet-notes"})", "[]"},
        FreshCase{"cmd_load_snippets", "{}", "[]"},
        FreshCase{"cmd_save_snippets", R"({"snippets": []})", "null"},
        FreshCase{"cmd_get_translation_languages", "{}", ""},
        FreshCase{"cmd_auth_state", "{}", R"({"is_signed_in":false,"email":null})"},
        FreshCase{"cmd_sign_out", "{}", R"({"is_signed_in":false,"email":null})"},
        FreshCase{"cmd_usage_state", "{}",
                  R"({"isSignedIn":false,"email":null,"totalTranscriptions":0,)"
                  R"("totalTranslations":0,"totalDurationMs":0})"},
        FreshCase{"cmd_app_version", "{}", R"("1.0.0")"},
        FreshCase{"cmd_platform", "{}", k_build_platform}));

// Loading gives the full record in a fixed order, while saving accepts a part of it.
TEST_F(CommandsTest, SettingsTravelAsTheWholeRecord) {
  const auto loaded = answer("load_settings");
  const auto names = member_names(loaded);
  // Must stop the test on a mismatch, because names[11] is read below.
  ASSERT_EQ(names.size(), 26u);
  EXPECT_EQ(names.front(), "transcriptionMode");
  EXPECT_EQ(names[11], "polishConfig");
  EXPECT_EQ(names.back(), "hasCompletedOnboarding");
  EXPECT_EQ(member_names(loaded["askHotkey"]),
            (std::vector<std::string>{"keyCode", "modifiers", "ctrl", "alt", "shift", "key"}));

  EXPECT_EQ(answer("save_settings", R"({"settings": {"autoPaste": false, "launchAtLogin": true}})")
                .dump(),
            "null");
  // Saving also passes launchAtLogin on to the autostart setting, not just to the file.
  EXPECT_EQ(autostart.enabled(), true);
  const auto reloaded = answer("load_settings");
  EXPECT_EQ(reloaded["autoPaste"], false);
  // saveHistory was not sent; it must still read as true and not turn false or vanish.
  EXPECT_EQ(reloaded["saveHistory"], true);
}

// The arguments are refused as a whole: a wrong member type, an incomplete or wrong nested record,
// a list in place of an object, and no settings at all.
TEST_F(CommandsTest, IllTypedSettingsFailBeforeAnythingIsWritten) {
  const auto before = read_text(dir.path() / "settings.json");  // empty: not created yet
  for (const char* arguments :
       {R"({"settings": {"saveHistory": "yes"}})", R"({"settings": {"askHotkey": {"key": "F8"}}})",
        R"({"settings": [1]})", R"({})"}) {
    auto result = invoke("save_settings", arguments);
    EXPECT_FALSE(result.ok()) << arguments;
  }
  // The text names the argument, the command and the member, so a caller can find the bad value.
  EXPECT_EQ(invoke("save_settings", R"({"settings": {"saveHistory": "yes"}})").error().text,
            "invalid args `settings` for command `save_settings`: invalid type for "
            "`saveHistory`: expected a boolean");
  EXPECT_EQ(read_text(dir.path() / "settings.json"), before);
  // No value at all, as opposed to false, shows that autostart was never set either.
  EXPECT_EQ(autostart.enabled(), std::nullopt);
}

// A snippet sent without an id is given one of 36 characters, the length of a UUID in text form,
// and the unknown member "x" is not stored.
TEST_F(CommandsTest, SnippetsNeedTriggerAndContent) {
  EXPECT_EQ(answer("cmd_save_snippets",
                   R"({"snippets": [{"trigger": "sig", "content": "Best,\nAda", "x": 1}]})")
                .dump(),
            "null");
  const auto saved = answer("cmd_load_snippets");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(member_names(saved[0]), (std::vector<std::string>{"id", "trigger", "content"}));

  // The file now holds the valid snippet, so the comparison below shows that a refused save leaves
  // earlier data in place.
  const auto before = read_text(dir.path() / "snippets.json");
  auto failed = invoke("cmd_save_snippets", R"({"snippets": [{"id": "a", "trigger": "t"}]})");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text,
            "invalid args `snippets` for command `cmd_save_snippets`: snippet 0: missing member "
            "`content`");
  EXPECT_EQ(read_text(dir.path() / "snippets.json"), before);
}

// With an empty title, the title is taken from the body without its outer spaces: " Call Bob "
// gives "Call Bob". Tags are trimmed in the same way.
TEST_F(CommandsTest, NotesCommandsAnswerWithRecords) {
  const auto note =
      answer("cmd_save_note", R"({"title": "", "body": " Call Bob ", "tags": [" a "]})");
  EXPECT_EQ(member_names(note), (std::vector<std::string>{"id", "title", "plainText", "tags",
                                                          "createdAt", "updatedAt"}));
  EXPECT_EQ(note["title"], "Call Bob");
  EXPECT_EQ(note["tags"], ordered_json::array({"a"}));

  auto missing = invoke("cmd_update_note", R"({"id": "x", "title": "", "body": "", "tags": []})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "Note not found");
  EXPECT_FALSE(invoke("cmd_save_note", R"({"title": "t", "body": "b", "tags": [1]})").ok());

  // Deleting answers with the notes that remain, here the welcome note every new profile starts
  // with.
  const auto remaining = answer("cmd_delete_note", json{{"id", note["id"]}}.dump());
  ASSERT_EQ(remaining.size(), 1u);
  EXPECT_EQ(remaining[0]["id"], "welcome-to-quorlet-notes");
}

// Entries are added through the store, and the totals follow from them: two transcriptions, one of
// them translated, and 1200 + 800 = 2000 ms.
TEST_F(CommandsTest, HistoryCommandsAndUsageTotals) {
  stores.history.append_history("one", false, std::nullopt, 1200);
  stores.history.append_history("deux", true, "French", 800);
  const auto history = answer("cmd_load_history");
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(member_names(history[0]),
            (std::vector<std::string>{"id", "text", "timestamp", "wasTranslated", "targetLanguage",
                                      "durationMs"}));
  EXPECT_EQ(answer("cmd_usage_state").dump(),
            R"({"isSignedIn":false,"email":null,"totalTranscriptions":2,)"
            R"("totalTranslations":1,"totalDurationMs":2000})");

  // History lists the newest entry first, so removing index 0 removes "deux" and leaves "one".
  const auto remaining = answer("cmd_delete_history_entry", json{{"id", history[0]["id"]}}.dump());
  ASSERT_EQ(remaining.size(), 1u);
  EXPECT_EQ(remaining[0]["text"], "one");
  EXPECT_EQ(answer("cmd_clear_history").dump(), "null");
  EXPECT_EQ(answer("cmd_load_history").dump(), "[]");
}

// Being signed in depends on the stored tokens and not on the email, which becomes null once its
// item is deleted.
TEST_F(CommandsTest, AuthStateFollowsTheStoredItems) {
  ASSERT_TRUE(stores.tokens.save_secret(stores::k_access_token, "header.payload.sig").ok());
  ASSERT_TRUE(stores.tokens.save_secret(stores::k_refresh_token, "refresh").ok());
  ASSERT_TRUE(stores.tokens.save_secret(stores::k_email, "ada@example.com").ok());
  EXPECT_EQ(answer("cmd_auth_state").dump(), R"({"is_signed_in":true,"email":"ada@example.com"})");
  EXPECT_EQ(answer("cmd_usage_state")["email"], "ada@example.com");

  stores.tokens.delete_secret(stores::k_email);
  EXPECT_EQ(answer("cmd_auth_state").dump(), R"({"is_signed_in":true,"email":null})");

  // The second round signs out with nothing left to delete and must give the same answer.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(answer("cmd_sign_out").dump(), R"({"is_signed_in":false,"email":null})");
  }
  EXPECT_EQ(stores.tokens.load_secret(stores::k_refresh_token), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "auth"));
}

// Count and positions are both pinned, so adding, removing or reordering languages means updating
// this test.
TEST_F(CommandsTest, TranslationLanguagesAreTheRuleFileAsStored) {
  const auto languages = answer("cmd_get_translation_languages");
  ASSERT_EQ(languages.size(), 60u);
  EXPECT_EQ(languages[0].dump(), R"({"name":"English","code":"en","nativeName":"English"})");
  EXPECT_EQ(languages[2]["code"], "zh-TW");
  EXPECT_EQ(languages[59]["code"], "ka");
}

// Every file of the profile and every log record, after a session that handled each secret.
TEST_F(CommandsTest, NoSecretIsEverWrittenInTheClear) {
  const std::vector<std::string> secrets = {"eyJhbGciOi.access-token-5521", "refresh-token-90817",
                                            "ada.lovelace@example.com", "sk-proj-plainKEY7731"};
  // The capture has to start before the first secret is saved, and at the most detailed level, or
  // records could be missed.
  testing::LogCapture log("trace");
  ASSERT_TRUE(stores.tokens.save_secret(stores::k_access_token, secrets[0]).ok());
  ASSERT_TRUE(stores.tokens.save_secret(stores::k_refresh_token, secrets[1]).ok());
  ASSERT_TRUE(stores.tokens.save_secret(stores::k_email, secrets[2]).ok());
  answer("save_settings", json{{"settings",
                                {{"polishProvider", "openai"},
                                 {"polishConfig", {{"openai", {{"apiKey", secrets[3]}}}}}}}}
                              .dump());
  // Reading the key back in plain form shows that it was really stored, so its absence from the
  // files below means something.
  EXPECT_EQ(answer("load_settings")["polishConfig"]["openai"]["apiKey"], secrets[3]);
  for (const char* command : {"cmd_auth_state", "cmd_usage_state", "cmd_load_history",
                              "cmd_load_notes", "cmd_load_snippets"}) {
    answer(command);
  }
  stores.history.append_history("dictated text", false, std::nullopt, 10);
  // A key from another account cannot be unprotected: that is logged, without the key.
  platform::FakeSecretProtector other_user;
  // A second set of stores opens the same directory with a different protector. Its settings must
  // still load, with an empty key in place of the unreadable one.
  stores::Stores foreign(data_dir, other_user, autostart);
  EXPECT_EQ(foreign.settings.load_settings()->polish_config["openai"]["apiKey"], "");

  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const auto content = read_text(entry.path());
    for (const auto& secret : secrets) {
      EXPECT_EQ(content.find(secret), std::string::npos) << entry.path() << " holds " << secret;
    }
  }
  // Guards the scan itself: without a minimum, an empty or wrong directory would pass.
  EXPECT_GE(files, 6u);
  const auto logged = log.text();
  // Finding this record proves that the capture works; otherwise the searches below would succeed
  // on an empty log.
  EXPECT_NE(logged.find("cannot be unprotected"), std::string::npos);
  for (const auto& secret : secrets) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << "the log holds " << secret;
  }
}

}  // namespace
}  // namespace quorlet::commands
