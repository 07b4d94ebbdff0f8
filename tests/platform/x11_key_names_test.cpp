/*
 * Checks which name a key gets from the X keysyms it carries. Each row of the table hands its
 * layouts, the Num Lock state and the fixed key code 42 to key_name_for_keysyms and compares the
 * result with the expected name. The rows cover ordinary keys, modifiers, the keypad and layouts
 * with no Latin letters.
 */
#include "platform/linux/x11/x11_key_names.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <vector>

namespace quorlet::platform {
namespace {

struct NameCase {
  const char* name;
  // One entry per layout, with the unshifted keysym before the shifted one; 0 marks a level
  // without a symbol.
  std::vector<KeyLevels> layouts;
  bool num_lock;
  const char* expected;
};

class KeyNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(KeyNames, FollowTheVocabulary) {
  EXPECT_EQ(key_name_for_keysyms(GetParam().layouts, GetParam().num_lock, 42), GetParam().expected);
}

// Num Lock picks the level of a keypad key: {XK_KP_Home, XK_KP_7} gives Kp7 with it and Home
// without it. When no layout yields a name, the key code shows in the result, as in Unknown(42).
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyNames,
    ::testing::Values(
        NameCase{"Letter", {{XK_m, XK_M}}, false, "KeyM"},
        NameCase{"DigitWithItsShiftedSymbol", {{XK_1, XK_exclam}}, false, "Num1"},
        NameCase{"FunctionKey", {{XK_F12, 0}}, false, "F12"},
        NameCase{"F13IsUnknown", {{XK_F13, 0}}, false, "Unknown(42)"},
        NameCase{"AltGr", {{XK_ISO_Level3_Shift, 0}}, false, "AltGr"},
        NameCase{"RightAltOfAUsLayout", {{XK_Alt_R, XK_Meta_R}}, false, "AltGr"},
        NameCase{"LeftAlt", {{XK_Alt_L, XK_Meta_L}}, false, "Alt"},
        NameCase{"RightSuper", {{XK_Super_R, 0}}, false, "MetaRight"},
        NameCase{"KeypadEnterIsReturn", {{XK_KP_Enter, 0}}, false, "Return"},
        NameCase{"KeypadDigitWithNumLock", {{XK_KP_Home, XK_KP_7}}, true, "Kp7"},
        NameCase{"KeypadWithoutNumLockIsItsEditingKey", {{XK_KP_Home, XK_KP_7}}, false, "Home"},
        NameCase{"KeypadDecimalWithNumLock", {{XK_KP_Delete, XK_KP_Decimal}}, true, "KpDelete"},
        NameCase{"KeypadDecimalWithoutNumLock", {{XK_KP_Delete, XK_KP_Decimal}}, false, "Delete"},
        NameCase{"NumLockLeavesOtherKeysAlone", {{XK_a, XK_A}}, true, "KeyA"},
        NameCase{"IsoKeyBesideShift", {{XK_less, XK_greater}}, false, "IntlBackslash"},
        NameCase{"Punctuation", {{XK_apostrophe, XK_quotedbl}}, false, "Quote"},
        NameCase{"NonLatinLayoutFallsBackToTheFirst",
                 {{XK_Cyrillic_ze, XK_Cyrillic_ZE}, {XK_p, XK_P}},
                 false,
                 "KeyP"},
        NameCase{"NamedInNoLayout", {{XK_Cyrillic_ze, 0}}, false, "Unknown(42)"},
        NameCase{"0AtAll", {{0, 0}}, false, "Unknown(42)"}));

}  // namespace
}  // namespace quorlet::platform
