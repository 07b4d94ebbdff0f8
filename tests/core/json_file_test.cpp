/*
 * Pins down the JSON layer over the data files: the exact text written, the texts accepted, and
 * how a missing file is told from a bad one. Values go through `serialize_json` to
 * `write_json_atomic` and come back through `read_json`. The readers return a result around an
 * optional: a failure is an error, a missing file is a success without a value, hence the double
 * dereference in the tests.
 */
#include "core/json_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorlet::json_file {
namespace {

using nlohmann::ordered_json;
using testing::TempDir;
using testing::write_text;

struct SerializeCase {
  const char* name;
  // The ordered type keeps members as inserted; plain `nlohmann::json` would sort them and put
  // "alpha" before "zeta".
  ordered_json value;
  const char* expected;
};

class Serialize : public ::testing::TestWithParam<SerializeCase> {};

TEST_P(Serialize, WritesTwoSpacePrettyJsonWithoutFinalNewline) {
  EXPECT_EQ(serialize_json(GetParam().value), GetParam().expected);
}

// Of the seven bytes in the escape case, the quote, backslash, line feed, tab and 0x01 are
// escaped, while the slash and 0x7F stay as they are. The largest 64-bit number has to come out as
// an integer, since a double would round it.
INSTANTIATE_TEST_SUITE_P(
    Forms, Serialize,
    ::testing::Values(
        SerializeCase{"EmptyArray", ordered_json::array(), "[]"},
        SerializeCase{"EmptyObject", ordered_json::object(), "{}"},
        SerializeCase{"MembersKeepTheirOrder",
                      ordered_json{{"zeta", 1}, {"alpha", ordered_json::array()}},
                      "{\n  \"zeta\": 1,\n  \"alpha\": []\n}"},
        SerializeCase{"NestedRecords",
                      ordered_json::array({ordered_json{{"id", "a"}, {"tags", {"x", "y"}}}}),
                      "[\n  {\n    \"id\": \"a\",\n    \"tags\": [\n      \"x\",\n      \"y\"\n"
                      "    ]\n  }\n]"},
        SerializeCase{"NonAsciiAsItIs", ordered_json("caf\u00e9 \u4f60\u597d \U0001F600"),
                      "\"caf\u00e9 \u4f60\u597d \U0001F600\""},
        SerializeCase{"OnlyQuoteBackslashAndControlsEscaped",
                      ordered_json(std::string("\"\\\n\t\x01/\x7f", 7)),
                      "\"\\\"\\\\\\n\\t\\u0001/\x7f\""},
        SerializeCase{"NullAndLargeNumbers",
                      ordered_json{{"t", nullptr}, {"n", std::uint64_t{18446744073709551615u}}},
                      "{\n  \"t\": null,\n  \"n\": 18446744073709551615\n}"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ParseCase {
  const char* name;
  const char* text;
  bool parses;
};

class ParseStrict : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseStrict, AllowsOnlyTrailingJsonWhiteSpace) {
  EXPECT_EQ(parse_strict(GetParam().text).ok(), GetParam().parses);
}

// White space here means JSON's four characters: space, tab, carriage return and line feed. A form
// feed or a no-break space after the value therefore counts as garbage. The byte order mark needs
// a check of its own, because nlohmann's parser skips one.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseStrict,
    ::testing::Values(
        ParseCase{"Plain", "[1, {\"a\": \"b\"}]", true},
        ParseCase{"TrailingWhiteSpace", "{} \t\r\n \n", true},
        ParseCase{"LeadingWhiteSpace", "\n  []", true}, ParseCase{"TrailingGarbage", "{}x", false},
        ParseCase{"SecondValue", "[] []", false}, ParseCase{"TrailingFormFeed", "[]\f", false},
        ParseCase{"TrailingNoBreakSpace", "[]\xC2\xA0", false},
        ParseCase{"ByteOrderMark", "\xEF\xBB\xBF[]", false}, ParseCase{"Empty", "", false},
        ParseCase{"OnlyWhiteSpace", "  \n", false},
        ParseCase{"Truncated", "[{\"id\": \"a\", \"te", false},
        ParseCase{"TrailingComma", "[1,]", false}, ParseCase{"Comment", "[] // note", false},
        ParseCase{"SingleQuotes", "['a']", false},
        ParseCase{"InvalidUtf8InString", "[\"\xC3\x28\"]", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadText, TellsMissingFromUnreadable) {
  TempDir dir;
  auto missing = read_text(dir.path() / "none.json");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());

  // In UTF-8, 0xE9 opens a three-byte sequence, but a quote follows it, so the file is refused
  // before any JSON is parsed.
  write_text(dir.path() / "latin1.json", "[\"caf\xE9\"]");
  auto latin1 = read_text(dir.path() / "latin1.json");
  ASSERT_FALSE(latin1.ok());
  EXPECT_EQ(latin1.error().text, "stream did not contain valid UTF-8");

  // Something exists at this path, so it must be an error and not pass for a missing file.
  std::filesystem::create_directory(dir.path() / "dir.json");
  EXPECT_FALSE(read_text(dir.path() / "dir.json").ok());

  write_text(dir.path() / "ok.json", "[]");
  auto ok = read_text(dir.path() / "ok.json");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(**ok, "[]");
}

TEST(WriteJsonAtomic, RoundTripsThroughTheReader) {
  TempDir dir;
  const auto path = dir.path() / "snippets.json";
  const ordered_json value = ordered_json::array({ordered_json{{"id", "1"}, {"trigger", "t"}}});
  ASSERT_TRUE(write_json_atomic(path, value).ok());
  // Qualified because the plain name would find the reader under test; this helper gives the
  // file's text directly.
  EXPECT_EQ(testing::read_text(path), serialize_json(value));
  auto read = read_json(path);
  ASSERT_TRUE(read.ok());
  // The reader returns the unordered type, so the value is converted first and member order plays
  // no part.
  EXPECT_EQ(**read, nlohmann::json(value));
}

TEST(ReadJson, SaysWhyAFileCannotBeUsedWithoutQuotingIt) {
  TempDir dir;
  // The syntax is broken only after the title, so the parser has already read the private text
  // when it fails. The message must name the kind of failure and still leave that text out.
  write_text(dir.path() / "notes.json", R"([{"title": "my secret plan"} x])");
  auto read = read_json(dir.path() / "notes.json");
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().text.find("parse error"), std::string::npos) << read.error().text;
  EXPECT_EQ(read.error().text.find("secret"), std::string::npos) << read.error().text;
}

}  // namespace
}  // namespace quorlet::json_file
