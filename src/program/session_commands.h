#pragma once

// The commands the Shortcuts page asks about the session: how hotkeys and paste work in it,
// and GNOME's custom shortcuts that run `quorlet --action`.

#include <filesystem>
#include <vector>

#include "commands/dispatcher.h"
#include "hotkey/listener.h"
#include "platform/app_data_dir.h"
#include "platform/desktop_shortcuts.h"
#include "program/system_forms.h"

namespace quorlet::program {

// The five shortcuts that run `program --action NAME` with the bindings of the settings; an
// action whose key the desktop cannot name gets none.
std::vector<platform::DesktopShortcut> action_shortcuts(const std::filesystem::path& program,
                                                        const hotkey::Bindings& bindings);

// cmd_desktop_session, cmd_add_gnome_shortcuts and cmd_remove_gnome_shortcuts, on the devices'
// session; the shortcuts run `program` with the bindings the settings in `data_dir` hold.
void register_session_commands(commands::Dispatcher& dispatcher, const Devices& devices,
                               const platform::AppDataDir& data_dir, std::filesystem::path program);

}  // namespace quorlet::program
