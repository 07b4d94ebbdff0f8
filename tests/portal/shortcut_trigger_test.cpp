/*
 * Pins down how a hotkey is written as a trigger string: modifiers in the fixed order CTRL, ALT,
 * SHIFT, joined by plus signs, then a keysym name, or nullopt when the key cannot end a trigger.
 */
#include "platform/linux/portal/shortcut_trigger.h"

#include <gtest/gtest.h>

namespace quorlet::platform {
namespace {

struct TriggerCase {
  hotkey::Hotkey binding;
  // Optional, so that it compares directly with what shortcut_trigger returns.
  std::optional<std::string> trigger;
};

hotkey::Hotkey key(std::string name, bool ctrl = false, bool alt = false, bool shift = false) {
  hotkey::Hotkey binding;
  binding.key = std::move(name);
  binding.ctrl = ctrl;
  binding.alt = alt;
  binding.shift = shift;
  return binding;
}

TEST(ShortcutTrigger, ModifiersThenTheKeysymName) {
  const TriggerCase cases[] = {
      {key("Space", true, false, true), "CTRL+SHIFT+space"},
      {key("KeyT", true, true), "CTRL+ALT+t"},
      {key("keyq", false, true, true), "ALT+SHIFT+q"},  // names compare without case
      {key("F6"), "F6"},
      {key("F12", true), "CTRL+F12"},
      {key("Num7", true), "CTRL+7"},
      {key("Kp3"), "KP_3"},
      {key("Return", false, true), "ALT+Return"},
      {key("PageDown"), "Page_Down"},
      {key("Dot", true), "CTRL+period"},
      {key("IntlBackslash"), "less"},
      {key("KpDelete"), "KP_Decimal"},
  };
  for (const auto& [binding, trigger] : cases) {
    EXPECT_EQ(shortcut_trigger(binding), trigger) << binding.key;
  }
}

TEST(ShortcutTrigger, LeavesTheChoiceToTheDesktopForKeysNoTriggerCanEndIn) {
  // Ctrl is set for each name, so a refusal here comes from the key alone. F0 and F13 lie just
  // outside the function keys, and Key, KeyAB and Num have no or too many characters after the
  // prefix.
  for (const char* name : {"ControlLeft", "ShiftRight", "Alt", "AltGr", "MetaLeft", "Unknown(135)",
                           "F13", "F0", "Key", "KeyAB", "Num", ""}) {
    EXPECT_EQ(shortcut_trigger(key(name, true)), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace quorlet::platform
