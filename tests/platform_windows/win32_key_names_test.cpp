/*
 * Pins the names given to Windows virtual-key codes. One table pairs codes with expected names and
 * one loop looks up each code. Letters, digits, keypad digits and F1 to F12 are sampled at both
 * ends of their ranges, the other named keys are listed singly, and codes without a name must come
 * back as Unknown with the code in decimal.
 */
#include "platform/windows/input/win32_key_names.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quorlet::platform {
namespace {

TEST(Win32KeyNames, NamesEveryKeyOfTheVocabularyByItsVirtualKeyCode) {
  struct Case {
    unsigned code;
    std::string_view name;
  };
  // The number in an unknown name is decimal: 0x5C is 5 * 16 + 12, so "Unknown(92)". 0x40 sits one
  // below KeyA and 0x3A one above Num9, which catches a range that is off by one; 0x6C is a gap
  // between KpPlus and KpMinus.
  const Case cases[] = {
      {0x41, "KeyA"},
      {0x4D, "KeyM"},
      {0x5A, "KeyZ"},
      {0x30, "Num0"},
      {0x39, "Num9"},
      {0x60, "Kp0"},
      {0x69, "Kp9"},
      {0x70, "F1"},
      {0x75, "F6"},
      {0x7B, "F12"},
      {0xA4, "Alt"},
      {0xA5, "AltGr"},
      {0x08, "Backspace"},
      {0x14, "CapsLock"},
      {0xA2, "ControlLeft"},
      {0xA3, "ControlRight"},
      {0x2E, "Delete"},
      {0x28, "DownArrow"},
      {0x23, "End"},
      {0x1B, "Escape"},
      {0x24, "Home"},
      {0x25, "LeftArrow"},
      {0x5B, "MetaLeft"},
      {0x22, "PageDown"},
      {0x21, "PageUp"},
      {0x0D, "Return"},
      {0x27, "RightArrow"},
      {0xA0, "ShiftLeft"},
      {0xA1, "ShiftRight"},
      {0x20, "Space"},
      {0x09, "Tab"},
      {0x26, "UpArrow"},
      {0x2C, "PrintScreen"},
      {0x91, "ScrollLock"},
      {0x13, "Pause"},
      {0x90, "NumLock"},
      {0xC0, "BackQuote"},
      {0xBD, "Minus"},
      {0xBB, "Equal"},
      {0xDB, "LeftBracket"},
      {0xDD, "RightBracket"},
      {0xBA, "SemiColon"},
      {0xDE, "Quote"},
      {0xDC, "BackSlash"},
      {0xE2, "IntlBackslash"},
      {0xBC, "Comma"},
      {0xBE, "Dot"},
      {0xBF, "Slash"},
      {0x2D, "Insert"},
      {0x6D, "KpMinus"},
      {0x6B, "KpPlus"},
      {0x6A, "KpMultiply"},
      {0x6F, "KpDivide"},
      {0x6E, "KpDelete"},
      // The right Windows key, F13 and F24, the side-less modifiers, a mouse button and codes
      // just outside the ranges have no name.
      {0x5C, "Unknown(92)"},
      {0x7C, "Unknown(124)"},
      {0x87, "Unknown(135)"},
      {0x10, "Unknown(16)"},
      {0x11, "Unknown(17)"},
      {0x12, "Unknown(18)"},
      {0x01, "Unknown(1)"},
      {0x40, "Unknown(64)"},
      {0x5D, "Unknown(93)"},
      {0x3A, "Unknown(58)"},
      {0x6C, "Unknown(108)"},
      {0x00, "Unknown(0)"},
      {0xFF, "Unknown(255)"},
  };
  // The failure message prints the code in decimal too, so a wrong 0x5C shows as "code 92".
  for (const auto& c : cases) {
    EXPECT_EQ(key_name_for_virtual_key(c.code), c.name) << "code " << c.code;
  }
}

}  // namespace
}  // namespace quorlet::platform
