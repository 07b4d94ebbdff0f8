/*
 * Tests the text helpers: case mapping, character classes, counting and trimming, and conversion
 * between UTF-8, UTF-16 and UTF-32. The functions work on Unicode scalar values, not on bytes, and
 * the conversions replace malformed input with U+FFFD instead of failing. Only `valid_utf8` tells
 * malformed text from a real U+FFFD.
 */
#include "core/unicode.h"

#include <gtest/gtest.h>

namespace quorlet::unicode {
namespace {

TEST(Unicode, CaseMappingIsFullAndUnicodeAware) {
  EXPECT_EQ(to_upper("straße"), "STRASSE");  // one character becomes two
  // The dotted capital İ becomes two code points, an i and a combining dot above.
  EXPECT_EQ(to_lower("ÉCOLE İ"), "école i̇");
  EXPECT_EQ(to_upper(U'ß'), "SS");
  // The ASCII helpers touch only A to Z, so À keeps its case, and é and É count as different.
  EXPECT_EQ(ascii_lower("ÀB"), "Àb");
  EXPECT_TRUE(equals_ignore_ascii_case("Same", "sAME"));
  EXPECT_FALSE(equals_ignore_ascii_case("é", "É"));
}

TEST(Unicode, CharacterClasses) {
  struct Case {
    char32_t c;
    bool white, alpha, numeric, cjk, han;
  };
  // The classes overlap and none stands in for another: Ⅻ is both alphabetic and numeric, か and 한
  // are CJK but not Han, and 𠀀 is Han but outside the CJK check.
  const Case cases[] = {
      {U' ', true, false, false, false, false},      {U'\u3000', true, false, false, false, false},
      {U'\u00a0', true, false, false, false, false}, {U'\u0085', true, false, false, false, false},
      {U'a', false, true, false, false, false},      {U'é', false, true, false, false, false},
      {U'٣', false, false, true, false, false},      {U'½', false, false, true, false, false},
      {U'Ⅻ', false, true, true, false, false},       {U'好', false, true, false, true, true},
      {U'か', false, true, false, true, false},      {U'한', false, true, false, true, false},
      {U'ㄱ', false, true, false, true, false},      {U'𠀀', false, true, false, false, true},
      {U'，', false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(is_white_space(c.c), c.white);
    EXPECT_EQ(is_alphabetic(c.c), c.alpha);
    EXPECT_EQ(is_numeric(c.c), c.numeric);
    EXPECT_EQ(is_cjk(c.c), c.cjk);
    EXPECT_EQ(is_han(c.c), c.han);
  }
}

TEST(Unicode, CountsScalarValuesAndTrimsUnicodeWhiteSpace) {
  // Three characters, though they take 1 + 3 + 4 = 8 bytes.
  EXPECT_EQ(char_count("a好😀"), 3u);
  EXPECT_EQ(trim("\u3000 hi\u00a0\n"), "hi");
  EXPECT_EQ(trim_start("  x "), "x ");
  EXPECT_EQ(trim_end("  x "), "  x");
  EXPECT_EQ(trim(" \t "), "");
}

TEST(Unicode, FromUtf16PairsSurrogatesAndReplacesUnpairedOnes) {
  struct Case {
    std::u16string_view utf16;
    std::string_view utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"caf\u00e9 好", "café 好"},
      {u"\xd83d\xde00", "😀"},             // one pair, one character
      {u"a\xd83dz", "a\uFFFDz"},          // a high surrogate alone
      {u"\xde00\xd83d", "\uFFFD\uFFFD"},  // the pair in the wrong order
      {std::u16string_view(u"a\0b", 3), std::string_view("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_utf16(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Unicode, ToUtf16MakesSurrogatePairsAndReplacesMalformedBytes) {
  struct Case {
    std::string_view utf8;
    std::u16string_view utf16;
  };
  // The malformed text is split into two literals because `\xffb` would be read as one hex escape.
  const Case cases[] = {
      {"", u""},
      {"café 好", u"caf\u00e9 好"},
      {"😀", u"\xd83d\xde00"},
      {std::string_view("a\0b", 3), std::u16string_view(u"a\0b", 3)},
      {"a\xff"
       "b",
       u"a\uFFFDb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_utf16(c.utf8), c.utf16) << c.utf8;
  }
}

TEST(Unicode, MalformedBytesDecodeOneByteAtATime) {
  // E4 BD opens a three-byte sequence that the b cuts short. Each of its bytes gets its own
  // U+FFFD, as does the stray FF, which makes three.
  const std::string text =
      "a\xff\xe4\xbd"
      "b\xe5\xa5\xbd";  // stray byte, cut sequence, 好
  EXPECT_FALSE(valid_utf8(text));
  EXPECT_EQ(to_utf32(text), U"a\uFFFD\uFFFD\uFFFDb好");
  // `pos` is moved back to the start of each decoded character: 8, then 5, 4 and 3. Going
  // backwards must give the same characters as going forwards.
  std::size_t pos = text.size();
  EXPECT_EQ(decode_previous(text, pos), U'好');
  EXPECT_EQ(decode_previous(text, pos), U'b');
  EXPECT_EQ(decode_previous(text, pos), U'\uFFFD');
  EXPECT_TRUE(valid_utf8("\uFFFD好"));
  EXPECT_EQ(to_utf8(U"x\uFFFD好"), "x\uFFFD好");
}

}  // namespace
}  // namespace quorlet::unicode
