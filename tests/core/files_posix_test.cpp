// The file modes that keep a user's files private on POSIX systems.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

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

// Something other than a regular file where a data file or a lock file belongs. A FIFO with no
// writer blocks a plain open for good, so a fault here shows as the test timing out.
struct OddFile {
  const char* name;
  std::function<void(const std::filesystem::path& dir, const std::filesystem::path& at)> make;
  std::string read_reason;
  std::string lock_reason;  // the lock file is opened to be created when missing
};

const std::filesystem::path k_link_target = "elsewhere.json";

const OddFile k_odd_files[] = {
    {"Fifo", [](const auto&, const auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
     "it is not a regular file", "it is not a regular file"},
    {"Directory", [](const auto&, const auto& at) { std::filesystem::create_directory(at); },
     "it is not a regular file", "Is a directory"},
    {"SymbolicLinkToAFile",
     [](const auto& dir, const auto& at) {
       write_text(dir / k_link_target, "{}");
       std::filesystem::create_symlink(k_link_target, at);
     },
     "it is a symbolic link", "it is a symbolic link"},
    {"DanglingSymbolicLink",
     [](const auto&, const auto& at) { std::filesystem::create_symlink(k_link_target, at); },
     "it is a symbolic link", "it is a symbolic link"},
};

class OddFileInPlace : public ::testing::TestWithParam<OddFile> {
 protected:
  TempDir dir;
};

TEST_P(OddFileInPlace, IsNotReadAsAFile) {
  const auto path = dir.path() / "settings.json";
  GetParam().make(dir.path(), path);
  auto read = files::read_file(path);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().text, GetParam().read_reason);
}

TEST_P(OddFileInPlace, IsNotTakenAsALockAndNothingIsCreatedThroughIt) {
  const auto path = dir.path() / "history.json.lock";
  GetParam().make(dir.path(), path);
  const bool target_existed = std::filesystem::exists(dir.path() / k_link_target);
  auto lock = files::FileLock::acquire(path);
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().text, GetParam().lock_reason);
  EXPECT_EQ(std::filesystem::exists(dir.path() / k_link_target), target_existed);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddFileInPlace, ::testing::ValuesIn(k_odd_files),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlet
