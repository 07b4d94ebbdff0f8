/*
 * Tests how titles are derived from note text and how NotesStore keeps its list in notes.json. The
 * tests seed the file directly or through the store, then compare what the store returns with what
 * is on disk. The welcome note runs through nearly all of this: a load adds it when it is absent
 * and not dismissed, so a test has to seed it, count it or dismiss it to get a predictable list.
 * Notes come back with the latest update first, and a marker file beside notes.json records that
 * the welcome note was deleted.
 */
#include "stores/notes.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/clock.h"
#include "platform/fake/fake_app_data_dir.h"
#include "stores/data_files.h"
#include "support/temp_dir.h"

namespace quorlet::stores {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The name becomes part of the generated test name, so it must be unique and free of spaces and
// punctuation.
struct TitleCase {
  const char* name;
  const char* text;
  const char* title;
};

class DeriveTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(DeriveTitle, TakesTheFirstWordsOfTheFirstLine) {
  EXPECT_EQ(derive_title(GetParam().text), GetParam().title);
}

// Up to six words of the first non-blank line are joined by single spaces, and a result above 40
// characters is cut to 40 before the dots are added. 10+1+10+1+10+1+7 makes 40 and stays whole;
// one more letter gives 40 plus "...". When the 40th character is a space, it is trimmed first,
// leaving 39 letters and the dots. The Chinese text has 45 characters and keeps 40, which a limit
// counted in bytes would cut far earlier. A lone carriage return separates words but does not end
// the line.
INSTANTIATE_TEST_SUITE_P(
    Texts, DeriveTitle,
    ::testing::Values(
        TitleCase{"Empty", "", ""}, TitleCase{"OnlyWhiteSpace", " \n\t\u3000 ", ""},
        TitleCase{"Trimmed", "  Buy milk  ", "Buy milk"},
        TitleCase{"SixOfTenWords", "one two three four five six seven eight nine ten\nsecond",
                  "one two three four five six"},
        TitleCase{"FirstLineOnly", "\n\n  Groceries\r\nmilk, eggs", "Groceries"},
        TitleCase{"InnerCarriageReturnSplitsWords", "a\rb c\nd", "a b c"},
        TitleCase{"UnicodeWhiteSpaceSplits", "alpha\u00a0beta\u3000gamma\t\tdelta",
                  "alpha beta gamma delta"},
        TitleCase{"ExactlyForty", "abcdefghij abcdefghij abcdefghij abcdefg",
                  "abcdefghij abcdefghij abcdefghij abcdefg"},
        TitleCase{"FortyOneIsCut", "abcdefghij abcdefghij abcdefghij abcdefgh",
                  "abcdefghij abcdefghij abcdefghij abcdefg..."},
        TitleCase{"CutThenTrimmed", "abcdefghijklmnopqrstuvwxyzabcdefghijklm notincluded",
                  "abcdefghijklmnopqrstuvwxyzabcdefghijklm..."},
        TitleCase{"CountsCharactersNotBytes",
                  "\u4eca\u5929\u7684\u4f1a\u8bae\u5f88\u91cd\u8981\u8bf7\u5927\u5bb6\u51c6\u65f6"
                  "\u53c2\u52a0\u5e76\u4e14\u5e26\u4e0a\u7b14"
                  "\u8bb0\u672c\u7535\u8111\u548c\u6240\u6709\u76f8\u5173\u7684\u8d44\u6599\u4ee5"
                  "\u4fbf\u6211\u4eec\u8ba8\u8bba\u95ee\u9898\u7ed3\u675f\u5427\u670b\u53cb",
                  "\u4eca\u5929\u7684\u4f1a\u8bae\u5f88\u91cd\u8981\u8bf7\u5927\u5bb6\u51c6\u65f6"
                  "\u53c2\u52a0\u5e76\u4e14\u5e26\u4e0a\u7b14"
                  "\u8bb0\u672c\u7535\u8111\u548c\u6240\u6709\u76f8\u5173\u7684\u8d44\u6599\u4ee5"
                  "\u4fbf\u6211\u4eec\u8ba8\u8bba\u95ee\u9898..."}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives each test a store on its own empty directory. The file names are spelled out here instead
// of being taken from the store, so renaming a file on disk makes the tests fail.
class NotesStoreTest : public ::testing::Test {
 protected:
  // Title and body are fixed, leaving the id and the two times as the only things a test varies.
  Note stored(std::string id, std::uint64_t created, std::uint64_t updated) {
    return Note{std::move(id), "t", "body", {}, created, updated};
  }
  // Goes around the store, so the order, the number of notes and the absence of a welcome note
  // reach the disk exactly as given.
  void write_notes(const std::vector<Note>& notes) {
    write_text(file, json_file::serialize_json(notes_to_json(notes)));
  }

  TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  NotesStore store{data_dir};
  std::filesystem::path file = dir.path() / "notes.json";
  std::filesystem::path marker = dir.path() / "notes_welcome_dismissed";
};

TEST_F(NotesStoreTest, FreshProfileGetsTheWelcomeNoteWrittenToDisk) {
  // Read before the load, so the creation time can be checked from below without a fixed clock.
  const auto before = unix_seconds();
  auto notes = store.load_notes();
  ASSERT_EQ(notes.size(), 1u);
  const auto& welcome = notes[0];
  EXPECT_EQ(welcome.id, "welcome-to-quorlet-notes");
  EXPECT_EQ(welcome.title, "Welcome to Quorlet Notes");
  EXPECT_EQ(welcome.tags, std::vector<std::string>{"welcome"});
  EXPECT_TRUE(welcome.plain_text.starts_with("Welcome to Quorlet Notes.\n\nPress F7, or your"));
  EXPECT_TRUE(welcome.plain_text.ends_with(
      "into the active app.\n\nSaved notes appear here and can be searched later."));
  EXPECT_GE(welcome.created_at, before);
  EXPECT_EQ(welcome.created_at, welcome.updated_at);
  // Serialising the returned list again must give the file's text, which shows that the load saved
  // the same list it returned.
  EXPECT_EQ(read_text(file), json_file::serialize_json(notes_to_json(notes)));
}

TEST_F(NotesStoreTest, SaveAppliesTheFieldRules) {
  // The blank title makes the store derive one from the text. The body loses only its outer spaces
  // and keeps its line break; tags are trimmed and empty ones dropped, but the repeated "alpha"
  // stays.
  auto note = store.save_note("  ", "  one two three four five six seven eight nine ten\nnext  ",
                              {" alpha ", "", " beta", "alpha"});
  ASSERT_TRUE(note.ok()) << note.error().text;
  EXPECT_EQ(note->title, "one two three four five six");
  EXPECT_EQ(note->plain_text, "one two three four five six seven eight nine ten\nnext");
  EXPECT_EQ(note->tags, (std::vector<std::string>{"alpha", "beta", "alpha"}));
  EXPECT_EQ(note->id.size(), 36u);
  EXPECT_EQ(note->created_at, note->updated_at);
  auto notes = store.load_notes();
  // The new profile gets its welcome note as well, and it must come after the saved note even if
  // both times fall in the same second.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], *note);
  EXPECT_EQ(notes[1].id, k_welcome_note_id);
}

TEST_F(NotesStoreTest, SavingBeyondTheCapDropsTheLastNote) {
  std::vector<Note> full;
  // Times run down from 1000 to 501, so the file is already in the store's order and its last
  // note, number 499, is the one to be dropped.
  for (int i = 0; i < 500; ++i) {
    std::string id = "n";
    id += std::to_string(i);
    full.push_back(stored(id, 1000 - i, 1000 - i));
  }
  full.back().id = k_welcome_note_id;  // present, so no welcome note is added
  write_notes(full);
  auto note = store.save_note("new", "text", {});
  ASSERT_TRUE(note.ok());
  // Looks at the file instead of calling load_notes, because a load may add the welcome note
  // again. The new note made 501, the welcome note at the end went, and n498 is now last.
  const auto saved = nlohmann::json::parse(read_text(file));
  ASSERT_EQ(saved.size(), 500u);
  EXPECT_EQ(saved.front()["id"], note->id);
  EXPECT_EQ(saved.back()["id"], "n498");
}

TEST_F(NotesStoreTest, DeletingTheWelcomeNoteDismissesItForGood) {
  store.load_notes();
  auto other = store.save_note("keep", "", {});
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(store.delete_note(other->id).ok());
  // Deleting an ordinary note must not count as dismissing the welcome note.
  EXPECT_FALSE(std::filesystem::exists(marker));

  auto remaining = store.delete_note(std::string(k_welcome_note_id));
  ASSERT_TRUE(remaining.ok());
  EXPECT_TRUE(remaining->empty());
  EXPECT_EQ(read_text(marker), "1");
  // The list is as empty as in a fresh profile, yet no welcome note appears; the marker makes the
  // difference.
  EXPECT_TRUE(store.load_notes().empty());
  EXPECT_EQ(read_text(file), "[]");
}

TEST_F(NotesStoreTest, WelcomeJoinsExistingNotesAsTheOldestAndIsSavedOnce) {
  // Listed by update time, but the welcome note's time comes from the lowest creation time: 200 -
  // 1 = 199 for both of its times, which puts it last.
  write_notes({stored("a", 300, 500), stored("b", 200, 250)});
  auto notes = store.load_notes();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].id, "a");
  EXPECT_EQ(notes[1].id, "b");
  EXPECT_EQ(notes[2].id, k_welcome_note_id);
  EXPECT_EQ(notes[2].created_at, 199u);
  EXPECT_EQ(notes[2].updated_at, 199u);
  EXPECT_EQ(read_text(file), json_file::serialize_json(notes_to_json(notes)));

  // With the oldest creation time at 0 there is nothing to subtract from. The result must stay 0,
  // since an unsigned 0 - 1 would wrap to a huge time and put the welcome note first.
  write_notes({stored("zero", 0, 10)});
  EXPECT_EQ(store.load_notes().back().created_at, 0u);
}

TEST_F(NotesStoreTest, LoadSortsByUpdateTimeKeepingTiesInFileOrder) {
  // Update times 1, 5, 9, 5 must come back as 9, 5, 5, 1, with tie-1 still before tie-2, so the
  // sort has to be stable. The welcome note is seeded to keep the load from adding a fifth entry.
  write_notes({stored("old", 1, 1), stored("tie-1", 1, 5),
               stored(std::string(k_welcome_note_id), 1, 9), stored("tie-2", 1, 5)});
  std::vector<std::string> ids;
  for (const auto& note : store.load_notes())
    ids.push_back(note.id);
  EXPECT_EQ(ids,
            (std::vector<std::string>{std::string(k_welcome_note_id), "tie-1", "tie-2", "old"}));
}

TEST_F(NotesStoreTest, PresentWelcomeNoteStaysEvenWhenDismissed) {
  // The marker stops the note from being added; it does not filter out one that is already in the
  // file.
  write_text(marker, "1");
  write_notes({stored(std::string(k_welcome_note_id), 5, 5)});
  EXPECT_EQ(store.load_notes().size(), 1u);
}

// Deriving from both bases gives the parameterised cases the same store and directory as the plain
// tests.
class UnreadableNotes : public NotesStoreTest, public ::testing::WithParamInterface<const char*> {};

// The welcome note is returned but not saved here. Writing it would replace a file that may still
// hold notes someone can recover.
TEST_P(UnreadableNotes, LoadAsOnlyTheWelcomeNoteWithoutRewriting) {
  write_text(file, GetParam());
  auto notes = store.load_notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].id, k_welcome_note_id);
  EXPECT_EQ(read_text(file), GetParam());
}

