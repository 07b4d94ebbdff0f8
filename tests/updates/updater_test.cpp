#include "updates/updater.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/dispatcher.h"
#include "core/crypto.h"
#include "platform/fake/fake_package_installer.h"
#include "platform/fake/fake_shell.h"
#include "support/fake_http.h"
#include "support/temp_dir.h"
#include "release_feed/release_feed.h"
#include "updates/update_commands.h"

namespace quorlet::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

using namespace release_feed;

constexpr const char* k_feed = "https://releases.example.org/quorlet/latest.json";
constexpr const char* k_mirror = "https://mirror.example.net/latest.json";
const std::string k_package = "the bytes of a Debian package";
// A platform the feeds also serve, which is never the one the tests run on.
const std::string k_other_platform =
    this_platform() == "windows-x86_64" ? "linux-x86_64" : "windows-x86_64";

class UpdaterTest : public ::testing::Test {
 protected:
  crypto::SigningKeyPair keys = crypto::signing_key_pair();
  testing::FakeHttp http;
  platform::FakePackageInstaller installer;
  testing::TempDir downloads;

  Updater updater(std::vector<std::string> feeds = {k_feed}, std::string key = {}) {
    return Updater({std::move(feeds), key.empty() ? crypto::base64_encode(keys.public_key) : key},
                   "1.0.0", http, installer, downloads.path());
  }

  std::string feed(const std::string& version, const std::string& package = k_package,
                   std::string url = "quorlet-next.deb") {
    ReleaseFeed release{version, "  Faster start  ", "2026-03-01T12:00:00Z", {}};
    release.platforms[std::string(this_platform())] = {
        std::move(url), crypto::base64_encode(crypto::sign_detached(keys.secret_key, package))};
    release.platforms[k_other_platform] = {"other.pkg", "c2ln"};
    return release_feed_to_json(release).dump();
  }

  bool downloads_left() const { return !fs::is_empty(downloads.path()); }
};

TEST_F(UpdaterTest, OffersOnlyANewerVersionForThisPlatform) {
  struct Case {
    std::string feed;
    std::optional<std::string> offered;
  };
  const auto other_platform_only = R"({"version":"9.0.0","platforms":{")" + k_other_platform +
                                   R"(":{"url":"other.pkg","signature":"c2ln"}}})";
  for (const auto& [body, offered] : std::vector<Case>{
           {feed("1.0.1"), "1.0.1"},
           {feed("2.0.0-beta.1"), "2.0.0-beta.1"},
           {feed("1.0.0"), std::nullopt},
           {feed("1.0.0+rebuilt"), std::nullopt},
           {feed("0.9.0"), std::nullopt},
           {feed("1.0.0-rc.1"), std::nullopt},
           {other_platform_only, std::nullopt},
       }) {
    http.answer(200, body);
    auto update = updater().check();
    ASSERT_TRUE(update.ok()) << update.error().text;
    EXPECT_EQ(update->has_value(), offered.has_value()) << body;
    if (*update && offered) {
      EXPECT_EQ((*update)->version, *offered);
      EXPECT_EQ(update_to_json(**update),
                (ordered_json{{"version", *offered}, {"body", "  Faster start  "}}));
      EXPECT_EQ((*update)->package_url, "https://releases.example.org/quorlet/quorlet-next.deb");
    }
  }
  EXPECT_EQ(http.requests().at(0).url, k_feed);
  EXPECT_EQ(http.requests().at(0).method, HttpMethod::Get);
  // The one limit of the whole check, less what has passed before this request.
  EXPECT_LE(*http.requests().at(0).timeout, k_check_time_limit);
  EXPECT_GT(*http.requests().at(0).timeout, k_check_time_limit - std::chrono::seconds(5));
}

