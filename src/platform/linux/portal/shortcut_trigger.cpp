/*
 * Joins the modifiers in a fixed order with the key's name: ctrl and alt with a key named "d" give
 * "CTRL+ALT+d".
 */
#include "platform/linux/portal/shortcut_trigger.h"

#include "hotkey/accelerator.h"

namespace quorlet::platform {

std::optional<std::string> shortcut_trigger(const hotkey::Hotkey& binding) {
  auto key = hotkey::keysym_name(binding.key);
  if (!key) return std::nullopt;
  std::string trigger;
  if (binding.ctrl) trigger += "CTRL+";
  if (binding.alt) trigger += "ALT+";
  if (binding.shift) trigger += "SHIFT+";
  return trigger.append(*key);
}

}  // namespace quorlet::platform
