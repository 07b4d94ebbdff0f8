/*
 * Checks how spoken text is matched to saved snippets and how the list is kept in snippets.json.
 * One table fixes the comparison key made by normalize_trigger; the FindSnippet cases then save a
 * list and look utterances up through the store. The other store tests go through the file itself,
 * written by save_snippets or by hand, and read it back with load_snippets. The fixture gives each
 * store test a fresh temporary directory, so no list carries over from one to the next.
 */
#include "stores/snippets.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_app_data_dir.h"
#include "support/temp_dir.h"

namespace quorlet::stores {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

struct KeyCase {
  const char* text;
  const char* key;
};

class NormalizeTrigger : public ::testing::TestWithParam<KeyCase> {};

TEST_P(NormalizeTrigger, GivesTheComparisonKey) {
  EXPECT_EQ(normalize_trigger(GetParam().text), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NormalizeTrigger,
    ::testing::Values(KeyCase{"Intro.", "intro"}, KeyCase{"  INTRO  ", "intro"},
                      KeyCase{"\u300aintro\u300b", "intro"},
                      KeyCase{"\u300cintro\u300d", "\u300cintro\u300d"},
                      KeyCase{"\u201cFollow   up!\u201d", "follow up"},
                      KeyCase{"\u3010\u4f60\u597d\u3011\u3002", "\u4f60\u597d"},
                      KeyCase{"\uff08hi\uff09\uff1f", "hi"},
                      // Stripping stops at white space it uncovers.
                      KeyCase{". , hello", ", hello"}, KeyCase{".,  hello", "hello"},
                      KeyCase{"hello , .", "hello ,"}, KeyCase{"Don't", "don't"},
                      KeyCase{"#tag", "tag"}, KeyCase{"\u00c9T\u00c9", "\u00e9t\u00e9"},
                      KeyCase{"...!?", ""}, KeyCase{" \t\u3000", ""}, KeyCase{"", ""}));

class SnippetStoreTest : public ::testing::Test {
 protected:
  // Members are initialized in this order: the directory must exist before data_dir takes its
  // path, and data_dir before the store that uses it.
  TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  SnippetStore store{data_dir};
  std::filesystem::path file = dir.path() / "snippets.json";
};

struct MatchCase {
  const char* utterance;
  std::optional<std::string> content;
};

class FindSnippet : public SnippetStoreTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(FindSnippet, MatchesWholeUtterancesOnly) {
  // Snippets 1 and 3 share the key "intro", so the earlier one in the list must win. Snippet 5 has
  // an empty key, and so does the utterance "?"; the two must still not match.
  ASSERT_TRUE(store
                  .save_snippets({{"1", "intro", "Hi, I am Ada."},
                                  {"2", "follow up", "Following up on my last message."},
                                  {"3", "Intro!", "never reached"},
                                  {"4", "hello", "Hello there!\nLine two"},
                                  {"5", "?!", "only punctuation"}})
                  .ok());
  EXPECT_EQ(store.find_snippet(GetParam().utterance), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(
    Utterances, FindSnippet,
    ::testing::Values(
        MatchCase{"Intro.", "Hi, I am Ada."}, MatchCase{"intro!", "Hi, I am Ada."},
        MatchCase{"  INTRO  ", "Hi, I am Ada."}, MatchCase{"\u300aintro\u300b", "Hi, I am Ada."},
        MatchCase{"\u300cintro\u300d", std::nullopt},
        MatchCase{"Follow   up.", "Following up on my last message."},
        MatchCase{"followup", std::nullopt}, MatchCase{"follow up please", std::nullopt},
        MatchCase{". , hello", std::nullopt}, MatchCase{".,  hello", "Hello there!\nLine two"},
        MatchCase{"?", std::nullopt}, MatchCase{"   ", std::nullopt}));

TEST_F(SnippetStoreTest, SavedListIsWrittenInOrder) {
  ASSERT_TRUE(store.save_snippets({{"b", "second", "2"}, {"a", "first", "1"}}).ok());
  EXPECT_EQ(read_text(file), R"([
  {
    "id": "b",
    "trigger": "second",
    "content": "2"
  },
  {
    "id": "a",
    "trigger": "first",
    "content": "1"
  }
])");
  EXPECT_EQ(store.load_snippets(),
            (std::vector<Snippet>{{"b", "second", "2"}, {"a", "first", "1"}}));
}

TEST_F(SnippetStoreTest, ElementWithoutIdGetsAFreshOne) {
  // An unknown member is ignored and a missing id is filled in. The new id cannot be known
  // beforehand, so its length is checked instead of its text.
  write_text(file, R"([{"trigger": "t", "content": "c", "extra": 1}])");
  auto snippets = store.load_snippets();
  ASSERT_EQ(snippets.size(), 1u);
  EXPECT_EQ(snippets[0].id.size(), 36u);
  EXPECT_EQ(snippets[0].trigger, "t");
}

class UnreadableSnippets : public SnippetStoreTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(UnreadableSnippets, BehaveAsAnEmptyList) {
  write_text(file, GetParam());
  EXPECT_TRUE(store.load_snippets().empty());
  EXPECT_EQ(store.find_snippet("t"), std::nullopt);
}

// One bad element spoils the whole list. An id may be absent but not a number, and a second JSON
// value after the array counts as damage too.
INSTANTIATE_TEST_SUITE_P(Files, UnreadableSnippets,
                         ::testing::Values(R"([{"id": "a", "trigger": "t"}])",
                                           R"([{"id": "a", "trigger": "t", "content": 3}])",
                                           R"([{"id": 1, "trigger": "t", "content": "c"}])",
                                           R"({"trigger": "t", "content": "c"})",
                                           R"([{"trigger": "t", "content": "c"}] [])",
                                           "[{\"trigger\": \"t\", \"content\": \"\xC0\"}]", ""));

TEST(SnippetsFromJson, ReportsTheFirstBadElement) {
  auto read = snippets_from_json(
      nlohmann::json::parse(R"([{"trigger": "a", "content": "b"}, {"trigger": "c"}])"));
  ASSERT_FALSE(read.ok());
  // Elements are counted from zero, so the second one is "snippet 1".
  EXPECT_EQ(read.error().text, "snippet 1: missing member `content`");
}

}  // namespace
}  // namespace quorlet::stores
