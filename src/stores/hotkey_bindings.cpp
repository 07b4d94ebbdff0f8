#include "stores/hotkey_bindings.h"

#include "core/json_file.h"
#include "stores/settings.h"

namespace quorlet::stores {

namespace {

hotkey::Bindings bindings_of(const Settings& settings) {
  return {settings.transcribe_hotkey, settings.translate_hotkey, settings.hold_hotkey,
          settings.notes_hotkey, settings.ask_hotkey};
}

Settings settings_in(const std::filesystem::path& path) {
  auto text = json_file::read_text(path);
  if (!text || !*text) return default_settings();
  auto parsed = parse_settings_text(**text);
  return parsed ? std::move(*parsed) : default_settings();
}

}  // namespace

HotkeyBindingsFile::HotkeyBindingsFile(const platform::AppDataDir& data_dir)
    : data_dir_(data_dir), bindings_(bindings_of(default_settings())) {}

hotkey::Bindings HotkeyBindingsFile::read() {
  const auto directory = data_dir_.path();
  if (!directory) return bindings_of(default_settings());
  const auto path = *directory / k_settings_file_name;
  const auto identity = files::file_identity(path);
  std::lock_guard lock(mutex_);
  if (identity && identity == identity_) return bindings_;
  // Replaced between the stat and the read, the file's newer text is kept under the older
  // identity; the next press sees another identity and reads it again.
  bindings_ = bindings_of(settings_in(path));
  identity_ = identity;
  return bindings_;
}

}  // namespace quorlet::stores
