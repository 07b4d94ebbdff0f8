#include "stores/data_files.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/fake/fake_app_data_dir.h"
#include "support/temp_dir.h"

namespace quorlet::stores {
namespace {

using nlohmann::ordered_json;
using testing::TempDir;
using testing::write_text;

TEST(DataFilePath, CreatesTheDirectoryOnEveryCall) {
  TempDir dir;
  platform::FakeAppDataDir data_dir(dir.path() / "share" / "Quorlet");
  auto path = data_file_path(data_dir, "settings.json");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, dir.path() / "share" / "Quorlet" / "settings.json");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "share" / "Quorlet"));

  std::filesystem::remove_all(dir.path() / "share");
  ASSERT_TRUE(data_file_path(data_dir, "notes.json").ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "share" / "Quorlet"));
}

TEST(DataFilePath, FailsWithoutADirectory) {
  TempDir dir;
  auto none = data_file_path(platform::FakeAppDataDir(std::nullopt), "settings.json");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text, "no APPDATA");

  write_text(dir.path() / "blocked", "a file, not a directory");
  EXPECT_FALSE(data_file_path(platform::FakeAppDataDir(dir.path() / "blocked"), "x.json").ok());
}

struct SerializeCase {
  const char* name;
  ordered_json value;
  const char* expected;
};

class Serialize : public ::testing::TestWithParam<SerializeCase> {};

TEST_P(Serialize, WritesTwoSpacePrettyJsonWithoutFinalNewline) {
  EXPECT_EQ(serialize_json(GetParam().value), GetParam().expected);
}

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

TEST(ReadStoreText, TellsMissingFromUnreadable) {
  TempDir dir;
  auto missing = read_store_text(dir.path() / "none.json");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());

  write_text(dir.path() / "latin1.json", "[\"caf\xE9\"]");
  auto latin1 = read_store_text(dir.path() / "latin1.json");
  ASSERT_FALSE(latin1.ok());
  EXPECT_EQ(latin1.error().text, "stream did not contain valid UTF-8");

  std::filesystem::create_directory(dir.path() / "dir.json");
  EXPECT_FALSE(read_store_text(dir.path() / "dir.json").ok());

  write_text(dir.path() / "ok.json", "[]");
  auto ok = read_store_text(dir.path() / "ok.json");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(**ok, "[]");
}

TEST(WriteJsonAtomic, RoundTripsThroughTheReader) {
  TempDir dir;
  const auto path = dir.path() / "snippets.json";
  const ordered_json value = ordered_json::array({ordered_json{{"id", "1"}, {"trigger", "t"}}});
  ASSERT_TRUE(write_json_atomic(path, value).ok());
  EXPECT_EQ(testing::read_text(path), serialize_json(value));
  auto read = read_store_json(path);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(**read, nlohmann::json(value));
}

TEST(ReadStoreJson, SaysWhyAFileCannotBeUsedWithoutQuotingIt) {
  TempDir dir;
  write_text(dir.path() / "notes.json", R"([{"title": "my secret plan"} x])");
  auto read = read_store_json(dir.path() / "notes.json");
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().text.find("parse error"), std::string::npos) << read.error().text;
  EXPECT_EQ(read.error().text.find("secret"), std::string::npos) << read.error().text;
}

TEST(StoreChange, EveryUnreadableVersionIsKeptBesideTheFile) {
  TempDir dir;
  const auto path = dir.path() / "history.json";
  for (const char* damaged : {"[{\"text\": ", "\xEF\xBB\xBF[]"}) {
    write_text(path, damaged);
    auto change = StoreChange::begin(path);
    ASSERT_TRUE(change.ok()) << change.error().text;
    ASSERT_TRUE(change->replace("[]", "a reason").ok());
    EXPECT_EQ(testing::read_text(path), "[]");
  }
  // Two moves within one second get two names.
  const auto copies = testing::names_starting_with(dir.path(), "history.json.unreadable-");
  ASSERT_EQ(copies.size(), 2u);
  std::set<std::string> kept;
  for (const auto& copy : copies)
    kept.insert(testing::read_text(dir.path() / copy));
  EXPECT_EQ(kept, (std::set<std::string>{"[{\"text\": ", "\xEF\xBB\xBF[]"}));
}

}  // namespace
}  // namespace quorlet::stores
