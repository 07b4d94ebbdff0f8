/*
 * Checks the history store through the file it writes: tests put JSON there or append entries,
 * then load, delete, clear or sum them up. A change reads the whole list, alters it and writes it
 * all back, newest entry first. A list that cannot be read counts as empty as a whole, while
 * missing optional members get default values. The last case runs changes from several threads on
 * one store.
 */
#include "stores/history.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "core/clock.h"
#include "platform/fake/fake_app_data_dir.h"
#include "stores/data_files.h"
#include "support/temp_dir.h"

namespace quorlet::stores {
namespace {

using nlohmann::json;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Accepts version 4 identifiers in lower case. regex_match tests the whole string, so extra
// characters before or after fail.
bool is_lower_case_uuid(const std::string& id) {
  static const std::regex uuid(
      "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(id, uuid);
}

class HistoryStoreTest : public ::testing::Test {
 protected:
  // The order matters: each member below is built from one above it and is destroyed before it.
  TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  HistoryStore history{data_dir};
  std::filesystem::path file = dir.path() / "history.json";
};

TEST_F(HistoryStoreTest, AppendToEmptyHistoryWritesOneCompleteEntry) {
  const auto before = unix_seconds();
  history.append_history("Hello there.", false, std::nullopt, 1500);
  // ordered_json keeps the members in file order. Plain json would sort them by name and hide a
  // change in the order.
  const auto stored = nlohmann::ordered_json::parse(read_text(file));
  ASSERT_EQ(stored.size(), 1u);
  const auto& entry = stored[0];
  std::vector<std::string> members;
  for (const auto& [name, value] : entry.items())
    members.push_back(name);
  EXPECT_EQ(members, (std::vector<std::string>{"id", "text", "timestamp", "wasTranslated",
                                               "targetLanguage", "durationMs"}));
  EXPECT_TRUE(is_lower_case_uuid(entry["id"]));
  EXPECT_EQ(entry["text"], "Hello there.");
  EXPECT_GE(entry["timestamp"].get<std::uint64_t>(), before);
  EXPECT_EQ(entry["wasTranslated"], false);
  // A missing language is written as null, not left out.
  EXPECT_TRUE(entry["targetLanguage"].is_null());
  EXPECT_EQ(entry["durationMs"], 1500);
}

TEST_F(HistoryStoreTest, NewestEntryComesFirst) {
  history.append_history("first", false, std::nullopt, 1);
  history.append_history("Bonjour", true, "French", 2);
  auto entries = history.load_history();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "Bonjour");
  EXPECT_TRUE(entries[0].was_translated);
  EXPECT_EQ(entries[0].target_language, "French");
  EXPECT_EQ(entries[1].text, "first");
}

TEST_F(HistoryStoreTest, EntryWithoutIdGetsAFreshIdAtEveryLoad) {
  write_text(file, R"([{"text": "no id"}])");
  auto first = history.load_history();
  auto second = history.load_history();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(is_lower_case_uuid(first[0].id));
  // The made-up id is not written back to the file, so it holds just for the list it came with.
  EXPECT_NE(first[0].id, second[0].id);
  EXPECT_EQ(first[0].timestamp, 0u);
  EXPECT_EQ(first[0].target_language, std::nullopt);
  EXPECT_EQ(first[0].duration_ms, 0u);
}

TEST_F(HistoryStoreTest, MisDecodedTextLoadsRepaired) {
  write_text(file, R"([{"id": "a", "text": "caf\u00c3\u00a9 cr\u00c3\u00a8me"}])");
  EXPECT_EQ(history.load_history().at(0).text, "caf\u00e9 cr\u00e8me");
}

// Runs the same test once for each of the damaged files listed below.
class UnreadableHistory : public HistoryStoreTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(UnreadableHistory, LoadsAsEmptyAndTheNextAppendReplacesIt) {
  write_text(file, GetParam());
  EXPECT_TRUE(history.load_history().empty());
  EXPECT_EQ(history.history_stats(), HistoryStats{});
  history.append_history("new", false, std::nullopt, 0);
  auto entries = history.load_history();
  // One entry, also for files that hold a good entry beside a bad one: nothing is carried over
  // from a list that failed to load.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, "new");
}

// Covers missing and mistyped members, wrong nesting, cut-off text, an empty file and bytes that
// are not valid UTF-8. Among the numbers, 18446744073709551616 is one more than 64 bits can hold.
// The cases with \x escapes are ordinary literals, because a raw string would keep the escapes as
// text.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableHistory,
    ::testing::Values(
        R"([{"id": "a", "text": "ok"}, {"id": "b"}])",  // one entry lacks text
        R"({"id": "a", "text": "not in an array"})", R"([{"id": "a", "text": "ok"}] trailing)",
        R"([{"id": "a", "text": "ok", "timestamp": -1}])",
        R"([{"id": "a", "text": "ok", "timestamp": 1.5}])",
        R"([{"id": "a", "text": "ok", "timestamp": 18446744073709551616}])",
        R"([{"id": "a", "text": "ok", "wasTranslated": "yes"}])",
        R"([{"id": "a", "text": "ok", "targetLanguage": 7}])", R"([{"id": 1, "text": "ok"}])",
        R"([{"id": "a", "text": null}])", R"([{"id": "a", "text": {"nested": "no"}}])",
        R"([{"id": "a", "text": "ok", "durationMs": [1]}])", R"([{"id": "a", "text": "ok"}, 5])",
        R"([[{"id": "a", "text": "ok"}]])", "\xEF\xBB\xBF[]", R"(["just text"])",
        R"([{"id": "a", "text": "trunc)", "[{\"id\": \"a\", \"text\": \"caf\xE9\"}]", ""));

TEST_F(HistoryStoreTest, UnknownMembersOfAnyShapeAreSkipped) {
  // The text inside extra is a number and sits deeper, so it must not be taken for the entry's
  // own. The members also come in an unusual order.
  write_text(file, R"([{"extra": {"a": [1, {"text": 5}]}, "text": "kept", "more": [[]],
                        "id": "x", "targetLanguage": "German", "wasTranslated": true},
                       {"text": "second", "targetLanguage": null, "note": null}])");
  auto entries = history.load_history();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (HistoryEntry{"x", "kept", 0, true, "German", 0}));
  EXPECT_EQ(entries[1].text, "second");
  EXPECT_EQ(entries[1].target_language, std::nullopt);
}

