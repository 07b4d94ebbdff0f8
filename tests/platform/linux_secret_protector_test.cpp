#include "platform/linux/linux_secret_protector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace quorlet::platform {
namespace {

using testing::LogCapture;
using testing::ScopedEnv;
using testing::TempDir;

// No session bus can be reached, so the master key has to live in the key file.
class WithoutSecretService : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorlet-test-bus"};
  ScopedEnv display{"DISPLAY", std::nullopt};
  ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  std::filesystem::path key_file = dir.path() / "config" / "Quorlet" / "master.key";
};

TEST_F(WithoutSecretService, KeepsThePrivateKeyFileAndWarnsOnce) {
  LogCapture log("warn");
  LinuxSecretProtector protector;
  auto first = protector.protect("token one");
  auto second = protector.protect("token two");
  ASSERT_TRUE(first.ok()) << first.error().text;
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(protector.unprotect(*first), "token one");

  EXPECT_EQ(master_key_file_path(), key_file);
  struct stat info {};
  ASSERT_EQ(::stat(key_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);

  const auto text = log.text();
  const auto warning = text.find("master key is kept in");
  ASSERT_NE(warning, std::string::npos) << text;
  EXPECT_EQ(text.find("master key is kept in", warning + 1), std::string::npos) << text;

  // A later start (a new instance) reads the same key back.
  EXPECT_EQ(LinuxSecretProtector().unprotect(*second), "token two");
}

TEST_F(WithoutSecretService, MalformedKeyFileIsReplaced) {
  std::filesystem::create_directories(key_file.parent_path());
  testing::write_text(key_file, "short");
  LinuxSecretProtector protector;
  auto blob = protector.protect("x");
  ASSERT_TRUE(blob.ok());
  EXPECT_EQ(std::filesystem::file_size(key_file), 32u);
  EXPECT_EQ(LinuxSecretProtector().unprotect(*blob), "x");
}

TEST_F(WithoutSecretService, OtherKeysDamagedAndTruncatedBlobsReadAsNone) {
  LinuxSecretProtector protector;
  auto blob = protector.protect("refresh");
  ASSERT_TRUE(blob.ok());
  auto altered = *blob;
  altered.back() = static_cast<char>(altered.back() ^ 0x20);
  EXPECT_EQ(protector.unprotect(altered), std::nullopt);
  EXPECT_EQ(protector.unprotect(blob->substr(0, blob->size() / 2)), std::nullopt);
  EXPECT_EQ(protector.unprotect(""), std::nullopt);

  // Another user's key: the same file name, other bytes.
  std::filesystem::remove(key_file);
  EXPECT_EQ(LinuxSecretProtector().unprotect(*blob), std::nullopt);
}

TEST_F(WithoutSecretService, NoPlaceForTheKeyFailsProtection) {
  testing::write_text(dir.path() / "config", "a file where the directory should be");
  LinuxSecretProtector protector;
  EXPECT_FALSE(protector.protect("x").ok());
  EXPECT_EQ(protector.unprotect("anything at all, long enough to be a sealed blob"), std::nullopt);
}

}  // namespace
}  // namespace quorlet::platform
