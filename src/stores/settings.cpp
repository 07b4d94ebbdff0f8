/*
 * Converts the settings between settings.json and the Settings struct, driven by one member table
 * that parsing, serialising and setting_members() all walk. Loading parses the text, migrates it
 * and turns protected provider keys into plain ones for the caller. Saving goes the other way on a
 * copy: it protects the keys, puts back stored keys that cannot be opened now, applies
 * launch-at-login and only then replaces the file. Both the first-start write and ordinary saves
 * run save_in under a StoreChange. Text that does not parse yields the defaults on load, and on
 * save its error goes to replace_json.
 */
#include "stores/settings.h"

#include <array>
#include <set>
#include <utility>
#include <variant>

#include "core/crypto.h"
#include "core/environment.h"
#include "core/json_fields.h"
#include "core/log.h"
#include "core/unicode.h"
#include "stores/data_files.h"

namespace quorlet::stores {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Marks a provider key kept in protected form: base64url of the protected blob follows.
constexpr std::string_view k_protected_prefix = "enc:v1:";

using Member = std::variant<std::string Settings::*, bool Settings::*, json Settings::*,
                            hotkey::Hotkey Settings::*, Choice<TranscriptionMode> Settings::*,
                            Choice<EnhancementLevel> Settings::*, Choice<PolishStyle> Settings::*,
                            Choice<PolishProvider> Settings::*>;

// Lets the visitors below treat every Choice<E> alike with one `if constexpr` branch, whatever its
// enum.
template <class T>
struct IsChoice : std::false_type {};
template <class E>
struct IsChoice<Choice<E>> : std::true_type {};

// The members in their fixed order; reading and writing both follow this table.
const std::array<std::pair<std::string_view, Member>, 26> k_members{{
    {"transcriptionMode", &Settings::transcription_mode},
    {"inputLanguage", &Settings::input_language},
    {"outputLanguage", &Settings::output_language},
    {"polishCleanupEnabled", &Settings::polish_cleanup_enabled},
    {"polishPunctuationEnabled", &Settings::polish_punctuation_enabled},
    {"polishFillerEnabled", &Settings::polish_filler_enabled},
    {"polishStutterEnabled", &Settings::polish_stutter_enabled},
    {"polishCjkSpacingEnabled", &Settings::polish_cjk_spacing_enabled},
    {"enhancementLevel", &Settings::enhancement_level},
    {"polishStyle", &Settings::polish_style},
    {"polishProvider", &Settings::polish_provider},
    {"polishConfig", &Settings::polish_config},
    {"interfaceLanguage", &Settings::interface_language},
    {"autoPaste", &Settings::auto_paste},
    {"soundEffects", &Settings::sound_effects},
    {"launchAtLogin", &Settings::launch_at_login},
    {"showTranscriptionPreview", &Settings::show_transcription_preview},
    {"saveHistory", &Settings::save_history},
    {"transcribeHotkey", &Settings::transcribe_hotkey},
    {"translateHotkey", &Settings::translate_hotkey},
    {"holdHotkey", &Settings::hold_hotkey},
    {"notesHotkey", &Settings::notes_hotkey},
    {"askHotkey", &Settings::ask_hotkey},
    {"whisperModel", &Settings::whisper_model},
    {"whisperModelDownloaded", &Settings::whisper_model_downloaded},
    {"hasCompletedOnboarding", &Settings::has_completed_onboarding},
}};

// An unknown name counts as no hotkey, so the duplicate check in parse_settings_text passes over
// it.
bool is_hotkey_member(std::string_view name) {
  for (const auto& [member_name, member] : k_members) {
    if (member_name == name) return std::holds_alternative<hotkey::Hotkey Settings::*>(member);
  }
  return false;
}

// Every string `apiKey` of a provider entry, to be rewritten in place.
template <class Visit>
void for_each_provider_key(json& polish_config, Visit visit) {
  // The provider configuration is free-form JSON, so the type is checked at each level and
  // anything of another shape is skipped untouched.
  if (!polish_config.is_object()) return;
  for (auto& [provider, entry] : polish_config.items()) {
    if (!entry.is_object()) continue;
    auto key = entry.find("apiKey");
    if (key != entry.end() && key->is_string()) visit(provider, *key);
  }
}

// Keys handled before a failure have already been rewritten, so the caller must pass a copy it can
// throw away. After the first failure the remaining keys are skipped and that first error is
// returned.
Result<void> protect_provider_keys(json& polish_config, platform::SecretProtector& protector) {
  std::optional<Error> failure;
  for_each_provider_key(polish_config, [&](const std::string&, json& key) {
    const auto& plain = key.get_ref<const std::string&>();
    // An empty key stays empty instead of becoming a protected blob; keep_unrevealable_keys
    // recognises a key to restore by that empty text.
    if (failure || plain.empty()) return;
    auto blob = protector.protect(plain);
    if (!blob) {
      failure = blob.error();
      return;
    }
    // `plain` refers to the string inside `key`, so it must not be used after this assignment.
    key = std::string(k_protected_prefix) + crypto::base64url_encode(*blob);
  });
  if (failure) return *failure;
  return success();
}

// A provider key as the file keeps it, in plain; none when it is protected and cannot be
// unprotected (another key, a damaged text, or the key store unreachable just now).
std::optional<std::string> reveal_key(std::string_view stored,
                                      platform::SecretProtector& protector) {
  // A plain key from an older file is handed out as it is; the next save protects it.
  if (!stored.starts_with(k_protected_prefix)) return std::string(stored);
  auto blob = crypto::base64url_decode(stored.substr(k_protected_prefix.size()));
  // Damaged base64url and a refused blob both end as "none", so callers need not tell them apart.
  if (!blob) return std::nullopt;
  return protector.unprotect(*blob);
}

// The stored keys that cannot be unprotected now, by provider. The pages get "" for them, so
// "" coming back must not replace them: they may open again once the key store answers.
json unrevealable_keys(json polish_config, platform::SecretProtector& protector) {
  // Works on its own copy, since the visitor takes mutable values. The result maps a provider to
  // its stored text, still protected: a groq entry that does not open gives one member "groq"
  // holding that text.
  json kept = json::object();
  for_each_provider_key(polish_config, [&](const std::string& provider, json& key) {
    if (!reveal_key(key.get_ref<const std::string&>(), protector)) kept[provider] = key;
  });
  return kept;
}

// Only providers still present in the new configuration get their key back, so a removed entry is
// not revived. If the stored groq key does not open, an absent key or "" is replaced by the stored
// text, while a newly typed key stays.
void keep_unrevealable_keys(json& polish_config, const json& kept) {
  if (!polish_config.is_object()) return;
  for (const auto& [provider, stored] : kept.items()) {
    auto entry = polish_config.find(provider);
    if (entry == polish_config.end() || !entry->is_object()) continue;
    auto key = entry->find("apiKey");
    if (key == entry->end()) {
      (*entry)["apiKey"] = stored;
    } else if (key->is_string() && key->get_ref<const std::string&>().empty()) {
      *key = stored;
    }
  }
}

}  // namespace

