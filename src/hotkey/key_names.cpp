/*
 * Turns a numeric Windows key code into the name that bindings are compared with. Letters, digits,
 * function keys and keypad digits are worked out from their code ranges, and the remaining known
 * keys come from a table. Any other code still gets a name containing its number, so the result is
 * never empty.
 */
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
  // Built by appending: GCC 12 at -O3 misreads "literal" + std::string as overlapping copies.
  auto named = [](std::string_view prefix, std::string_view rest) {
    std::string name(prefix);
    name.append(rest);
    return name;
  };
  // Used only after a range check below, where the codes equal the ASCII characters: 0x41 is 'A'
  // and gives "KeyA".
  const char character = static_cast<char>(code);
  if (code >= 0x41 && code <= 0x5A) return named("Key", {&character, 1});
  if (code >= 0x30 && code <= 0x39) return named("Num", {&character, 1});
  // The range starts at F1, hence the added one: 0x75 - 0x70 + 1 gives "F6".
  if (code >= 0x70 && code <= 0x7B) return named("F", std::to_string(code - 0x70 + 1));
  // Keypad digits start at zero: 0x67 - 0x60 gives "Kp7".
  if (code >= 0x60 && code <= 0x69) return named("Kp", std::to_string(code - 0x60));
  for (const auto& [named_code, name] : k_named_keys) {
    if (named_code == code) return std::string(name);
  }
  return named("Unknown(", std::to_string(code)) + ")";
}

}  // namespace quorlet::hotkey
