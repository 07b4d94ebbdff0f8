/*
 * Runs the atomic file writer, the removal of leftover temporaries, the plain reader and the maker
 * of private folders on real files, with a fresh `TempDir` for each test. A write goes to a
 * temporary file first and reaches the target by a rename, so the tests look at the target's
 * content and also at what is left in the folder. Error texts are compared with the system's own
 * wording, which differs between Windows and POSIX.
 */
#include "core/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace quorlet {
namespace {

using testing::names_starting_with;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The system's texts for a missing file and for a missing folder on its way.
#ifdef _WIN32
const std::string k_missing_file = std::system_category().message(2);    // ERROR_FILE_NOT_FOUND
const std::string k_missing_folder = std::system_category().message(3);  // ERROR_PATH_NOT_FOUND
#else
const std::string k_missing_file = "No such file or directory";
// POSIX has one error, ENOENT, for both situations, while Windows tells them apart.
const std::string k_missing_folder = k_missing_file;
#endif

TEST(WriteFileAtomic, ReplacesTheWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const auto target = dir.path() / "notes.json";
  write_text(target, "an old and much longer content");
  ASSERT_TRUE(files::write_file_atomic(target, "new").ok());
  EXPECT_EQ(read_text(target), "new");
  // Temporaries carry the target's name plus `.tmp`, so this prefix finds one left behind.
  EXPECT_EQ(names_starting_with(dir.path(), "notes.json.tmp"), std::vector<std::string>{});
}

TEST(WriteFileAtomic, WritersAtTheSameTimeNeverShareATemporaryFile) {
  TempDir dir;
  const auto target = dir.path() / "history.json";
  // The two differ in letter and length, so a mix of both writes, or a short one laid over a long
  // one, equals neither string.
  const std::string contents[2] = {std::string(100000, 'a'), std::string(50000, 'b')};
  std::atomic<int> failures = 0;
  std::vector<std::thread> writers;
  for (const auto& content : contents) {
    // `content` refers to an element of `contents`, not to a loop copy, so the capture stays valid
    // while the threads run; they are joined before the array goes.
    writers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (!files::write_file_atomic(target, content).ok()) ++failures;
      }
    });
  }
  for (auto& writer : writers)
    writer.join();
  EXPECT_EQ(failures, 0);
  const auto final_content = read_text(target);
  EXPECT_TRUE(final_content == contents[0] || final_content == contents[1]);
  EXPECT_EQ(names_starting_with(dir.path(), "history.json.tmp"), std::vector<std::string>{});
}

TEST(RemoveStaleTemporaries, RemovesOnlyThoseOfTheTarget) {
  TempDir dir;
  for (const char* name :
       {"notes.json", "notes.json.tmp", "notes.json.tmp.Ab12Cd", "notes.json.lock",
        "snippets.json.tmp.Ab12Cd", "notes.json.unreadable-x"}) {
    write_text(dir.path() / name, "x");
  }
  files::remove_stale_temporaries(dir.path() / "notes.json");
  // The bare `.tmp` name and the one with a suffix are gone. The lock file, the other sibling and
  // another target's temporary stay, so a match on `.tmp` alone would be too wide.
  EXPECT_EQ(names_starting_with(dir.path(), ""),
            (std::vector<std::string>{"notes.json", "notes.json.lock", "notes.json.unreadable-x",
                                      "snippets.json.tmp.Ab12Cd"}));
}

TEST(WriteFileAtomic, FailureLeavesTheTargetAsItWas) {
  TempDir dir;
  // A directory cannot be replaced by a file: the rename fails after the temporary was written.
  const auto target = dir.path() / "history.json";
  std::filesystem::create_directory(target);
  auto written = files::write_file_atomic(target, "[]");
  ASSERT_FALSE(written.ok());
  EXPECT_FALSE(written.error().text.empty());
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_EQ(names_starting_with(dir.path(), "history.json.tmp"), std::vector<std::string>{});

  auto missing_parent = files::write_file_atomic(dir.path() / "absent" / "x.json", "[]");
  // The writer does not create the parent folder; it fails with the text for a missing folder.
  ASSERT_FALSE(missing_parent.ok());
  EXPECT_EQ(missing_parent.error().text, k_missing_folder);
}

TEST(ReadFile, ReadsBytesAsTheyAreAndReportsTheSystemText) {
  TempDir dir;
  // The length of 4 is given because the constructor would otherwise stop at the NUL. The last
  // byte is not valid UTF-8, so the reader must not check or convert text.
  const std::string bytes("a\0b\xff", 4);
  write_text(dir.path() / "f", bytes);
  auto read = files::read_file(dir.path() / "f");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, bytes);
  auto missing = files::read_file(dir.path() / "g");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, k_missing_file);
}

TEST(CreatePrivateDirectories, MakesEveryMissingLevelAndRefusesAFileInTheWay) {
  TempDir dir;
  const auto nested = dir.path() / "a" / "b" / "Quorlet";
  ASSERT_TRUE(files::create_private_directories(nested).ok());
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  ASSERT_TRUE(files::create_private_directories(nested).ok());  // once more: nothing to do
  write_text(dir.path() / "file", "x");
  // A regular file is refused both as the last level and as a parent of it.
  EXPECT_FALSE(files::create_private_directories(dir.path() / "file").ok());
  EXPECT_FALSE(files::create_private_directories(dir.path() / "file" / "below").ok());
}

}  // namespace
}  // namespace quorlet
