#pragma once

#include <string>

namespace quorlet::platform {

// The vocabulary name of a key from its virtual-key code; a code the vocabulary does not name
// is "Unknown(" + the code in decimal + ")". The keypad's Enter shares VK_RETURN with the main
// Enter key, so both are "Return".
std::string key_name_for_virtual_key(unsigned virtual_key);

}  // namespace quorlet::platform
