#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hotkey/hotkey.h"

namespace quorlet::hotkey {

// The X keysym name of a key of the hotkey vocabulary ("KeyA" → "a", "Space" → "space",
// "Kp7" → "KP_7"), ASCII case ignored as the listener ignores it; none for a modifier alone or
// an Unknown(…) key. Desktops name shortcut keys by these.
std::optional<std::string> keysym_name(std::string_view key);

// The binding in the accelerator syntax of GTK and GNOME's settings ("<Control><Shift>space",
// "F6"); none for a key that syntax cannot name (a modifier alone, an Unknown(…) key).
std::optional<std::string> gtk_accelerator(const Hotkey& hotkey);

}  // namespace quorlet::hotkey
