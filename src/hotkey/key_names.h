#pragma once

#include <cstdint>
#include <string>

namespace quorlet::hotkey {

// The vocabulary name of a Windows virtual-key code ("KeyA", "F6", "Return", ...); codes
// outside the vocabulary give "Unknown(" + decimal code + ")".
std::string key_name_for_virtual_key(std::uint32_t code);

}  // namespace quorlet::hotkey
