/*
 * Names a key from the keysyms it carries in one or more layouts. Layouts are tried in the order
 * given and the first symbol with a name decides, so a key with a non-Latin letter in one layout
 * can still be named by a later Latin one. Letters, digits and F1 to F12 are computed from keysym
 * ranges, and other keys are looked up in a table.
 */
#include "platform/linux/x11/x11_key_names.h"

#include <X11/keysym.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace quorlet::platform {

namespace {

// Several keysyms may share one name. The array size must match the entries: a larger one would
// add pairs of keysym 0 and an empty name, and NoSymbol would then count as named.
constexpr std::array<std::pair<KeySymbol, std::string_view>, 60> k_named_keysyms{{
    {XK_Alt_L, "Alt"},
    {XK_Meta_L, "Alt"},
    {XK_Alt_R, "AltGr"},
    {XK_Meta_R, "AltGr"},
    {XK_ISO_Level3_Shift, "AltGr"},
    {XK_Mode_switch, "AltGr"},
    {XK_BackSpace, "Backspace"},
    {XK_Caps_Lock, "CapsLock"},
    {XK_Control_L, "ControlLeft"},
    {XK_Control_R, "ControlRight"},
    {XK_Delete, "Delete"},
    {XK_Down, "DownArrow"},
    {XK_End, "End"},
    {XK_Escape, "Escape"},
    {XK_Home, "Home"},
    {XK_Left, "LeftArrow"},
    {XK_Super_L, "MetaLeft"},
    {XK_Super_R, "MetaRight"},
    {XK_Next, "PageDown"},
    {XK_Prior, "PageUp"},
    {XK_Return, "Return"},
    {XK_KP_Enter, "Return"},
    {XK_Right, "RightArrow"},
    {XK_Shift_L, "ShiftLeft"},
    {XK_Shift_R, "ShiftRight"},
    {XK_space, "Space"},
    {XK_Tab, "Tab"},
    {XK_Up, "UpArrow"},
    {XK_Print, "PrintScreen"},
    {XK_Scroll_Lock, "ScrollLock"},
    {XK_Pause, "Pause"},
    {XK_Num_Lock, "NumLock"},
    {XK_grave, "BackQuote"},
    {XK_minus, "Minus"},
    {XK_equal, "Equal"},
    {XK_bracketleft, "LeftBracket"},
    {XK_bracketright, "RightBracket"},
    {XK_semicolon, "SemiColon"},
    {XK_apostrophe, "Quote"},
    {XK_backslash, "BackSlash"},
    // The extra key beside the left Shift of ISO keyboards.
    {XK_less, "IntlBackslash"},
    {XK_comma, "Comma"},
    {XK_period, "Dot"},
    {XK_slash, "Slash"},
    {XK_Insert, "Insert"},
    {XK_KP_Subtract, "KpMinus"},
    {XK_KP_Add, "KpPlus"},
    {XK_KP_Multiply, "KpMultiply"},
    {XK_KP_Divide, "KpDivide"},
    {XK_KP_Decimal, "KpDelete"},
    // The keypad without Num Lock.
    {XK_KP_Home, "Home"},
    {XK_KP_End, "End"},
    {XK_KP_Up, "UpArrow"},
    {XK_KP_Down, "DownArrow"},
    {XK_KP_Left, "LeftArrow"},
    {XK_KP_Right, "RightArrow"},
    {XK_KP_Prior, "PageUp"},
    {XK_KP_Next, "PageDown"},
    {XK_KP_Insert, "Insert"},
    {XK_KP_Delete, "Delete"},
}};

bool is_keypad_digit_or_decimal(KeySymbol sym) {
  return (sym >= XK_KP_0 && sym <= XK_KP_9) || sym == XK_KP_Decimal;
}

// Names are built by appending: GCC 12 at -O3 misreads "literal" + std::string as overlapping
// copies.
std::string joined(std::string_view prefix, std::string_view rest) {
  std::string name(prefix);
  name.append(rest);
  return name;
}

// Returns nullopt for a symbol without a name, which makes the caller try the next layout.
std::optional<std::string> name_of(KeySymbol sym) {
  // The view points at the local character, which is fine because joined() copies it before the
  // lambda returns.
  auto named = [](std::string_view prefix, char last) {
    return joined(prefix, std::string_view(&last, 1));
  };
  // These keysyms are consecutive, so the distance from XK_a selects the letter: XK_c is 2 further
  // and gives "KeyC".
  if (sym >= XK_a && sym <= XK_z) return named("Key", static_cast<char>('A' + (sym - XK_a)));
  // A layout whose first level is upper case (rare, but legal).
  if (sym >= XK_A && sym <= XK_Z) return named("Key", static_cast<char>('A' + (sym - XK_A)));
  if (sym >= XK_0 && sym <= XK_9) return named("Num", static_cast<char>('0' + (sym - XK_0)));
  if (sym >= XK_KP_0 && sym <= XK_KP_9) {
    return named("Kp", static_cast<char>('0' + (sym - XK_KP_0)));
  }
  // XK_F5 gives 4 + 1, hence "F5"; F13 and above fall through to the table, which has no entry for
  // them.
  if (sym >= XK_F1 && sym <= XK_F12) return joined("F", std::to_string(sym - XK_F1 + 1));
  for (const auto& [named_sym, name] : k_named_keysyms) {
    if (named_sym == sym) return std::string(name);
  }
  return std::nullopt;
}

}  // namespace

std::string key_name_for_keysyms(std::span<const KeyLevels> layouts, bool num_lock,
                                 unsigned key_code) {
  for (const auto& levels : layouts) {
    // A keypad key with KP_Home and KP_7 is "Kp7" under Num Lock and "Home" without it. Keys whose
    // second level is no keypad digit or decimal keep their first level either way.
    const KeySymbol sym =
        num_lock && is_keypad_digit_or_decimal(levels.level1) ? levels.level1 : levels.level0;
    if (auto name = name_of(sym)) return *name;
  }
  return joined(joined("Unknown(", std::to_string(key_code)), ")");
}

}  // namespace quorlet::platform
