/*
 * Checks where the master key lives and that secrets protected with it can be read back. One
 * fixture makes the session bus unreachable, so the key goes to a file; the other puts a scripted
 * vault in place of the Secret Service. Both point XDG_CONFIG_HOME into a temporary directory. A
 * new LinuxSecretProtector stands for a later start of the program, so what it can read depends on
 * what was kept: the key file, the vault's key and the remembered choice between them.
 */
#include "platform/linux/linux_secret_protector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "core/crypto.h"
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
  // The mask leaves only the permission bits: the owner may read and write, and nobody else has
  // access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);

  const auto text = log.text();
  const auto warning = text.find("master key is kept in");
  ASSERT_NE(warning, std::string::npos) << text;
  // Searching on from just behind the first match shows that the second protect() did not warn
  // again.
  EXPECT_EQ(text.find("master key is kept in", warning + 1), std::string::npos) << text;

  // A later start (a new instance) reads the same key back.
  EXPECT_EQ(LinuxSecretProtector().unprotect(*second), "token two");
}

TEST_F(WithoutSecretService, MalformedKeyFileIsReplaced) {
  std::filesystem::create_directories(key_file.parent_path());
  // Five bytes cannot be a key of 32, so a new key has to take their place.
  testing::write_text(key_file, "short");
  LinuxSecretProtector protector;
  auto blob = protector.protect("x");
  ASSERT_TRUE(blob.ok());
  EXPECT_EQ(std::filesystem::file_size(key_file), 32u);
  // A new instance can open the blob only if the replacement key was really written to the file
  // and not just held in memory.
  EXPECT_EQ(LinuxSecretProtector().unprotect(*blob), "x");
}

TEST_F(WithoutSecretService, OtherKeysDamagedAndTruncatedBlobsReadAsNone) {
  LinuxSecretProtector protector;
  auto blob = protector.protect("refresh");
  ASSERT_TRUE(blob.ok());
  auto altered = *blob;
  // Flipping a single bit guarantees a byte that differs from the old one, whatever it was. The
  // change has to be noticed, and must not yield altered text.
  altered.back() = static_cast<char>(altered.back() ^ 0x20);
  EXPECT_EQ(protector.unprotect(altered), std::nullopt);
  EXPECT_EQ(protector.unprotect(blob->substr(0, blob->size() / 2)), std::nullopt);
  EXPECT_EQ(protector.unprotect(""), std::nullopt);

  // Another user's key: the same file name, other bytes.
  std::filesystem::remove(key_file);
  // Asks a new instance, since the first one may still hold the old key in memory.
  EXPECT_EQ(LinuxSecretProtector().unprotect(*blob), std::nullopt);
}

TEST_F(WithoutSecretService, NoPlaceForTheKeyFailsProtection) {
  // A plain file at "config" leaves no directory for the key. protect() must then fail, because a
  // blob made with a key that was not kept could never be opened later; unprotect() answers none.
  testing::write_text(dir.path() / "config", "a file where the directory should be");
  LinuxSecretProtector protector;
  EXPECT_FALSE(protector.protect("x").ok());
  EXPECT_EQ(protector.unprotect("anything at all, long enough to be a sealed blob"), std::nullopt);
}

// A Secret Service whose answers the test decides.
class ScriptedVault final : public MasterKeyVault {
 public:
  // Shared between the test and the vault. The protector owns the vault, so this is how a test
  // changes the answers or looks at the stored key afterwards.
  struct Script {
    Reply::Status status = Reply::Status::ok;
    // None together with the status ok means that the service answers but holds no key.
    std::optional<std::string> stored;
    // Counts the failed lookups too, so zero means the service was not asked at all.
    int lookups = 0;
  };

  explicit ScriptedVault(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  Reply lookup() override {
    ++script_->lookups;
    if (script_->status != Reply::Status::ok) return {script_->status, std::nullopt, "scripted"};
    return {Reply::Status::ok, script_->stored, ""};
  }
  // A scripted failure leaves the stored key as it was.
  Reply store(const std::string& secret) override {
    if (script_->status != Reply::Status::ok) return {script_->status, std::nullopt, "scripted"};
    script_->stored = secret;
    return {};
  }

 private:
  std::shared_ptr<Script> script_;
};

class MasterKeyPlace : public ::testing::Test {
 protected:
  using Status = MasterKeyVault::Reply::Status;

