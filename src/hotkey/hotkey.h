#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "core/error.h"

namespace quorlet::hotkey {

// One key binding as the settings store it.
struct Hotkey {
  std::uint32_t key_code = 0;   // legacy, kept and written back, never matched
  std::uint32_t modifiers = 0;  // legacy, kept and written back, never matched
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  std::string key = "Space";  // a name of the key vocabulary

  bool operator==(const Hotkey&) const = default;
};

// `keyCode` and `modifiers` are required; the flags default to false and `key` to "Space";
// other members are ignored. Duplicate members cannot be seen in a parsed value: the reader of
// the text rejects them.
Result<Hotkey> hotkey_from_json(const nlohmann::json& value);
nlohmann::ordered_json hotkey_to_json(const Hotkey& hotkey);

}  // namespace quorlet::hotkey