TEST(HistoryFileText, IsTheSerialisedJsonValue) {
  // The two ways to the file's text must agree byte for byte, so a change to one needs the same in
  // the other. The lists hold the hard cases: no entries, quotes and control characters, the
  // largest 64-bit number, an empty language as opposed to none, and invalid UTF-8.
  const std::vector<std::vector<HistoryEntry>> lists = {
      {},
      {{"a", "plain", 1, false, std::nullopt, 2}},
      {{"b", "quote \" back\\slash \n\t\r\b\f \x01\x1f \x7f", 18446744073709551615u, true,
        "Chinese (Simplified)", 0},
       {"c", "caf\u00e9 \u4f60\u597d \U0001F600", 0, false, "", 7},
       {"d", "bad \xC3\x28 utf-8", 3, false, std::nullopt, 0}},
  };
  for (const auto& entries : lists) {
    EXPECT_EQ(history_file_text(entries), json_file::serialize_json(history_to_json(entries)));
  }
}

TEST_F(HistoryStoreTest, DeleteRemovesEveryMatchAndReturnsTheRest) {
  write_text(file, R"([{"id": "a", "text": "1"}, {"id": "b", "text": "2"},
                       {"id": "a", "text": "3"}])");
  auto remaining = history.delete_history_entry("a");
  ASSERT_TRUE(remaining.ok());
  ASSERT_EQ(remaining->size(), 1u);
  EXPECT_EQ((*remaining)[0].id, "b");
  // The returned list is what the file now holds. The comparison works because each entry has an
  // id of its own in the file.
  EXPECT_EQ(history.load_history(), *remaining);
}

