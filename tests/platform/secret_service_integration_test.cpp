// The Linux secret protection against a real Secret Service: each test process starts its own
// session bus and an unlocked gnome-keyring-daemon in a temporary home, and stops them after.

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/crypto.h"
#include "platform/fake/fake_autostart.h"
#include "platform/linux/linux_app_data_dir.h"
#include "platform/linux/linux_secret_protector.h"
#include "stores/stores.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

extern char** environ;

namespace quorlet::platform {
namespace {

using testing::TempDir;

// Starts a program with its standard input and output connected to the given descriptors
// (-1 keeps the test's own).
pid_t spawn(std::vector<std::string> args, int stdin_fd, int stdout_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copy, so of a pipe opened with O_CLOEXEC the program keeps
  // only the end placed on 0 or 1.
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  // The pointers refer to the strings in args, a by-value parameter that outlives the spawn call.
  // The list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH and returns an error number; a failure is reported to the caller as
  // -1.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Asks the bus daemon itself whether some process holds the Secret Service name. NameHasOwner does
// not start the service, so it can be polled while the keyring is still coming up. No bus, or no
// reply within 2000 ms, counts as not owned.
bool secret_service_owned() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned;
}

// Gives the whole test process a private desktop session. The bus comes first because the keyring
// finds it through the environment, and the tests begin only after the keyring has taken its name
// on that bus.
class SecretServiceSession : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    // Set before either daemon starts, since both inherit the environment of this process.
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      ::setenv(name, home_->path().c_str(), 1);
    }
    ::unsetenv("DISPLAY");

    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, -1, out[1]);
    ::close(out[1]);
    ASSERT_GT(bus_, 0) << "dbus-daemon did not start";
    std::string address;
    char c;
    // Reads the address byte by byte up to the newline. The test's own write end is closed by now,
    // so a daemon that exits early gives end of file and an empty address, not a read that blocks
    // forever.
    while (::read(out[0], &c, 1) == 1 && c != '\n')
      address.push_back(c);
    ::close(out[0]);
    ASSERT_FALSE(address.empty());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    int in[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                     in[0], -1);
    ::close(in[0]);
    ASSERT_GT(keyring_, 0) << "gnome-keyring-daemon did not start";
    // The password carries no newline: closing the write end marks where it stops. Close-on-exec
    // keeps the daemon from inheriting that end, which would hold its own input open.
    const std::string password = "test-password";
    ASSERT_EQ(::write(in[1], password.data(), password.size()),
              static_cast<ssize_t>(password.size()));
    ::close(in[1]);

    // Until the keyring owns its name, a call would start a second, locked keyring.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!secret_service_owned() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The loop also ends when the ten seconds are over, so the name is checked once more.
    ASSERT_TRUE(secret_service_owned()) << "the keyring never answered";
  }

  void TearDown() override {
    // The keyring stops before the bus it is connected to. Both are waited for before the home
    // directory is removed, so neither is still writing there.
    for (pid_t pid : {keyring_, bus_}) {
      if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    }
    home_.reset();
  }

 private:
  std::unique_ptr<TempDir> home_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
};

// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// object and calls SetUp and TearDown around the whole run.
const auto* const session = ::testing::AddGlobalTestEnvironment(new SecretServiceSession);

// The master key as the Secret Service holds it, looked up the way another client would.
std::optional<std::string> stored_master_key() {
  // Zeroing leaves the flags at SECRET_SCHEMA_NONE, so the schema name has to match as well, and
  // ends the attribute list after the one entry.
  SecretSchema schema{};
  schema.name = "app.quorlet.MasterKey";
  schema.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
  gchar* value =
      secret_password_lookup_sync(&schema, nullptr, nullptr, "purpose", "master-key", nullptr);
  // Null stands for a missing item and for a failed lookup alike, since no GError is requested.
  if (!value) return std::nullopt;
  std::string out = value;
  secret_password_free(value);
  return out;
}

