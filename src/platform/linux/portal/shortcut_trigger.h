#pragma once

#include <optional>
#include <string>

#include "hotkey/hotkey.h"

namespace quorlet::platform {

// A binding as a trigger of the shortcuts specification the portal takes ("CTRL+SHIFT+space":
// modifiers, then the key's keysym name). None for a key the desktop cannot take as the key of a
// trigger (a modifier alone, an unknown key): the desktop then chooses.
std::optional<std::string> shortcut_trigger(const hotkey::Hotkey& binding);

}  // namespace quorlet::platform
