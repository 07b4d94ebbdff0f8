/*
 * Checks how a hotkey is read from and written to JSON, and how Windows virtual key codes get
 * their names. Reading is strict about types and ranges but fills in some absent members, while
 * writing fixes the member order. The tables hold one input and its expected result per row, and
 * an invalid object is a row without an expected hotkey.
 */
#include "hotkey/hotkey.h"

#include <gtest/gtest.h>

#include "hotkey/key_names.h"

namespace quorlet::hotkey {
namespace {

using nlohmann::json;

struct ReadCase {
  const char* name;
  const char* json_text;
  std::optional<Hotkey> expected;  // none: the object is invalid
};

class ReadHotkey : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadHotkey, AppliesTheMemberRules) {
  auto hotkey = hotkey_from_json(json::parse(GetParam().json_text));
  if (GetParam().expected) {
    ASSERT_TRUE(hotkey.ok()) << hotkey.error().text;
    EXPECT_EQ(*hotkey, *GetParam().expected);
  } else {
    EXPECT_FALSE(hotkey.ok());
  }
}

// Both numbers are required and must be whole and not negative; a key code may reach 4294967295,
// the largest 32-bit value, and one more is refused. Absent flags become false and an absent key
// becomes "Space", but a member that is present with the wrong type, even null, makes the object
// invalid. The modifiers number is not turned into flags: 2 without flags leaves them false.
INSTANTIATE_TEST_SUITE_P(
    Objects, ReadHotkey,
    ::testing::Values(
        ReadCase{
            "Complete",
            R"({"keyCode":32,"modifiers":6,"ctrl":true,"alt":false,"shift":true,"key":"Space"})",
            Hotkey{32, 6, true, false, true, "Space"}},
        ReadCase{"FlagsAndKeyDefault", R"({"keyCode":0,"modifiers":0})",
                 Hotkey{0, 0, false, false, false, "Space"}},
        ReadCase{"UnknownMembersIgnored", R"({"keyCode":1,"modifiers":2,"key":"F9","meta":true})",
                 Hotkey{1, 2, false, false, false, "F9"}},
        ReadCase{"LargestKeyCode", R"({"keyCode":4294967295,"modifiers":0})",
                 Hotkey{4294967295u, 0, false, false, false, "Space"}},
        ReadCase{"MissingKeyCode", R"({"modifiers":0,"key":"F6"})", std::nullopt},
        ReadCase{"MissingModifiers", R"({"keyCode":117})", std::nullopt},
        ReadCase{"KeyCodeTooLarge", R"({"keyCode":4294967296,"modifiers":0})", std::nullopt},
        ReadCase{"NegativeKeyCode", R"({"keyCode":-1,"modifiers":0})", std::nullopt},
        ReadCase{"FractionalKeyCode", R"({"keyCode":1.5,"modifiers":0})", std::nullopt},
        ReadCase{"FlagAsNumber", R"({"keyCode":1,"modifiers":0,"ctrl":1})", std::nullopt},
        ReadCase{"NullKey", R"({"keyCode":1,"modifiers":0,"key":null})", std::nullopt},
        ReadCase{"NotAnObject", R"(["keyCode", 1])", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteHotkey, UsesTheFixedMemberOrder) {
  // Compared as text, because comparing JSON values would not show the order. Sorted members would
  // begin with "alt".
  EXPECT_EQ(hotkey_to_json(Hotkey{119, 0, false, false, false, "F8"}).dump(),
            R"({"keyCode":119,"modifiers":0,"ctrl":false,"alt":false,"shift":false,"key":"F8"})");
}

struct KeyNameCase {
  std::uint32_t code;
  const char* name;
};

class VirtualKeyName : public ::testing::TestWithParam<KeyNameCase> {};

TEST_P(VirtualKeyName, NamesTheKey) {
  EXPECT_EQ(key_name_for_virtual_key(GetParam().code), GetParam().name);
}

// The rows take both ends of the letter, digit, function key and keypad digit ranges. Codes
// without a name give "Unknown" with the code in decimal, so 0x5C becomes "Unknown(92)". 0x3A and
// 0x7C lie just past the digits and F12 and catch a range that is one too long.
INSTANTIATE_TEST_SUITE_P(
    Codes, VirtualKeyName,
    ::testing::Values(KeyNameCase{0x41, "KeyA"}, KeyNameCase{0x5A, "KeyZ"},
                      KeyNameCase{0x30, "Num0"}, KeyNameCase{0x39, "Num9"}, KeyNameCase{0x70, "F1"},
                      KeyNameCase{0x75, "F6"}, KeyNameCase{0x7B, "F12"}, KeyNameCase{0x60, "Kp0"},
                      KeyNameCase{0x69, "Kp9"}, KeyNameCase{0x0D, "Return"},
                      KeyNameCase{0x20, "Space"}, KeyNameCase{0xA5, "AltGr"},
                      KeyNameCase{0xE2, "IntlBackslash"}, KeyNameCase{0x6E, "KpDelete"},
                      KeyNameCase{0x5C, "Unknown(92)"}, KeyNameCase{0x7C, "Unknown(124)"},
                      KeyNameCase{0x11, "Unknown(17)"}, KeyNameCase{0x3A, "Unknown(58)"}));

}  // namespace
}  // namespace quorlet::hotkey