TEST_F(UpdaterTest, NoFeedMeansNoUpdateWithoutAsking) {
  auto update = updater({}, "not even a key").check();
  ASSERT_TRUE(update.ok());
  EXPECT_FALSE(update->has_value());
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(UpdaterTest, TriesTheSecondFeedWhenTheFirstFails) {
  for (auto fail_first : std::vector<std::function<void()>>{
           [&] { http.fail_transport("Could not resolve host"); },
           [&] { http.answer(503, "busy"); },
           [&] { http.answer(200, "<html>captive portal</html>"); },
       }) {
    const auto asked_before = http.requests().size();
    fail_first();
    http.answer(200, feed("1.2.0"));
    auto update = updater({k_feed, k_mirror}).check();
    ASSERT_TRUE(update.ok()) << update.error().text;
    ASSERT_TRUE(update->has_value());
    EXPECT_EQ((*update)->package_url, "https://mirror.example.net/quorlet-next.deb");
    ASSERT_EQ(http.requests().size(), asked_before + 2);
    EXPECT_EQ(http.requests().back().url, k_mirror);
  }
}

TEST_F(UpdaterTest, FailsWhenNoFeedAnswers) {
  http.answer(404, "");
  http.fail_transport("Connection refused");
  auto update = updater({k_feed, k_mirror}).check();
  ASSERT_FALSE(update.ok());
  EXPECT_EQ(update.error().text, "Could not check for updates: Connection refused.");
}

TEST_F(UpdaterTest, RefusesPlainHttpFeedsAndPackagesAwayFromThisMachine) {
  auto feed_refused = updater({"http://releases.example.org/latest.json"}).check();
  ASSERT_FALSE(feed_refused.ok());
  EXPECT_TRUE(http.requests().empty());

  http.answer(200, feed("1.1.0", k_package, "http://cdn.example.org/q.deb"));
  auto package_refused = updater().check();
  ASSERT_FALSE(package_refused.ok());
  EXPECT_NE(package_refused.error().text.find("outside https"), std::string::npos);

  http.answer(200, feed("1.1.0", k_package, "http://127.0.0.1:8787/releases/q.deb"));
  auto loopback = updater({"http://127.0.0.1:8787/releases/latest.json"}).check();
  ASSERT_TRUE(loopback.ok()) << loopback.error().text;
  EXPECT_TRUE(loopback->has_value());
}

TEST_F(UpdaterTest, AnInvalidBuiltInKeyIsReportedNotIgnored) {
  auto update = updater({k_feed}, "c2hvcnQ=").check();
  ASSERT_FALSE(update.ok());
  EXPECT_NE(update.error().text.find("key"), std::string::npos);
}

TEST_F(UpdaterTest, InstallsAVerifiedPackageAndReportsItsProgress) {
  auto installing = updater();
  http.answer(200, feed("1.1.0"));
  auto update = installing.check();
  ASSERT_TRUE(update.ok() && update->has_value());

  http.answer(200, k_package);
  std::vector<std::string> steps;
  auto installed = installing.download_and_install(**update, [&](const UpdateProgress& step) {
    steps.push_back(update_progress_to_json(step).dump());
  });
  ASSERT_TRUE(installed.ok()) << installed.error().text;
  EXPECT_EQ(installer.installed, std::vector<std::string>{k_package});
  EXPECT_EQ(http.requests().back().url, "https://releases.example.org/quorlet/quorlet-next.deb");
  ASSERT_EQ(steps.size(), 1u + (k_package.size() + 3) / 4 + 1);
  EXPECT_EQ(steps.front(), R"({"event":"Started","data":{"contentLength":29}})");
  EXPECT_EQ(steps[1], R"({"event":"Progress","data":{"chunkLength":4}})");
  EXPECT_EQ(steps[steps.size() - 2], R"({"event":"Progress","data":{"chunkLength":1}})");
  EXPECT_EQ(steps.back(), R"({"event":"Finished"})");
  EXPECT_FALSE(downloads_left());
}

TEST_F(UpdaterTest, APackageThatDoesNotMatchItsSignatureIsDeletedAndNeverInstalled) {
  auto installing = updater();
  http.answer(200, feed("1.1.0"));
  auto update = installing.check();
  ASSERT_TRUE(update.ok() && update->has_value());

  http.answer(200, k_package + " with something added");
  std::vector<std::string> steps;
  auto installed = installing.download_and_install(**update, [&](const UpdateProgress& step) {
    steps.push_back(update_progress_to_json(step).dump());
  });
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().text.find("does not match its signature"), std::string::npos);
  EXPECT_TRUE(installer.installed.empty());
  EXPECT_FALSE(downloads_left());
  EXPECT_NE(steps.back(), R"({"event":"Finished"})");
}

TEST_F(UpdaterTest, DownloadAndInstallerFailuresAreTexts) {
  auto installing = updater();
  http.answer(200, feed("1.1.0"));
  auto update = installing.check();
  ASSERT_TRUE(update.ok() && update->has_value());
  const auto ignore = [](const UpdateProgress&) {};

  http.answer(404, "gone");
  auto missing = installing.download_and_install(**update, ignore);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "Update download failed: the download answered with status 404.");

  http.fail_transport("Operation timed out");
  auto timed_out = installing.download_and_install(**update, ignore);
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error().text, "Update download failed: Operation timed out.");

  installer.failure = "Update install failed: permission to install was not given.";
  http.answer(200, k_package);
  auto refused = installing.download_and_install(**update, ignore);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, *installer.failure);
  EXPECT_FALSE(downloads_left());
}

TEST_F(UpdaterTest, CommandsCheckInstallAndSendProgressToTheWindows) {
  auto installing = updater();
  platform::FakeShell shell;
  commands::Dispatcher dispatcher;
  register_update_commands(dispatcher, installing, shell);

  http.answer(200, feed("1.0.0"));
  auto none = dispatcher.invoke("cmd_update_check", {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->is_null());

  http.answer(200, feed("1.0.0"));
  auto nothing_to_install = dispatcher.invoke("cmd_update_install", {});
  ASSERT_FALSE(nothing_to_install.ok());
  EXPECT_EQ(nothing_to_install.error().text, "No update is available.");

  http.answer(200, feed("1.3.0"));
  auto offered = dispatcher.invoke("cmd_update_check", {});
  ASSERT_TRUE(offered.ok());
  EXPECT_EQ(offered->dump(), R"({"version":"1.3.0","body":"  Faster start  "})");

  http.sink_piece_size = 1000;
  http.answer(200, feed("1.3.0"));
  http.answer(200, k_package);
  auto installed = dispatcher.invoke("cmd_update_install", {});
  ASSERT_TRUE(installed.ok()) << installed.error().text;
  EXPECT_TRUE(installed->is_null());
  EXPECT_EQ(shell.calls(),
            (std::vector<std::string>{
                R"(emit_all update-progress {"event":"Started","data":{"contentLength":29}})",
                R"(emit_all update-progress {"event":"Progress","data":{"chunkLength":29}})",
                R"(emit_all update-progress {"event":"Finished"})"}));
}

}  // namespace
}  // namespace quorlet::updates