// An empty text ends the list of values.
std::string_view choice_text(TranscriptionMode value) {
  // Any value but Cloud gives the empty text, so the list has a single entry.
  return value == TranscriptionMode::Cloud ? "cloud" : "";
}

std::string_view choice_text(EnhancementLevel value) {
  switch (value) {
    case EnhancementLevel::None:
      return "none";
    case EnhancementLevel::Soft:
      return "soft";
    case EnhancementLevel::Medium:
      return "medium";
    case EnhancementLevel::High:
      return "high";
  }
  // Reached only by a value without a case. A new enumerator needs its own case, or its empty text
  // would end the list of values early.
  return "";
}

std::string_view choice_text(PolishStyle value) {
  switch (value) {
    case PolishStyle::Concise:
      return "concise";
    case PolishStyle::VibeCoding:
      return "vibeCoding";
    case PolishStyle::Formal:
      return "formal";
    case PolishStyle::Professional:
      return "professional";
  }
  return "";
}

std::string_view choice_text(PolishProvider value) {
  switch (value) {
    case PolishProvider::Cloud:
      return "cloud";
    case PolishProvider::Groq:
      return "groq";
    case PolishProvider::OpenAI:
      return "openai";
    case PolishProvider::OpenRouter:
      return "openrouter";
    case PolishProvider::Cerebras:
      return "cerebras";
    case PolishProvider::Custom:
      return "custom";
    case PolishProvider::Ollama:
      return "ollama";
  }
  return "";
}

std::vector<SettingMember> setting_members() {
  std::vector<SettingMember> out;
  for (const auto& [name, member] : k_members) {
    // The kind follows from the member's C++ type alone, so a new table row needs no entry here.
    // The `decltype` is not evaluated, so no Settings object is built.
    const SettingKind kind = std::visit(
        [](auto field) {
          using Field = std::remove_cvref_t<decltype(std::declval<Settings>().*field)>;
          if constexpr (std::is_same_v<Field, std::string>) return SettingKind::Text;
          if constexpr (std::is_same_v<Field, bool>) return SettingKind::Switch;
          if constexpr (std::is_same_v<Field, hotkey::Hotkey>) return SettingKind::Hotkey;
          if constexpr (IsChoice<Field>::value) return SettingKind::Choice;
          // What remains is the raw JSON type, the one polishConfig has.
          return SettingKind::FreeForm;
        },
        member);
    out.push_back({name, kind});
  }
  return out;
}

