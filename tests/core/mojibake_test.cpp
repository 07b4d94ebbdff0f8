/*
 * Checks the repair of UTF-8 text that was decoded as Windows-1252, perhaps several times over.
 * Damaged texts must come back whole, while texts that are sound, mixed or broken in another way
 * must stay as they are. Layered damage is built by `misread`, which applies the same mistake with
 * Latin-1.
 */
#include "core/mojibake.h"

#include <gtest/gtest.h>

#include <string>

#include "core/unicode.h"

namespace quorlet::unicode {
namespace {

struct RepairCase {
  std::string input;
  std::string expected;
};

// GoogleTest finds this by its name and argument type and shows the text of a failing case.
void PrintTo(const RepairCase& c, std::ostream* os) {
  *os << '"' << c.input << '"';
}

class RepairMojibake : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairMojibake, UndoesWindows1252Misreading) {
  EXPECT_EQ(repair_mojibake(GetParam().input), GetParam().expected);
}

// "é" is the bytes C3 A9, which read as "Ã©"; misread once more they give "ÃƒÂ©". Byte 9D has no
// character in Windows-1252, so it appears as the control U+009D.
INSTANTIATE_TEST_SUITE_P(Damaged, RepairMojibake,
                         ::testing::Values(RepairCase{"cafÃ©", "café"},
                                           RepairCase{"cafÃƒÂ©", "café"},
                                           RepairCase{"â€œHiâ€\u009d", "“Hi”"},
                                           RepairCase{"itâ€™s", "it’s"},
                                           RepairCase{"â‚¬5 â€\u201d Å“uvre", "€5 — œuvre"}));

INSTANTIATE_TEST_SUITE_P(
    LeftAlone, RepairMojibake,
    ::testing::Values(RepairCase{"café", "café"}, RepairCase{"", ""},
                      RepairCase{"plain text", "plain text"}, RepairCase{"“Hi”", "“Hi”"},
                      // One character outside the mapping protects the whole text.
                      RepairCase{"cafÃ© 東京", "cafÃ© 東京"},
                      RepairCase{"cafÃ© Привет", "cafÃ© Привет"}, RepairCase{"cafÃ© 😀", "cafÃ© 😀"},
                      // Broken bytes are kept, not guessed at.
                      RepairCase{"caf\xc3", "caf\xc3"}, RepairCase{"Ã©\xff", "Ã©\xff"}));

// Reads UTF-8 bytes as Latin-1, one layer of the damage the repair undoes.
std::string misread(const std::string& text) {
  std::string out;
  // The cast matters where `char` is signed: byte 0xC3 must become U+00C3, not a negative number.
  for (char byte : text)
    unicode::append_utf8(out, static_cast<unsigned char>(byte));
  return out;
}

std::string misread(const std::string& text, int layers) {
  std::string out = text;
  for (int i = 0; i < layers; ++i)
    out = misread(out);
  return out;
}

struct LayerCase {
  int layers;
  std::string expected;
};

class RepairLayers : public ::testing::TestWithParam<LayerCase> {};

TEST_P(RepairLayers, UndoesAtMostFiveLayers) {
  EXPECT_EQ(repair_mojibake(misread("naïve café", GetParam().layers)), GetParam().expected);
}

// From the second layer on the text holds controls such as U+0083, which the repair must also take
// for bytes. Six layers minus five leave one.
INSTANTIATE_TEST_SUITE_P(Passes, RepairLayers,
                         ::testing::Values(LayerCase{1, "naïve café"}, LayerCase{3, "naïve café"},
                                           LayerCase{5, "naïve café"},
                                           LayerCase{6, misread("naïve café")}));

TEST(RepairMojibakeLong, RepairsAWholeDictation) {
  std::string damaged;
  std::string expected;
  // The text shrinks from 96000 to 72000 bytes.
  for (int i = 0; i < 12000; ++i) {
    damaged += "cafÃ© ";
    expected += "café ";
  }
  EXPECT_EQ(repair_mojibake(damaged), expected);
}

}  // namespace
}  // namespace quorlet::unicode
