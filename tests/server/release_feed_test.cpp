/*
 * Drives ReleaseFeedFiles on a temporary directory made for each test: a key pair is made, a
 * package file is published under a version and platform, and names are then requested as a client
 * would. The key has to come first, since publishing is refused without one. Answers are read
 * through the descriptor they hold open, and the feed is parsed again, so that the signed size and
 * digest are compared with the bytes really served.
 */
#include "server/release_feed.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/crypto.h"
#include "support/temp_dir.h"

namespace quorlet::server {
namespace {

using testing::TempDir;

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The bytes a served answer sends: its file's, read from the descriptor it holds open.
std::string sent(const ReleaseFeedFiles::Answer& answer) {
  if (!answer.file) return "(no file)";
  std::string bytes(answer.file->size(), '\0');
  // Reads at offset 0 whatever the descriptor's position, so an answer can be read more than once.
  const auto got = ::pread(answer.file->descriptor(), bytes.data(), bytes.size(), 0);
  return got == static_cast<ssize_t>(bytes.size()) ? bytes : "(short read)";
}

class ReleaseFeedTest : public ::testing::Test {
 protected:
  TempDir dir;
  ReleaseFeedFiles files{dir.path() / "data"};
  std::filesystem::path package = dir.path() / "build.deb";

  void SetUp() override { write_text(package, "package 1"); }
};

TEST_F(ReleaseFeedTest, MakesTheKeyPairOnceWithAPrivateSecret) {
  auto key = files.make_key();
  ASSERT_TRUE(key.ok()) << key.error().text;
  EXPECT_EQ(crypto::base64_decode(*key)->size(), 32u);
  struct stat info {};
  ASSERT_EQ(::stat(files.secret_key_file().c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds; 0600 leaves reading and writing to
  // the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A second call must return the key that exists: a new pair would no longer match packages
  // signed before.
  EXPECT_EQ(*files.make_key(), *key);
}

TEST_F(ReleaseFeedTest, PublishesASignedPackageThatTheFeedServes) {
  const auto key = crypto::base64_decode(*files.make_key());
  auto feed = files.publish(package, "1.2.0", "Fixes", "linux-x86_64", "2026-03-01T12:00:00Z");
  ASSERT_TRUE(feed.ok()) << feed.error().text;

  const auto served = files.answer("latest.json");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.content_type, "application/json");
  auto parsed = release_feed::parse_release_feed(sent(served));
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  EXPECT_EQ(parsed->version, "1.2.0");
  EXPECT_EQ(parsed->notes, "Fixes");
  EXPECT_EQ(parsed->date, "2026-03-01T12:00:00Z");
  const auto& entry = parsed->platforms.at("linux-x86_64");
  // The url is a bare file name, which answer() takes unchanged below.
  EXPECT_EQ(entry.url, "quorlet-1.2.0-linux-x86_64.deb");
  EXPECT_EQ(feed->platforms.at("linux-x86_64").url, entry.url);

  // Sent from the open file, not from a copy in memory.
  const auto download = files.answer(entry.url);
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.content_type, "application/vnd.debian.binary-package");
  EXPECT_TRUE(download.body.empty());
  const auto bytes = sent(download);
  EXPECT_EQ(bytes, "package 1");
  const auto digest = crypto::sha256(bytes);
  // Rebuilt from the downloaded bytes, 9 for "package 1", so a manifest describing another file
  // would not compare equal.
  EXPECT_EQ(
      entry.manifest,
      (release_feed::Manifest{"1.2.0", "linux-x86_64", entry.url, bytes.size(),
                              crypto::hex_encode(std::string_view(
                                  reinterpret_cast<const char*>(digest.data()), digest.size()))}));
  EXPECT_TRUE(release_feed::is_signed_by_any(entry.manifest,
                                             *crypto::base64_decode(entry.signature), {*key}));
}

TEST_F(ReleaseFeedTest, TheSameVersionKeepsItsOtherPlatformsAndANewOneStartsAfresh) {
  ASSERT_TRUE(files.make_key().ok());
  ASSERT_TRUE(files.publish(package, "1.2.0", "", "linux-x86_64", "d1").ok());
  ASSERT_TRUE(files.publish(package, "1.2.0", "", "linux-aarch64", "d2").ok());
  EXPECT_EQ(release_feed::parse_release_feed(sent(files.answer("latest.json")))->platforms.size(),
            2u);
  // A new version drops the entries of the old one: linux-aarch64 has no 1.3.0 package yet, so one
  // platform remains.
  ASSERT_TRUE(files.publish(package, "1.3.0", "", "linux-x86_64", "d3").ok());
  EXPECT_EQ(release_feed::parse_release_feed(sent(files.answer("latest.json")))->platforms.size(),
            1u);
}

TEST_F(ReleaseFeedTest, RefusesWhatItCannotSignOrServe) {
  EXPECT_FALSE(files.publish(package, "1.2.0", "", "linux-x86_64", "d").ok());  // no key yet
  ASSERT_TRUE(files.make_key().ok());
  // Two numbers are not enough for a version; the same call with "1.2.0" succeeds further down.
  EXPECT_FALSE(files.publish(package, "1.2", "", "linux-x86_64", "d").ok());
  EXPECT_FALSE(files.publish(dir.path() / "missing.deb", "1.2.0", "", "linux-x86_64", "d").ok());
  EXPECT_FALSE(files.publish(package, "1.2.0", "", "../up", "d").ok());
  write_text(dir.path() / "data" / "release_key.pub", "public");
  ASSERT_TRUE(files.publish(package, "1.2.0", "", "linux-x86_64", "d").ok());
  // Opening a FIFO for reading would wait for a writer.
  ASSERT_EQ(::mkfifo((files.releases_dir() / "pipe.deb").c_str(), 0644), 0);
  // On Linux a directory can be opened for reading without an error, so a name ending in .deb that
  // opens is not yet a package to serve.
  std::filesystem::create_directory(files.releases_dir() / "folder.deb");
  for (const char* name : {"../release_key", "..", ".hidden", "latest.json.tmp", "nothing.deb", "",
                           "pipe.deb", "folder.deb"}) {
    EXPECT_EQ(files.answer(name).status, 404) << name;
  }
}

}  // namespace
}  // namespace quorlet::server
