/*
 * Translates a stored key binding into the text form that GTK accelerators use. gtk_accelerator
 * asks keysym_name for the key and puts the modifier tags before it. keysym_name first tries the
 * families with a regular pattern (letters, digits, keypad digits, function keys) and then
 * searches a fixed table. A key found in neither gives no result, and that passes through to the
 * caller.
 */
#include "hotkey/accelerator.h"

#include <array>
#include <string_view>
#include <utility>

namespace quorlet::hotkey {

namespace {

// Vocabulary names and the X keysym names accelerators use for them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 37> k_keysym_names{{
    {"Space", "space"},
    {"Return", "Return"},
    {"Tab", "Tab"},
    {"Escape", "Escape"},
    {"Backspace", "BackSpace"},
    {"Delete", "Delete"},
    {"Insert", "Insert"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"UpArrow", "Up"},
    {"DownArrow", "Down"},
    {"LeftArrow", "Left"},
    {"RightArrow", "Right"},
    {"PrintScreen", "Print"},
    {"ScrollLock", "Scroll_Lock"},
    {"Pause", "Pause"},
    {"NumLock", "Num_Lock"},
    {"CapsLock", "Caps_Lock"},
    {"BackQuote", "grave"},
    {"Minus", "minus"},
    {"Equal", "equal"},
    {"LeftBracket", "bracketleft"},
    {"RightBracket", "bracketright"},
    {"SemiColon", "semicolon"},
    {"Quote", "apostrophe"},
    {"BackSlash", "backslash"},
    {"IntlBackslash", "less"},
    {"Comma", "comma"},
    {"Dot", "period"},
    {"Slash", "slash"},
    {"KpMinus", "KP_Subtract"},
    {"KpPlus", "KP_Add"},
    {"KpMultiply", "KP_Multiply"},
    {"KpDivide", "KP_Divide"},
    {"KpDelete", "KP_Decimal"},
}};

// Changes ASCII capitals only, whatever the C locale; other bytes come back as they are.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The settings match key names with ASCII case ignored, and so does this.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Names are built by appending: GCC 12 at -O3 misreads "literal" + std::string as overlapping
// copies.
std::string joined(std::string_view prefix, std::string_view rest) {
  std::string name(prefix);
  name.append(rest);
  return name;
}

}  // namespace

std::optional<std::string> keysym_name(std::string_view key) {
  auto rest = [&](std::string_view prefix) -> std::optional<std::string_view> {
    // Demands at least one character after the prefix, so a bare "Key" or "F" does not count as a
    // family member.
    if (key.size() <= prefix.size() || !same_name(key.substr(0, prefix.size()), prefix)) {
      return std::nullopt;
    }
    return key.substr(prefix.size());
  };
  if (const auto letter = rest("Key"); letter && letter->size() == 1) {
    const char c = lower((*letter)[0]);
    if (c >= 'a' && c <= 'z') return std::string(1, c);
  }
  // A name that shares a prefix but fails the full test falls through to the table: "NumLock"
  // leaves "Lock" here and is found there as "Num_Lock".
  if (const auto digit = rest("Num"); digit && digit->size() == 1 && is_digit((*digit)[0])) {
    return std::string(*digit);
  }
  if (const auto digit = rest("Kp"); digit && digit->size() == 1 && is_digit((*digit)[0])) {
    return joined("KP_", *digit);
  }
  if (const auto number = rest("F"); number && !number->empty() && number->size() <= 2 &&
                                     is_digit((*number)[0]) && is_digit(number->back())) {
    // One or two digits are certain at this point, so std::stoi can neither throw nor overflow.
    // Going through the number also drops a leading zero: "F05" gives "F5", while "F13" fails the
    // range test and ends with no result.
    const int n = std::stoi(std::string(*number));
    if (n >= 1 && n <= 12) return joined("F", std::to_string(n));
  }
  for (const auto& [name, keysym] : k_keysym_names) {
    if (same_name(name, key)) return std::string(keysym);
  }
  return std::nullopt;
}

std::optional<std::string> gtk_accelerator(const Hotkey& hotkey) {
  auto key = keysym_name(hotkey.key);
  // Without a key name there is nothing to bind, so no string of bare modifiers is returned.
  if (!key) return std::nullopt;
  std::string accelerator;
  if (hotkey.ctrl) accelerator += "<Control>";
  if (hotkey.alt) accelerator += "<Alt>";
  if (hotkey.shift) accelerator += "<Shift>";
  accelerator.append(*key);
  return accelerator;
}

}  // namespace quorlet::hotkey
