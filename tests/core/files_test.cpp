#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace quorlet {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

mode_t permissions_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(WriteFileAtomic, ReplacesTheWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const auto target = dir.path() / "notes.json";
  write_text(target, "an old and much longer content");
  ASSERT_TRUE(files::write_file_atomic(target, "new").ok());
  EXPECT_EQ(read_text(target), "new");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "notes.json.tmp"));
  EXPECT_EQ(permissions_of(target), 0600u);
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
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "history.json.tmp"));

  auto missing_parent = files::write_file_atomic(dir.path() / "absent" / "x.json", "[]");
  ASSERT_FALSE(missing_parent.ok());
  EXPECT_EQ(missing_parent.error().text, "No such file or directory");
}

TEST(ReadFile, ReadsBytesAsTheyAreAndReportsTheSystemText) {
  TempDir dir;
  const std::string bytes("a\0b\xff", 4);
  write_text(dir.path() / "f", bytes);
  auto read = files::read_file(dir.path() / "f");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, bytes);
  auto missing = files::read_file(dir.path() / "g");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "No such file or directory");
}

TEST(CreatePrivateDirectories, CreatesParentsAndKeepsTheLastPrivate) {
  TempDir dir;
  const auto nested = dir.path() / "a" / "b" / "Quorlet";
  ASSERT_TRUE(files::create_private_directories(nested).ok());
  EXPECT_EQ(permissions_of(nested), 0700u);
  // An existing directory is fine and keeps its permissions.
  std::filesystem::permissions(nested, std::filesystem::perms::all);
  ASSERT_TRUE(files::create_private_directories(nested).ok());
  EXPECT_EQ(permissions_of(nested), 0777u);
  // A file in the way is an error.
  write_text(dir.path() / "file", "x");
  EXPECT_FALSE(files::create_private_directories(dir.path() / "file").ok());
  EXPECT_FALSE(files::create_private_directories(dir.path() / "file" / "below").ok());
}

}  // namespace
}  // namespace quorlet
