#pragma once

// The user's preferences, kept in settings.json and read afresh at every use.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "hotkey/hotkey.h"
#include "platform/app_data_dir.h"
#include "platform/autostart.h"
#include "platform/secret_protector.h"
#include "stores/data_files.h"

namespace quorlet::stores {

// The members with a fixed set of values, each written as the text given in settings.cpp.
enum class TranscriptionMode { Cloud };
enum class EnhancementLevel { None, Soft, Medium, High };
// "professional" is what older versions called "formal".
enum class PolishStyle { Concise, VibeCoding, Formal, Professional };
// "ollama" is an older provider that loads as "cloud".
enum class PolishProvider { Cloud, Groq, OpenAI, OpenRouter, Cerebras, Custom, Ollama };

std::string_view choice_text(TranscriptionMode value);
std::string_view choice_text(EnhancementLevel value);
std::string_view choice_text(PolishStyle value);
std::string_view choice_text(PolishProvider value);

// One of the values of `E`, or a text this version does not know, kept as it was written so
// that a newer version's file survives a save by this one.
template <class E>
class Choice {
 public:
  Choice(E value) : value_(value) {}
  static Choice from_text(std::string_view text);

  std::optional<E> known() const {
    if (const E* value = std::get_if<E>(&value_)) return *value;
    return std::nullopt;
  }
  std::string_view text() const {
    if (const E* value = std::get_if<E>(&value_)) return choice_text(*value);
    return std::get<std::string>(value_);
  }
  bool operator==(const Choice&) const = default;
  bool operator==(E value) const { return known() == value; }

 private:
  explicit Choice(std::string unknown) : value_(std::move(unknown)) {}
  std::variant<E, std::string> value_;
};

// Exact, case-sensitive match of every value's text.
template <class E>
Choice<E> Choice<E>::from_text(std::string_view text) {
  for (int i = 0;; ++i) {
    const auto value = static_cast<E>(i);
    const auto name = choice_text(value);
    if (name.empty()) break;
    if (name == text) return Choice(value);
  }
  return Choice(std::string(text));
}

struct Settings {
  Choice<TranscriptionMode> transcription_mode = TranscriptionMode::Cloud;
  std::string input_language = "auto";
  std::string output_language = "same";
  bool polish_cleanup_enabled = true;
  bool polish_punctuation_enabled = true;
  bool polish_filler_enabled = true;
  bool polish_stutter_enabled = true;
  bool polish_cjk_spacing_enabled = true;
  Choice<EnhancementLevel> enhancement_level = EnhancementLevel::None;
  Choice<PolishStyle> polish_style = PolishStyle::Concise;
  Choice<PolishProvider> polish_provider = PolishProvider::Cloud;
  // Provider id → {"apiKey", "endpoint", "model"}; free-form, members kept sorted by name.
  nlohmann::json polish_config = nlohmann::json::object();
  std::string interface_language = "en";
  bool auto_paste = true;
  bool sound_effects = true;
  bool launch_at_login = false;
  bool show_transcription_preview = true;
  bool save_history = true;
  hotkey::Hotkey transcribe_hotkey{32, 6, true, false, true, "Space"};
  hotkey::Hotkey translate_hotkey{32, 7, true, true, true, "Space"};
  hotkey::Hotkey hold_hotkey{117, 0, false, false, false, "F6"};
  hotkey::Hotkey notes_hotkey{118, 0, false, false, false, "F7"};
  hotkey::Hotkey ask_hotkey{119, 0, false, false, false, "F8"};
  std::string whisper_model = "tiny";
  bool whisper_model_downloaded = false;
  bool has_completed_onboarding = false;

  bool operator==(const Settings&) const = default;
};

// The file of the settings in the data directory.
inline constexpr std::string_view k_settings_file_name = "settings.json";

Settings default_settings();

// Brings values of older versions to the current ones.
void migrate_settings(Settings& settings);

// The input language of a first start, from the values of LANG and LC_ALL (null when unset),
// else, when neither is set, from the locale the system's own setting names (null when none).
std::string first_start_language(const char* lang, const char* lc_all,
                                 const char* system_locale = nullptr);

// What kind of value a member of settings.json holds, for descriptions of the file made from
// the members' table (the pages' declarations).
enum class SettingKind { Text, Switch, Choice, Hotkey, FreeForm };
struct SettingMember {
  std::string_view name;
  SettingKind kind;
};
// The 26 members in their fixed order.
std::vector<SettingMember> setting_members();

// A settings object: missing members take their defaults, unknown ones are ignored, a member of
// the wrong type fails the whole object with a message.
Result<Settings> settings_from_json(const nlohmann::json& value);
// The 26 members in their fixed order.
nlohmann::ordered_json settings_to_json(const Settings& settings);
// The text of settings.json: strict JSON, and no member given twice inside a hotkey object.
Result<Settings> parse_settings_text(std::string_view text);

class SettingsStore {
 public:
  SettingsStore(const platform::AppDataDir& data_dir, platform::SecretProtector& protector,
                platform::Autostart& autostart);

  // The first load of a profile writes the defaults (and applies launch at login); an
  // unparseable file reads as the defaults and is left alone until the next save, which moves
  // it aside. A provider key that cannot be unprotected reads as "".
  Result<Settings> load_settings();
  // Applies launch at login, then writes the migrated copy with provider keys protected. A
  // provider whose key comes back "" keeps the stored key when that cannot be unprotected now.
  Result<void> save_settings(const Settings& settings);

 private:
  Result<void> save_in(StoreChange& change, const Settings& settings);
  void reveal_provider_keys(nlohmann::json& polish_config);

  const platform::AppDataDir& data_dir_;
  platform::SecretProtector& protector_;
  platform::Autostart& autostart_;
};

}  // namespace quorlet::stores