// One bad member makes the whole file unreadable, not just its note: a missing updatedAt, a tag or
// tag list of the wrong type, a negative time. The rest are an object where an array belongs, a
// cut array, text after the array and a byte that is not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableNotes,
    ::testing::Values(
        R"([{"id": "a", "title": "t", "plainText": "p", "tags": [], "createdAt": 1}])",
        R"([{"id": "a", "title": "t", "plainText": "p", "tags": [1], "createdAt": 1, "updatedAt": 1}])",
        R"([{"id": "a", "title": "t", "plainText": "p", "tags": "x", "createdAt": 1, "updatedAt": 1}])",
        R"([{"id": "a", "title": "t", "plainText": "p", "tags": [], "createdAt": -1, "updatedAt": 1}])",
        R"({"notes": []})", "[", "[] []", "[\"\xff\"]"));

TEST_F(NotesStoreTest, UpdateMovesTheNoteToTheFront) {
  // Note "a" starts last with update time 10 against 50. The update gives it a new update time and
  // leaves creation at 10, so it overtakes the welcome note.
  write_notes({stored(std::string(k_welcome_note_id), 50, 50), stored("a", 10, 10)});
  auto changed = store.update_note("a", " New title ", " body ", {"x "});
  ASSERT_TRUE(changed.ok());
  EXPECT_EQ(changed->title, "New title");
  EXPECT_EQ(changed->plain_text, "body");
  EXPECT_EQ(changed->tags, std::vector<std::string>{"x"});
  EXPECT_EQ(changed->created_at, 10u);
  EXPECT_GE(changed->updated_at, 50u);
  EXPECT_EQ(store.load_notes().front(), *changed);
}