Settings default_settings() {
  return Settings{};
}

// Runs on load and again on save, so neither an old file nor a caller can bring back the replaced
// values. Running it twice changes nothing more.
void migrate_settings(Settings& settings) {
  settings.transcription_mode = TranscriptionMode::Cloud;
  if (settings.polish_provider == PolishProvider::Ollama) {
    settings.polish_provider = PolishProvider::Cloud;
  }
}

std::string first_start_language(const char* lang, const char* lc_all, const char* system_locale) {
  std::string_view chosen;
  // LANG goes first, then LC_ALL. The system locale counts only when neither variable is set; one
  // that is set but not valid UTF-8 still rules it out, and with nothing chosen the result is
  // "auto".
  if (lang && unicode::valid_utf8(lang)) {
    chosen = lang;
  } else if (lc_all && unicode::valid_utf8(lc_all)) {
    chosen = lc_all;
  } else if (!lang && !lc_all && system_locale && unicode::valid_utf8(system_locale)) {
    chosen = system_locale;
  }
  const std::string lower = unicode::to_lower(chosen);
  // Traditional Chinese is tested before the two-letter prefix, which would otherwise turn it into
  // plain "zh". "zh_TW.UTF-8" and "zh-Hant-HK" both give "zh-TW", while "zh-Hans-CN" falls through
  // to "zh".
  if ((lower.size() >= 5 && (lower.starts_with("zh_tw") || lower.starts_with("zh-tw"))) ||
      lower.find("hant") != std::string::npos) {
    return "zh-TW";
  }
  // The "C" locale has one letter and ends here. Longer names are matched by their first two
  // letters: "de_AT.UTF-8" gives "de" and "pt_BR" gives "auto".
  if (lower.size() < 2) return "auto";
  const std::string_view prefix = std::string_view(lower).substr(0, 2);
  for (std::string_view code : {"zh", "ja", "ko", "es", "fr", "de", "ms"}) {
    if (prefix == code) return std::string(code);
  }
  return "auto";
}

Result<Settings> settings_from_json(const json& value) {
  json_fields::FieldReader reader(value);
  // Starts from the defaults, so a member absent from the JSON keeps its default value.
  Settings settings;
  for (const auto& [name, member] : k_members) {
    std::visit(
        [&, name = name](auto field) {
          using Field = std::remove_reference_t<decltype(settings.*field)>;
          if constexpr (std::is_same_v<Field, hotkey::Hotkey>) {
            if (const json* nested = reader.member(name)) {
              auto hotkey = hotkey::hotkey_from_json(*nested);
              if (hotkey) {
                settings.*field = std::move(*hotkey);
              } else {
                // The member's name is put in front because the nested error comes from
                // hotkey_from_json, which is not given it.
                reader.fail(std::string(name) + ": " + hotkey.error().text);
              }
            }
          } else if constexpr (IsChoice<Field>::value) {
            // Seeded with the default's own text, so an absent member converts back to the same
            // choice.
            std::string text((settings.*field).text());
            reader.optional(name, text);
            settings.*field = Field::from_text(text);
          } else {
            reader.optional(name, settings.*field);
          }
        },
        member);
  }
  if (!reader.ok()) return reader.error();
  return settings;
}

ordered_json settings_to_json(const Settings& settings) {
  ordered_json out = ordered_json::object();
  for (const auto& [name, member] : k_members) {
    std::visit(
        [&, name = name](auto field) {
          using Field = std::remove_cvref_t<decltype(settings.*field)>;
          if constexpr (std::is_same_v<Field, hotkey::Hotkey>) {
            out[std::string(name)] = hotkey::hotkey_to_json(settings.*field);
          } else if constexpr (IsChoice<Field>::value) {
            out[std::string(name)] = std::string((settings.*field).text());
          } else {
            // For polishConfig this turns sorted JSON into the ordered kind, so its inner members
            // come out in alphabetical order while the outer ones follow the table.
            out[std::string(name)] = ordered_json(settings.*field);
          }
        },
        member);
  }
  return out;
}

Result<Settings> parse_settings_text(std::string_view text) {
  // A parsed value keeps only the last of two equal members, so they are caught while parsing.
  std::string top_level_member;
  // Depth 1 covers the keys of the root object and the start of an object directly under one;
  // depth 2 covers the keys inside that object. For {"askHotkey":{"x":1,"x":2}} the name is noted,
  // the set is cleared, and the second "x" fails to insert, so "askHotkey" is reported.
  std::set<std::string> nested_members;
  std::optional<std::string> duplicated_in;
  auto value =
      json_file::parse_strict(text, [&](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1) {
          top_level_member = parsed.get<std::string>();
        } else if (event == json::parse_event_t::object_start && depth == 1) {
          // Cleared for every nested object, as different hotkeys may use the same member names.
          nested_members.clear();
        } else if (event == json::parse_event_t::key && depth == 2 &&
                   is_hotkey_member(top_level_member) &&
                   !nested_members.insert(parsed.get<std::string>()).second && !duplicated_in) {
          duplicated_in = top_level_member;
        }
        // Returning false would drop the value from the parsed result; the callback only watches.
        return true;
      });
  if (!value) return Error{"not valid JSON: " + value.error().text};
  if (duplicated_in) return Error{*duplicated_in + ": a member is given twice"};
  return settings_from_json(*value);
}

