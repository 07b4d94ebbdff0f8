// The file modes that keep a user's files private on POSIX systems.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/files.h"
#include "support/temp_dir.h"

namespace quorlet {
namespace {

using testing::ScopedUmask;
using testing::TempDir;
using testing::write_text;

mode_t permissions_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(WriteFileAtomic, TheFileIsTheOwnersAlone) {
  ScopedUmask usual(022);
  TempDir dir;
  const auto target = dir.path() / "notes.json";
  write_text(target, "an old content");
  ASSERT_TRUE(files::write_file_atomic(target, "new").ok());
  EXPECT_EQ(permissions_of(target), 0600u);
}

TEST(CreatePrivateDirectories, MakesEveryNewLevelPrivateAndTightensTheLast) {
  ScopedUmask usual(022);
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  const auto nested = dir.path() / "a" / "b" / "Quorlet";
  ASSERT_TRUE(files::create_private_directories(nested).ok());
  for (const auto& level : {dir.path() / "a", dir.path() / "a" / "b", nested}) {
    EXPECT_EQ(permissions_of(level), 0700u) << level;
  }
  EXPECT_EQ(permissions_of(dir.path()), 0777u);  // existing parents stay as they are
  // One an earlier version left open is made private again.
  std::filesystem::permissions(nested, std::filesystem::perms::all);
  ASSERT_TRUE(files::create_private_directories(nested).ok());
  EXPECT_EQ(permissions_of(nested), 0700u);
}

}  // namespace
}  // namespace quorlet
