#include "hotkey/key_names.h"

#include <array>
#include <string_view>
#include <utility>

namespace quorlet::hotkey {

namespace {

constexpr std::array<std::pair<std::uint32_t, std::string_view>, 44> k_named_keys{{
    {0xA4, "Alt"},         {0xA5, "AltGr"},        {0x08, "Backspace"},     {0x14, "CapsLock"},
    {0xA2, "ControlLeft"}, {0xA3, "ControlRight"}, {0x2E, "Delete"},        {0x28, "DownArrow"},
    {0x23, "End"},         {0x1B, "Escape"},       {0x24, "Home"},          {0x25, "LeftArrow"},
    {0x5B, "MetaLeft"},    {0x22, "PageDown"},     {0x21, "PageUp"},        {0x0D, "Return"},
    {0x27, "RightArrow"},  {0xA0, "ShiftLeft"},    {0xA1, "ShiftRight"},    {0x20, "Space"},
    {0x09, "Tab"},         {0x26, "UpArrow"},      {0x2C, "PrintScreen"},   {0x91, "ScrollLock"},
    {0x13, "Pause"},       {0x90, "NumLock"},      {0xC0, "BackQuote"},     {0xBD, "Minus"},
    {0xBB, "Equal"},       {0xDB, "LeftBracket"},  {0xDD, "RightBracket"},  {0xBA, "SemiColon"},
    {0xDE, "Quote"},       {0xDC, "BackSlash"},    {0xE2, "IntlBackslash"}, {0xBC, "Comma"},
    {0xBE, "Dot"},         {0xBF, "Slash"},        {0x2D, "Insert"},        {0x6D, "KpMinus"},
    {0x6B, "KpPlus"},      {0x6A, "KpMultiply"},   {0x6F, "KpDivide"},      {0x6E, "KpDelete"},
}};

}  // namespace

std::string key_name_for_virtual_key(std::uint32_t code) {
  if (code >= 0x41 && code <= 0x5A) return "Key" + std::string(1, static_cast<char>(code));
  if (code >= 0x30 && code <= 0x39) return "Num" + std::string(1, static_cast<char>(code));
  if (code >= 0x70 && code <= 0x7B) return "F" + std::to_string(code - 0x70 + 1);
  if (code >= 0x60 && code <= 0x69) return "Kp" + std::to_string(code - 0x60);
  for (const auto& [named_code, name] : k_named_keys) {
    if (named_code == code) return std::string(name);
  }
  return "Unknown(" + std::to_string(code) + ")";
}

}  // namespace quorlet::hotkey