TEST_F(HistoryStoreTest, DeletingAnUnknownIdRewritesTheSameList) {
  write_text(file, R"([{"id": "a", "text": "1", "timestamp": 5}])");
  // Ids are compared with regard to case, so A does not match a.
  auto remaining = history.delete_history_entry("A");
  ASSERT_TRUE(remaining.ok());
  EXPECT_EQ(remaining->size(), 1u);
  // The file is rewritten although nothing was deleted: the single line becomes indented and the
  // missing members appear with their defaults.
  EXPECT_EQ(read_text(file), R"([
  {
    "id": "a",
    "text": "1",
    "timestamp": 5,
    "wasTranslated": false,
    "targetLanguage": null,
    "durationMs": 0
  }
])");
}

TEST_F(HistoryStoreTest, ClearWritesAnEmptyArray) {
  history.append_history("x", false, std::nullopt, 0);
  ASSERT_TRUE(history.clear_history().ok());
  // The file stays, with an empty list in it.
  EXPECT_EQ(read_text(file), "[]");
}

TEST_F(HistoryStoreTest, ChangesFailWithoutDirectory) {
  platform::FakeAppDataDir nowhere(std::nullopt);
  HistoryStore orphan(nowhere);
  // Loading has no error to give and answers with an empty list, while clear and delete report the
  // reason.
  EXPECT_TRUE(orphan.load_history().empty());
  EXPECT_EQ(orphan.clear_history().error().text, "no data directory");
  EXPECT_EQ(orphan.delete_history_entry("a").error().text, "no data directory");
  // Append gives the caller no error, so the test asks just that it returns without throwing.
  orphan.append_history("dropped quietly", false, std::nullopt, 0);
}

TEST_F(HistoryStoreTest, StatsCountTranslationsAndSumDurations) {
  write_text(file, R"([{"text": "a", "durationMs": 1000},
                       {"text": "b", "wasTranslated": true, "durationMs": 2500},
                       {"text": "c", "wasTranslated": false}])");
  // The missing duration counts as 0: 1000 + 2500 + 0 = 3500.
  EXPECT_EQ(history.history_stats(), (HistoryStats{3, 1, 3500}));

  write_text(file, R"([{"text": "a", "durationMs": 18446744073709551615},
                       {"text": "b", "durationMs": 2}])");
  // The sum stops at the largest 64-bit value. Wrapping around would give 1.
  EXPECT_EQ(history.history_stats().total_duration_ms, 18446744073709551615u);
}

TEST_F(HistoryStoreTest, ConcurrentAppendsAndDeletesLoseNothing) {
  write_text(file, R"([{"id": "gone-1", "text": "x"}, {"id": "gone-2", "text": "y"}])");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop changes it while the threads run. The rest is taken by
    // reference and outlives them, as they are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        history.append_history("thread " + std::to_string(t) + " #" + std::to_string(i), false,
                               std::nullopt, 1);
      }
    });
  }
  // Deletes run among the appends. If two changes could read the same old list, the later write
  // would undo the earlier one.
  threads.emplace_back([&] {
    ASSERT_TRUE(history.delete_history_entry("gone-1").ok());
    ASSERT_TRUE(history.delete_history_entry("gone-2").ok());
  });
  for (auto& thread : threads)
    thread.join();
  const auto stats = history.history_stats();
  // 4 threads with 10 appends make 40, and both old entries are gone. Those had no duration, so
  // the total is 40 times 1.
  EXPECT_EQ(stats.total_transcriptions, 40u);
  EXPECT_EQ(stats.total_duration_ms, 40u);
}

}  // namespace
}  // namespace quorlet::stores
