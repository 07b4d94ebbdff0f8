/*
 * Converts a key binding to and from its JSON form, using the same six member names in both
 * directions.
 */
#include "hotkey/hotkey.h"

#include "core/json_fields.h"

namespace quorlet::hotkey {

Result<Hotkey> hotkey_from_json(const nlohmann::json& value) {
  json_fields::FieldReader reader(value);
  Hotkey hotkey;
  reader.required("keyCode", hotkey.key_code);
  reader.required("modifiers", hotkey.modifiers);
  reader.optional("ctrl", hotkey.ctrl);
  reader.optional("alt", hotkey.alt);
  reader.optional("shift", hotkey.shift);
  reader.optional("key", hotkey.key);
  // Asked once, after all the fields, so that a binding with a failed field is not returned half
  // filled.
  if (!reader.ok()) return reader.error();
  return hotkey;
}

nlohmann::ordered_json hotkey_to_json(const Hotkey& hotkey) {
  return {{"keyCode", hotkey.key_code}, {"modifiers", hotkey.modifiers}, {"ctrl", hotkey.ctrl},
          {"alt", hotkey.alt},          {"shift", hotkey.shift},         {"key", hotkey.key}};
}

}  // namespace quorlet::hotkey
