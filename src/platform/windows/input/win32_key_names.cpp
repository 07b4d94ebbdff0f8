#include "platform/windows/input/win32_key_names.h"

#include <windows.h>

#include <array>
#include <string_view>
#include <utility>

namespace quorlet::platform {

namespace {

constexpr std::array<std::pair<unsigned, std::string_view>, 44> k_named_keys{{
    {VK_LMENU, "Alt"},
    {VK_RMENU, "AltGr"},
    {VK_BACK, "Backspace"},
    {VK_CAPITAL, "CapsLock"},
    {VK_LCONTROL, "ControlLeft"},
    {VK_RCONTROL, "ControlRight"},
    {VK_DELETE, "Delete"},
    {VK_DOWN, "DownArrow"},
    {VK_END, "End"},
    {VK_ESCAPE, "Escape"},
    {VK_HOME, "Home"},
    {VK_LEFT, "LeftArrow"},
    {VK_LWIN, "MetaLeft"},
    {VK_NEXT, "PageDown"},
    {VK_PRIOR, "PageUp"},
    {VK_RETURN, "Return"},
    {VK_RIGHT, "RightArrow"},
    {VK_LSHIFT, "ShiftLeft"},
    {VK_RSHIFT, "ShiftRight"},
    {VK_SPACE, "Space"},
    {VK_TAB, "Tab"},
    {VK_UP, "UpArrow"},
    {VK_SNAPSHOT, "PrintScreen"},
    {VK_SCROLL, "ScrollLock"},
    {VK_PAUSE, "Pause"},
    {VK_NUMLOCK, "NumLock"},
    {VK_OEM_3, "BackQuote"},
    {VK_OEM_MINUS, "Minus"},
    {VK_OEM_PLUS, "Equal"},
    {VK_OEM_4, "LeftBracket"},
    {VK_OEM_6, "RightBracket"},
    {VK_OEM_1, "SemiColon"},
    {VK_OEM_7, "Quote"},
    {VK_OEM_5, "BackSlash"},
    // The extra key beside the left Shift of ISO keyboards.
    {VK_OEM_102, "IntlBackslash"},
    {VK_OEM_COMMA, "Comma"},
    {VK_OEM_PERIOD, "Dot"},
    {VK_OEM_2, "Slash"},
    {VK_INSERT, "Insert"},
    {VK_SUBTRACT, "KpMinus"},
    {VK_ADD, "KpPlus"},
    {VK_MULTIPLY, "KpMultiply"},
    {VK_DIVIDE, "KpDivide"},
    {VK_DECIMAL, "KpDelete"},
}};

// Names are built by appending: GCC 12 at -O3 misreads "literal" + std::string as overlapping
// copies.
std::string joined(std::string_view prefix, std::string_view rest) {
  std::string name(prefix);
  name.append(rest);
  return name;
}

std::string numbered(std::string_view prefix, unsigned offset) {
  const char digit = static_cast<char>('0' + offset);
  return joined(prefix, std::string_view(&digit, 1));
}

}  // namespace

std::string key_name_for_virtual_key(unsigned virtual_key) {
  if (virtual_key >= 'A' && virtual_key <= 'Z') {
    const char letter = static_cast<char>(virtual_key);
    return joined("Key", std::string_view(&letter, 1));
  }
  if (virtual_key >= '0' && virtual_key <= '9') return numbered("Num", virtual_key - '0');
  if (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD9) {
    return numbered("Kp", virtual_key - VK_NUMPAD0);
  }
  // F13 to F24 have no name.
  if (virtual_key >= VK_F1 && virtual_key <= VK_F12) {
    return joined("F", std::to_string(virtual_key - VK_F1 + 1));
  }
  for (const auto& [code, name] : k_named_keys) {
    if (code == virtual_key) return std::string(name);
  }
  return joined(joined("Unknown(", std::to_string(virtual_key)), ")");
}

}  // namespace quorlet::platform
