// The modes of the folders the token store creates, which keep them private on POSIX systems.

#include <gtest/gtest.h>

#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_secret_protector.h"
#include "stores/token_store.h"
#include "support/temp_dir.h"

namespace quorlet::stores {
namespace {

using testing::TempDir;

TEST(TokenStoreDirectories, TheFirstSaveOfAProfileLeavesEveryNewDirectoryPrivate) {
  testing::ScopedUmask usual(022);
  TempDir dir;
  platform::FakeAppDataDir data_dir(dir.path() / "share" / "Quorlet");
  platform::FakeSecretProtector protector;
  ASSERT_TRUE(TokenStore(data_dir, protector).save_secret(k_access_token, "jwt").ok());
  for (const auto& created : {dir.path() / "share", dir.path() / "share" / "Quorlet",
                              dir.path() / "share" / "Quorlet" / "auth"}) {
    EXPECT_EQ(std::filesystem::status(created).permissions(), std::filesystem::perms::owner_all)
        << created;
  }
}

}  // namespace
}  // namespace quorlet::stores
