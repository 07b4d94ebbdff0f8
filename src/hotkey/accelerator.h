#pragma once

#include <optional>
#include <string>

#include "hotkey/hotkey.h"

namespace quorlet::hotkey {

// The binding in the accelerator syntax of GTK and GNOME's settings ("<Control><Shift>space",
// "F6"); none for a key that syntax cannot name (a modifier alone, an Unknown(…) key).
std::optional<std::string> gtk_accelerator(const Hotkey& hotkey);

}  // namespace quorlet::hotkey
