/*
 * Answers the Shortcuts page's commands that report the desktop session and add or remove GNOME's
 * shortcuts. The three handlers share two lambdas: one builds the session's answer, the other
 * hands out the shortcut store or an error. A change is made first and the session asked again
 * afterwards, so the page receives the state as it then stands.
 */
#include "program/session_commands.h"

#include <array>

#include "hotkey/accelerator.h"
#include "stores/hotkey_bindings.h"

namespace quorlet::program {

namespace {

using commands::CommandResult;
using commands::Runs;

// For the shell GNOME and the other desktops run shortcut commands with.
std::string single_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
      // added and the quoting reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

constexpr std::array<const char*, 5> k_shortcut_names = {
    "Quorlet: transcribe", "Quorlet: translate", "Quorlet: hold to talk (toggles)", "Quorlet: note",
    "Quorlet: Ask"};

}  // namespace

std::vector<platform::DesktopShortcut> action_shortcuts(const std::filesystem::path& program,
                                                        const hotkey::Bindings& bindings) {
  // The order must match k_action_names and k_shortcut_names, as the loop uses one index for all
  // three; a name added to the platform's list needs an entry in both arrays here.
  const std::array<const hotkey::Hotkey*, 5> hotkeys = {
      &bindings.transcribe, &bindings.translate, &bindings.hold, &bindings.notes, &bindings.ask};
  std::vector<platform::DesktopShortcut> shortcuts;
  for (std::size_t i = 0; i < platform::k_action_names.size(); ++i) {
    const std::string name(platform::k_action_names[i]);
    shortcuts.push_back({name, k_shortcut_names[i],
                         single_quoted(program.string()) + " --action " + name,
                         hotkey::gtk_accelerator(*hotkeys[i]).value_or("")});
  }
  return shortcuts;
}

void register_session_commands(commands::Dispatcher& dispatcher, const Devices& devices,
                               const platform::AppDataDir& data_dir,
                               std::filesystem::path program) {
  // The handlers hold the devices by reference, so these must outlive the dispatcher's use of
  // them. A failing added() fails the whole answer, while a session without shortcuts reports
  // false.
  auto answer = [&devices]() -> CommandResult {
    bool added = false;
    if (devices.shortcuts) {
      auto there = devices.shortcuts->added();
      if (!there) return there.error();
      added = *there;
    }
    const auto triggers =
        devices.assigned_triggers ? devices.assigned_triggers() : std::vector<ActionTrigger>{};
    return desktop_session_to_json(devices.session, triggers, added);
  };
  auto gnome_shortcuts = [&devices]() -> Result<platform::DesktopShortcuts*> {
    if (!devices.shortcuts) return Error{"this session has no GNOME shortcuts to change"};
    return devices.shortcuts.get();
  };

  dispatcher.add(Runs::OnWorker, "cmd_desktop_session", {}, "DesktopSession", answer);
  dispatcher.add(Runs::OnWorker, "cmd_add_gnome_shortcuts", {}, "DesktopSession",
                 [answer, gnome_shortcuts, &data_dir, program]() -> CommandResult {
                   auto shortcuts = gnome_shortcuts();
                   if (!shortcuts) return shortcuts.error();
                   // The bindings are read on each call, so adding again picks up keys changed in
                   // the settings since.
                   stores::HotkeyBindingsFile bindings(data_dir);
                   if (auto added = (*shortcuts)->add(action_shortcuts(program, bindings.read()));
                       !added) {
                     return added.error();
                   }
                   return answer();
                 });
  dispatcher.add(Runs::OnWorker, "cmd_remove_gnome_shortcuts", {}, "DesktopSession",
                 [answer, gnome_shortcuts]() -> CommandResult {
                   auto shortcuts = gnome_shortcuts();
                   if (!shortcuts) return shortcuts.error();
                   if (auto removed = (*shortcuts)->remove(); !removed) return removed.error();
                   return answer();
                 });
}

}  // namespace quorlet::program
