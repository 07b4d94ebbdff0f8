/*
 * Tests the two helpers that the stores use to reach their files. data_file_path turns a file name
 * into a full path and makes sure the directory exists, or reports why it cannot. StoreChange is
 * begun on a path and then replaces the file's text, keeping a copy of contents that could not be
 * read.
 */
#include "stores/data_files.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/fake/fake_app_data_dir.h"
#include "support/temp_dir.h"

namespace quorlet::stores {
namespace {

using testing::TempDir;
using testing::write_text;

TEST(DataFilePath, CreatesTheDirectoryOnEveryCall) {
  TempDir dir;
  // Neither share nor the directory in it exists yet, so both have to be created.
  platform::FakeAppDataDir data_dir(dir.path() / "share" / "Quorlet");
  auto path = data_file_path(data_dir, "settings.json");
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(*path, dir.path() / "share" / "Quorlet" / "settings.json");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "share" / "Quorlet"));

  // Removed between two calls: a result remembered from the first would leave the second without
  // its directory.
  std::filesystem::remove_all(dir.path() / "share");
  ASSERT_TRUE(data_file_path(data_dir, "notes.json").ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "share" / "Quorlet"));
}

TEST(DataFilePath, FailsWithoutADirectory) {
  TempDir dir;
  auto none = data_file_path(platform::FakeAppDataDir(std::nullopt), "settings.json");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text, "no data directory");

  // A plain file in the directory's place makes creating it fail.
  write_text(dir.path() / "blocked", "a file, not a directory");
  EXPECT_FALSE(data_file_path(platform::FakeAppDataDir(dir.path() / "blocked"), "x.json").ok());
}

TEST(StoreChange, EveryUnreadableVersionIsKeptBesideTheFile) {
  TempDir dir;
  const auto path = dir.path() / "history.json";
  // An array cut off in the middle, and an empty array behind a UTF-8 byte order mark, which
  // counts as unreadable too.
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
  // Compared as a set, so it does not matter which copy is listed first.
  std::set<std::string> kept;
  for (const auto& copy : copies)
    kept.insert(testing::read_text(dir.path() / copy));
  EXPECT_EQ(kept, (std::set<std::string>{"[{\"text\": ", "\xEF\xBB\xBF[]"}));
}

}  // namespace
}  // namespace quorlet::stores