TEST_F(NotesStoreTest, UpdatingAnUnknownNoteChangesNothing) {
  write_notes({stored(std::string(k_welcome_note_id), 50, 50)});
  // Compared byte for byte afterwards, so even a rewrite with the same notes in another layout
  // would fail the test.
  const auto before = read_text(file);
  auto changed = store.update_note("missing", "t", "b", {});
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error().text, "Note not found");
  EXPECT_EQ(read_text(file), before);
}

TEST_F(NotesStoreTest, WithoutDirectoryLoadIsEmptyAndChangesFail) {
  platform::FakeAppDataDir nowhere(std::nullopt);
  NotesStore orphan(nowhere);
  EXPECT_TRUE(orphan.load_notes().empty());
  EXPECT_FALSE(orphan.welcome_dismissed());
  EXPECT_EQ(orphan.save_note("t", "b", {}).error().text, "no data directory");
  EXPECT_EQ(orphan.delete_note("x").error().text, "no data directory");
  // An update reports the missing note and not the missing directory: without a directory the list
  // is empty, so the id is not found.
  EXPECT_EQ(orphan.update_note("x", "t", "b", {}).error().text, "Note not found");
}

// Each save reads the list, adds a note and writes the list back. Two saves that overlapped
// between reading and writing would lose one of the notes, so the store has to let them through
// one at a time.
TEST_F(NotesStoreTest, ConcurrentSavesLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(store.save_note("t", "b", {}).ok());
    });
  }
  for (auto& thread : threads)
    thread.join();
  // 4 threads with 10 saves each make 40 notes, and the welcome note is the 41st.
  EXPECT_EQ(store.load_notes().size(), 41u);
}

}  // namespace
}  // namespace quorlet::stores
