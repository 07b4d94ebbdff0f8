#include "platform/linux/portal/shortcut_trigger.h"

#include <array>
#include <string_view>
#include <utility>

namespace quorlet::platform {

namespace {

// The keysym names of the vocabulary's keys that are neither letters, digits nor F-keys.
constexpr std::array<std::pair<std::string_view, std::string_view>, 37> k_keysyms{{
    {"Backspace", "BackSpace"},
    {"Delete", "Delete"},
    {"DownArrow", "Down"},
    {"End", "End"},
    {"Escape", "Escape"},
    {"Home", "Home"},
    {"LeftArrow", "Left"},
    {"PageDown", "Page_Down"},
    {"PageUp", "Page_Up"},
    {"Return", "Return"},
    {"RightArrow", "Right"},
    {"Space", "space"},
    {"Tab", "Tab"},
    {"UpArrow", "Up"},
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
    {"Insert", "Insert"},
    {"KpMinus", "KP_Subtract"},
    {"KpPlus", "KP_Add"},
    {"KpMultiply", "KP_Multiply"},
    {"KpDivide", "KP_Divide"},
    {"KpDelete", "KP_Decimal"},
}};

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Built by appending: GCC 12 at -O3 misreads "literal" + std::string as overlapping copies.
std::string joined(std::string_view prefix, std::string_view rest) {
  std::string text(prefix);
  text.append(rest);
  return text;
}

// Key names compare as the listener compares them, ASCII case ignored.
std::optional<std::string> keysym_name(std::string_view key) {
  auto after = [&key](std::string_view prefix) -> std::optional<std::string_view> {
    if (key.size() <= prefix.size() || !same_ignoring_case(key.substr(0, prefix.size()), prefix)) {
      return std::nullopt;
    }
    return key.substr(prefix.size());
  };
  if (const auto letter = after("Key"); letter && letter->size() == 1) {
    const char c = (*letter)[0];
    if (c >= 'a' && c <= 'z') return std::string(1, c);
    if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c + 32));
  }
  if (const auto digit = after("Num"); digit && digit->size() == 1 && is_digit((*digit)[0])) {
    return std::string(*digit);
  }
  if (const auto digit = after("Kp"); digit && digit->size() == 1 && is_digit((*digit)[0])) {
    return joined("KP_", *digit);
  }
  if (const auto number = after("F"); number && number->size() <= 2 && is_digit((*number)[0]) &&
                                      (number->size() == 1 || is_digit((*number)[1]))) {
    const int n = std::stoi(std::string(*number));
    if (n >= 1 && n <= 12) return joined("F", std::to_string(n));
  }
  for (const auto& [name, keysym] : k_keysyms) {
    if (same_ignoring_case(name, key)) return std::string(keysym);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> shortcut_trigger(const hotkey::Hotkey& binding) {
  auto key = keysym_name(binding.key);
  if (!key) return std::nullopt;
  std::string trigger;
  if (binding.ctrl) trigger += "CTRL+";
  if (binding.alt) trigger += "ALT+";
  if (binding.shift) trigger += "SHIFT+";
  return trigger.append(*key);
}

}  // namespace quorlet::platform