  // Each call makes a new instance over the same script, like a restart with the same Secret
  // Service behind it.
  LinuxSecretProtector protector() {
    return LinuxSecretProtector(std::make_unique<ScriptedVault>(script));
  }
  // The choice that was written to disk, or none if there is no such file yet. The path can be
  // dereferenced because the fixture sets XDG_CONFIG_HOME.
  std::optional<std::string> remembered() {
    if (!std::filesystem::exists(*master_key_choice_path())) return std::nullopt;
    return testing::read_text(*master_key_choice_path());
  }

  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  std::filesystem::path key_file = dir.path() / "config" / "Quorlet" / "master.key";
  std::shared_ptr<ScriptedVault::Script> script = std::make_shared<ScriptedVault::Script>();
};

TEST_F(MasterKeyPlace, ASystemWithoutSecretServiceKeepsTheKeyFileForGood) {
  // The status no_service settles the choice on the key file, while the status failed, in the next
  // test, settles nothing.
  script->status = Status::no_service;
  auto blob = protector().protect("token");
  ASSERT_TRUE(blob.ok()) << blob.error().text;
  EXPECT_TRUE(std::filesystem::exists(key_file));
  EXPECT_EQ(remembered(), "file");

  // A Secret Service installed later is not asked: what the file key protected stays readable.
  script->status = Status::ok;
  // A well-formed key, but not the one in the file: if it were used, the blob could not be opened.
  script->stored = crypto::base64url_encode(std::string(32, 'k'));
  // The first start may have asked the service, so the count begins anew here.
  script->lookups = 0;
  EXPECT_EQ(protector().unprotect(*blob), "token");
  EXPECT_EQ(script->lookups, 0);
}

TEST_F(MasterKeyPlace, AFailureNowWritesNothingAndTheNextCallAsksAgain) {
  LogCapture log("warn");
  script->status = Status::failed;
  // One instance is kept for the whole test, to show that it does not hold on to the failure.
  auto keys = protector();
  auto failed = keys.protect("token");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "the Secret Service failed: scripted");
  EXPECT_NE(log.text().find("the master key is not available"), std::string::npos);
  EXPECT_EQ(keys.unprotect("anything at all, long enough to be a sealed blob"), std::nullopt);
  // Falling back to a file here would tie the secrets to it because of a passing fault. Neither a
  // key nor a choice may be written.
  EXPECT_FALSE(std::filesystem::exists(key_file));
  EXPECT_EQ(remembered(), std::nullopt);

  script->status = Status::ok;
  auto blob = keys.protect("token");
  ASSERT_TRUE(blob.ok()) << blob.error().text;
  // The service now answers without a key, so a new one was made and stored there, and only then
  // is the choice remembered.
  EXPECT_TRUE(script->stored.has_value());
  EXPECT_EQ(remembered(), "secret-service");
  EXPECT_FALSE(std::filesystem::exists(key_file));
}

TEST_F(MasterKeyPlace, AChosenSecretServiceThatIsGoneNowIsNeverReplaced) {
  // The script starts with the status ok and no stored key, so this first call settles on the
  // Secret Service.
  auto blob = protector().protect("token");
  ASSERT_TRUE(blob.ok());
  ASSERT_EQ(remembered(), "secret-service");

  script->status = Status::no_service;  // the keyring daemon crashed, say
  auto later = protector();
  EXPECT_EQ(later.unprotect(*blob), std::nullopt);
  // A new key in a file would leave secrets under two different keys, so protecting fails until
  // the service is back.
  EXPECT_FALSE(later.protect("another").ok());
  EXPECT_FALSE(std::filesystem::exists(key_file));

  script->status = Status::ok;
  // The same instance recovers by itself once the service answers again; no restart is needed.
  EXPECT_EQ(later.unprotect(*blob), "token");
}

TEST_F(MasterKeyPlace, AKeyFileOfAnEarlierVersionStaysWhenTheServiceHoldsNoKey) {
  script->status = Status::no_service;
  auto blob = protector().protect("token");
  ASSERT_TRUE(blob.ok());
  // Only the choice is removed. The key file stays and is all that tells where the key lives.
  std::filesystem::remove(*master_key_choice_path());  // written before the choice was kept

  script->status = Status::ok;
  // The service is there now but empty, so the key in the file is used. It is not copied into the
  // service, and the choice of the file is written down again.
  EXPECT_EQ(protector().unprotect(*blob), "token");
  EXPECT_EQ(script->stored, std::nullopt);
  EXPECT_EQ(remembered(), "file");
}

}  // namespace
}  // namespace quorlet::platform
