/*
 * Runs install_staged against real files in a temporary folder, with a callback in place of the
 * package manager. The fixture writes a package and a manifest signed with its own key, and
 * install() passes both on and records what the callback was given. One test follows a successful
 * install while the source file changes; the other spoils one input per round and expects a
 * refusal before the callback runs.
 */
#include "updates/staged_install.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/crypto.h"
#include "release_feed/manifest.h"
#include "release_feed/release_feed.h"
#include "support/temp_dir.h"

namespace quorlet::updates {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

const std::string k_package = "the bytes of a Debian package";
// Both texts have 29 bytes, so a size check cannot tell them apart and only the digest can.
const std::string k_swapped = "the bytes of another package!";  // the same size

// The digest is an array of bytes while hex_encode takes characters, hence the cast; the view
// covers the digest's full length and does not rely on a terminator.
std::string hex_sha256(std::string_view bytes) {
  const auto digest = crypto::sha256(bytes);
  return crypto::hex_encode(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// The user's cache as the updater leaves it, and a staging root of the test's own.
class StagedInstallTest : public ::testing::Test {
 protected:
  crypto::SigningKeyPair keys = crypto::signing_key_pair();
  testing::TempDir dir;
  // This path and the two below are built from dir when the fixture is constructed, so dir must
  // stay declared before them.
  fs::path package = dir.path() / "quorlet-2.0.0.deb";
  fs::path signed_manifest = dir.path() / ".signed-manifest.json";
  // SetUp does not create this folder; an install has to make it, unless a case puts something in
  // its place first.
  fs::path staging_root = dir.path() / "staging";
  // What the package manager was given: the path and its bytes when it ran.
  std::optional<fs::path> installed_path;
  std::string installed_bytes;
  // Starts as a function that does nothing because install() calls it unconditionally, and calling
  // an empty std::function throws.
  std::function<void()> while_installing = [] {};

  release_feed::Manifest manifest(const std::string& version = "2.0.0") const {
    return {version, std::string(release_feed::this_platform()), "quorlet-2.0.0.deb",
            k_package.size(), hex_sha256(k_package)};
  }

  // The key is a parameter so that a case can produce a well-formed manifest whose signature comes
  // from a key the setup does not trust.
  void write_signed(const release_feed::Manifest& signed_manifest_contents,
                    const std::string& secret_key) {
    write_text(signed_manifest,
               release_feed::signed_manifest_text(
                   {signed_manifest_contents,
                    release_feed::sign_manifest(signed_manifest_contents, secret_key)}));
  }

  // The refusal test also calls this at the start of each round to restore a valid package and
  // manifest.
  void SetUp() override {
    write_text(package, k_package);
    write_signed(manifest(), keys.secret_key);
  }

  Result<void> install() {
    // The installed version is 1.0.0, so the default manifest's 2.0.0 is newer, while 1.0.0 and
    // 0.9.0 are not.
    const StagedInstall setup{{crypto::base64_encode(keys.public_key)},
                              "1.0.0",
                              staging_root,
                              [this](const fs::path& copy) -> Result<void> {
                                // The hook must run before the copy is read: a copy that still
                                // shared its content with the user's file would then show the
                                // swapped bytes.
                                while_installing();
                                installed_path = copy;
                                installed_bytes = read_text(copy);
                                return success();
                              }};
    return install_staged(setup, package, signed_manifest);
  }
};

TEST_F(StagedInstallTest, InstallsACopyThatTheUserCannotChange) {
  // Another process of the user swaps its file at the worst moment: while the package manager
  // runs.
  while_installing = [&] { write_text(package, k_swapped); };
  auto installed = install();
  ASSERT_TRUE(installed.ok()) << installed.error().text;
  ASSERT_TRUE(installed_path);
  EXPECT_EQ(installed_bytes, k_package);
  EXPECT_EQ(installed_path->filename(), "quorlet-2.0.0.deb");
  // Two levels up is the staging root, so the copy lies in a folder of its own beneath it.
  EXPECT_EQ(installed_path->parent_path().parent_path(), staging_root);
  struct stat folder {};
  ASSERT_EQ(::stat(staging_root.c_str(), &folder), 0);
  // Octal 022 covers the write bits of group and others, and both must be off.
  EXPECT_EQ(folder.st_mode & 022, 0u);
  // The copy's folder is gone once installed.
  EXPECT_TRUE(fs::is_empty(staging_root));
}

TEST_F(StagedInstallTest, RefusesAnythingButTheSignedNewerPackageForThisMachine) {
  const auto stranger = crypto::signing_key_pair();
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  for (const auto& [name, arrange] : std::vector<Case>{
           {"a package swapped before the copy", [&] { write_text(package, k_swapped); }},
           {"a longer package", [&] { write_text(package, k_package + "!"); }},
           {"another key", [&] { write_signed(manifest(), stranger.secret_key); }},
           {"another platform",
            [&] {
              auto other = manifest();
              other.platform = "windows-x86_64";
              write_signed(other, keys.secret_key);
            }},
           {"the installed version", [&] { write_signed(manifest("1.0.0"), keys.secret_key); }},
           {"an older version", [&] { write_signed(manifest("0.9.0"), keys.secret_key); }},
           {"a package behind a link",
            [&] {
              fs::rename(package, dir.path() / "elsewhere.deb");
              fs::create_symlink(dir.path() / "elsewhere.deb", package);
            }},
           {"a manifest behind a link",
            [&] {
              fs::rename(signed_manifest, dir.path() / "elsewhere.json");
              fs::create_symlink(dir.path() / "elsewhere.json", signed_manifest);
            }},
           {"a FIFO for a package",
            [&] {
              fs::remove(package);
              // Opening a FIFO for reading normally blocks until a writer appears, so an install
              // that did not look at the file type first could hang here. A failed ASSERT in this
              // lambda leaves only the lambda, not the test.
              ASSERT_EQ(::mkfifo(package.c_str(), 0600), 0);
            }},
           {"a staging root others may write",
            [&] {
              fs::create_directory(staging_root);
              // Permissions are set in a second step because the umask would trim those of a newly
              // created folder.
              fs::permissions(staging_root, fs::perms::all);
            }},
           {"a staging root behind a link",
            [&] {
              fs::create_directory(dir.path() / "open");
              fs::create_directory_symlink(dir.path() / "open", staging_root);
            }},
       }) {
    SetUp();
    arrange();
    auto installed = install();
    ASSERT_FALSE(installed.ok()) << name;
    EXPECT_TRUE(installed.error().text.starts_with("Update refused: ")) << installed.error().text;
    // Only the callback sets this path, so an empty one shows that the package manager was not
    // reached.
    EXPECT_FALSE(installed_path) << name;
    std::error_code ignored;
    // Removal takes away a link itself and not its target, so the targets stay behind under names
    // that later rounds do not use.
    fs::remove_all(staging_root, ignored);
    fs::remove(package, ignored);
    fs::remove(signed_manifest, ignored);
  }
}

}  // namespace
}  // namespace quorlet::updates