TEST(SecretService, KeepsOneMasterKeyThereAndNoKeyFile) {
  testing::LogCapture log("warn");
  LinuxSecretProtector protector;
  auto blob = protector.protect("an access token");
  ASSERT_TRUE(blob.ok()) << blob.error().text;
  EXPECT_EQ(protector.unprotect(*blob), "an access token");
  EXPECT_EQ(blob->find("an access token"), std::string::npos);

  auto stored = stored_master_key();
  ASSERT_TRUE(stored.has_value());
  auto bytes = crypto::base64url_decode(*stored);
  ASSERT_TRUE(bytes.has_value());
  // The item holds the key as base64url text; decoded it is 32 bytes, or 256 bits.
  EXPECT_EQ(bytes->size(), 32u);
  EXPECT_FALSE(std::filesystem::exists(*master_key_file_path()));
  EXPECT_EQ(log.text().find("master key is kept in"), std::string::npos) << log.text();

  // A later start finds the same key.
  EXPECT_EQ(LinuxSecretProtector().unprotect(*blob), "an access token");
  // Equal to the first lookup, so the second protector did not replace the key.
  EXPECT_EQ(stored_master_key(), stored);
}

TEST(SecretService, BlobsOfAnotherKeyOrDamagedReadAsNone) {
  LinuxSecretProtector protector;
  auto blob = protector.protect("e-mail@example.com");
  ASSERT_TRUE(blob.ok()) << blob.error().text;
  EXPECT_EQ(protector.unprotect(blob->substr(0, blob->size() - 1)), std::nullopt);
  auto altered = *blob;
  // Flips the lowest bit of the middle character. The length stays the same, so this covers damage
  // that a length check would miss.
  altered[altered.size() / 2] = static_cast<char>(altered[altered.size() / 2] ^ 0x01);
  EXPECT_EQ(protector.unprotect(altered), std::nullopt);

  // A fresh keyring (another account) holds another key.
  SecretSchema schema{};
  schema.name = "app.quorlet.MasterKey";
  schema.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
  // True only when an item was removed, so this also shows that protect had stored a key.
  ASSERT_TRUE(
      secret_password_clear_sync(&schema, nullptr, nullptr, "purpose", "master-key", nullptr));
  LinuxSecretProtector other;
  EXPECT_EQ(other.unprotect(*blob), std::nullopt);
  auto own = other.protect("mine");
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(other.unprotect(*own), "mine");
}

// The whole home directory (data files, keyring files) after the stores handled each secret.
TEST(SecretService, StoresWriteNoSecretInTheClear) {
  const std::vector<std::string> secrets = {"access.jwt.77123", "refresh-55210", "ada@example.org",
                                            "sk-live-4411"};
  // Captures from the trace level up, and starts before the stores handle the first secret.
  testing::LogCapture log("trace");
  {
    // The inner block destroys these stores before the second set is built, so the values read
    // later come from what was saved.
    LinuxAppDataDir data_dir;
    LinuxSecretProtector protector;
    FakeAutostart autostart;
    stores::Stores stores(data_dir, protector, autostart);
    ASSERT_TRUE(stores.tokens.save_secret(stores::k_access_token, secrets[0]).ok());
    ASSERT_TRUE(stores.tokens.save_secret(stores::k_refresh_token, secrets[1]).ok());
    ASSERT_TRUE(stores.tokens.save_secret(stores::k_email, secrets[2]).ok());
    auto settings = stores.settings.load_settings();
    ASSERT_TRUE(settings.ok());
    settings->polish_config = {{"openai", {{"apiKey", secrets[3]}}}};
    ASSERT_TRUE(stores.settings.save_settings(*settings).ok());
  }
  // A later start reads everything back.
  LinuxAppDataDir data_dir;
  LinuxSecretProtector protector;
  FakeAutostart autostart;
  stores::Stores stores(data_dir, protector, autostart);
  EXPECT_EQ(stores.tokens.load_secret(stores::k_email), secrets[2]);
  EXPECT_EQ(stores.settings.load_settings()->polish_config["openai"]["apiKey"], secrets[3]);

  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  // HOME and the XDG directories all point at the same temporary directory, so one walk covers the
  // data, configuration and keyring files.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    // Directories and sockets have no content to search.
    if (!entry.is_regular_file()) continue;
    const auto content = testing::read_text(entry.path());
    for (const auto& secret : secrets) {
      EXPECT_EQ(content.find(secret), std::string::npos) << entry.path() << " holds " << secret;
    }
  }
  for (const auto& secret : secrets)
    EXPECT_EQ(log.text().find(secret), std::string::npos);
}

}  // namespace
}  // namespace quorlet::platform