SettingsStore::SettingsStore(const platform::AppDataDir& data_dir,
                             platform::SecretProtector& protector, platform::Autostart& autostart)
    : data_dir_(data_dir), protector_(protector), autostart_(autostart) {}

Result<Settings> SettingsStore::load_settings() {
  auto path = data_file_path(data_dir_, k_settings_file_name);
  if (!path) return path.error();
  auto text = json_file::read_text(*path);
  if (!text) return text.error();
  // Only a missing file takes this branch. An existing one is read without the lock, so an
  // ordinary load does not wait for writers.
  if (!*text) {
    auto change = StoreChange::begin(*path);
    if (!change) return change.error();
    // Another thread or process may have finished the first start meanwhile.
    text = json_file::read_text(*path);
    if (!text) return text.error();
    if (!*text) {
      Settings settings = default_settings();
      const auto lang = environment::variable("LANG");
      const auto lc_all = environment::variable("LC_ALL");
      const auto system_locale = environment::system_locale_name();
      // The three locals must outlive this call, because the pointers passed point into their
      // strings.
      settings.input_language =
          first_start_language(lang ? lang->c_str() : nullptr, lc_all ? lc_all->c_str() : nullptr,
                               system_locale ? system_locale->c_str() : nullptr);
      migrate_settings(settings);
      // save_in protects a copy, so the settings returned here are unaffected by the write.
      if (auto saved = save_in(*change, settings); !saved) return saved.error();
      return settings;
    }
  }
  auto parsed = parse_settings_text(**text);
  // A file that does not parse is left as it is; the defaults are only handed to the caller.
  Settings settings = parsed ? std::move(*parsed) : default_settings();
  migrate_settings(settings);
  reveal_provider_keys(settings.polish_config);
  return settings;
}

Result<void> SettingsStore::save_settings(const Settings& settings) {
  auto path = data_file_path(data_dir_, k_settings_file_name);
  if (!path) return path.error();
  // The change begins before save_in reads the current file, so the keys it carries over come from
  // the very text being replaced.
  auto change = StoreChange::begin(*path);
  if (!change) return change.error();
  return save_in(*change, settings);
}

// The caller must hold `change` for the settings file and pass provider keys in plain, because
// every non-empty one is protected here.
Result<void> SettingsStore::save_in(StoreChange& change, const Settings& settings) {
  Unreadable unreadable;
  json kept_keys = json::object();
  if (auto current = json_file::read_text(change.path()); !current) {
    unreadable = current.error().text;
  } else if (*current) {
    if (auto stored = parse_settings_text(**current); !stored) {
      unreadable = stored.error().text;
    } else {
      // Reached only when the current file parses; otherwise no stored keys are carried over and
      // `unreadable` is set instead.
      kept_keys = unrevealable_keys(std::move(stored->polish_config), protector_);
    }
  }
  Settings copy = settings;
  migrate_settings(copy);
  // Protection comes first: when it fails, nothing at all has changed.
  if (auto protected_keys = protect_provider_keys(copy.polish_config, protector_);
      !protected_keys) {
    return protected_keys.error();
  }
  // Must follow protection: the kept texts are already protected, and a second pass would make a
  // later load reveal the "enc:v1:" text instead of the key.
  keep_unrevealable_keys(copy.polish_config, kept_keys);
  // Applied before the write, so a failure here returns with the file unchanged and no launch
  // setting recorded that did not take effect.
  if (auto applied = autostart_.apply_launch_at_login(copy.launch_at_login); !applied) {
    return applied.error();
  }
  return change.replace_json(settings_to_json(copy), unreadable);
}

void SettingsStore::reveal_provider_keys(json& polish_config) {
  for_each_provider_key(polish_config, [&](const std::string& provider, json& key) {
    auto plain = reveal_key(key.get_ref<const std::string&>(), protector_);
    if (!plain) {
      // The log names the provider only, not the stored text.
      log::warn(log::k_lib, "the stored API key of provider {} cannot be unprotected", provider);
    }
    // A key that cannot be opened becomes "", which save_in later takes as a sign to keep the
    // stored one.
    key = plain.value_or("");
  });
}

}  // namespace quorlet::stores
