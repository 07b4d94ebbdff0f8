/*
 * Drives the updater from feed to installed package with a fake HTTP client, a fake installer and
 * a temporary download folder. Tests queue answers in the order the updater will ask for them: one
 * per feed tried by check(), then one for the package fetched by download_and_install(). The
 * fixture signs its feeds with a fresh key pair, so a test can change the version, manifest,
 * address or key by itself and see which step refuses it. The last test runs the same path through
 * the dispatcher's commands and looks at the events sent to the shell.
 */
#include "updates/updater.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/dispatcher.h"
#include "core/crypto.h"
#include "platform/fake/fake_package_installer.h"
#include "platform/fake/fake_shell.h"
#include "release_feed/manifest.h"
#include "release_feed/release_feed.h"
#include "support/fake_http.h"
#include "support/temp_dir.h"
#include "updates/update_commands.h"

namespace quorlet::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

using namespace release_feed;

// This feed lies in a folder and the mirror at its host's root, so a resolved package address
// shows which of the two it was resolved against.
constexpr const char* k_feed = "https://releases.example.org/quorlet/latest.json";
constexpr const char* k_mirror = "https://mirror.example.net/latest.json";
// These are 29 bytes, a number the progress tests rely on.
const std::string k_package = "the bytes of a Debian package";
// A platform the feeds also serve, which is never the one the tests run on.
const std::string k_other_platform =
    this_platform() == "windows-x86_64" ? "linux-x86_64" : "windows-x86_64";

std::string hex_sha256(std::string_view bytes) {
  const auto digest = crypto::sha256(bytes);
  return crypto::hex_encode(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// The manifest a publisher signs for `package` as `version` of this platform.
Manifest manifest_of(const std::string& version, const std::string& package,
                     const std::string& file = "quorlet-next.deb") {
  // Size and digest come from the bytes passed in, so the manifest fits a download only if exactly
  // these bytes are served.
  return {version, std::string(this_platform()), file, package.size(), hex_sha256(package)};
}

class UpdaterTest : public ::testing::Test {
 protected:
  crypto::SigningKeyPair keys = crypto::signing_key_pair();
  testing::FakeHttp http;
  platform::FakePackageInstaller installer;
  testing::TempDir downloads;

  Updater updater(std::vector<std::string> feeds = {k_feed},
                  std::vector<std::string> public_keys = {}) {
    // A default argument cannot refer to the fixture's keys, so an empty list means "use them". A
    // test therefore cannot ask for an updater without keys through this helper.
    if (public_keys.empty()) public_keys = {crypto::base64_encode(keys.public_key)};
    return Updater({std::move(feeds), std::move(public_keys)}, "1.0.0", http, installer,
                   downloads.path());
  }

  // A feed offering `manifest` at `url`, signed with `secret_key` (the fixture's by default).
  std::string signed_feed(const std::string& version, const Manifest& manifest,
                          std::string url = "quorlet-next.deb", std::string secret_key = {}) {
    // As with the public keys, an empty string selects the fixture's own key.
    if (secret_key.empty()) secret_key = keys.secret_key;
    // The spaces around the notes are deliberate: later checks expect them back unchanged, which
    // shows that nothing trims them.
    ReleaseFeed release{version, "  Faster start  ", "2026-03-01T12:00:00Z", {}};
    release.platforms[std::string(this_platform())] = {
        std::move(url), manifest, crypto::base64_encode(sign_manifest(manifest, secret_key))};
    // This signature was not made by sign_manifest, yet checks of such feeds succeed, so only the
    // entry for the running platform has to verify.
    release.platforms[k_other_platform] = {"other.pkg", other_manifest(version), "c2ln"};
    return release_feed_to_json(release).dump();
  }

  std::string feed(const std::string& version, const std::string& package = k_package,
                   const std::string& url = "quorlet-next.deb") {
    // The manifest must name the same file as the address, so the name is taken from after the
    // last slash. Without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the
    // whole string.
    return signed_feed(version, manifest_of(version, package, url.substr(url.rfind('/') + 1)), url);
  }

  static Manifest other_manifest(const std::string& version) {
    // The digest only has the right shape, 64 hex digits, and belongs to no real package.
    return {version, k_other_platform, "other.pkg", 3, std::string(64, 'a')};
  }

  bool downloads_left() const { return !fs::is_empty(downloads.path()); }
};

TEST_F(UpdaterTest, OffersOnlyANewerVersionForThisPlatform) {
  struct Case {
    std::string feed;
    std::optional<std::string> offered;
  };
  ReleaseFeed other_release{"9.0.0", "", "", {}};
  other_release.platforms[k_other_platform] = {"other.pkg", other_manifest("9.0.0"), "c2ln"};
  const auto other_platform_only = release_feed_to_json(other_release).dump();
  // The installed version is 1.0.0. A pre-release of a higher version counts as newer, but
  // 1.0.0-rc.1 comes before 1.0.0, and build metadata such as +rebuilt does not affect the order.
  // A feed without an entry for this platform gives no update rather than an error.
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
  // The lower bound leaves five seconds for what ran before the request, so a slow machine does
  // not fail the test.
  EXPECT_GT(*http.requests().at(0).timeout, k_check_time_limit - std::chrono::seconds(5));
}

TEST_F(UpdaterTest, NoFeedMeansNoUpdateWithoutAsking) {
  // The key is invalid on purpose: with no feed to ask, the check succeeds without complaining
  // about it, unlike the test of an invalid built-in key, where a feed is set.
  auto update = updater({}, {"not even a key"}).check();
  ASSERT_TRUE(update.ok());
  EXPECT_FALSE(update->has_value());
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(UpdaterTest, TriesTheSecondFeedWhenTheFirstFails) {
  // The three ways to fail are no connection, an error status, and a success status whose body is
  // no feed; each must lead on to the mirror.
  for (auto fail_first : std::vector<std::function<void()>>{
           [&] { http.fail_transport("Could not resolve host"); },
           [&] { http.answer(503, "busy"); },
           [&] { http.answer(200, "<html>captive portal</html>"); },
       }) {
    // The fake keeps its requests across rounds, so each round counts from here.
    const auto asked_before = http.requests().size();
    fail_first();
    http.answer(200, feed("1.2.0"));
    auto update = updater({k_feed, k_mirror}).check();
    ASSERT_TRUE(update.ok()) << update.error().text;
    ASSERT_TRUE(update->has_value());
    // The address is resolved against the feed that answered; against the first feed it would
    // contain /quorlet/.
    EXPECT_EQ((*update)->package_url, "https://mirror.example.net/quorlet-next.deb");
    ASSERT_EQ(http.requests().size(), asked_before + 2);
    EXPECT_EQ(http.requests().back().url, k_mirror);
  }
}

TEST_F(UpdaterTest, FailsWhenNoFeedAnswers) {
  // The two feeds fail differently so that the message shows which failure is reported: that of
  // the last feed tried, with a full stop added.
  http.answer(404, "");
  http.fail_transport("Connection refused");
  auto update = updater({k_feed, k_mirror}).check();
  ASSERT_FALSE(update.ok());
  EXPECT_EQ(update.error().text, "Could not check for updates: Connection refused.");
}

TEST_F(UpdaterTest, RefusesFeedsTooLargeOrTooDeepToBeOne) {
  // The notes alone are as long as the limit, so the text around them pushes the feed over it.
  const std::string too_large = R"({"version":"2.0.0","platforms":{},"notes":")" +
                                std::string(release_feed::k_max_feed_bytes, 'x') + R"("})";
  // Well formed, and within the size: only its depth is wrong.
  const std::size_t depth = release_feed::k_max_feed_bytes / 4;
  const std::string too_deep = R"({"version":"2.0.0","platforms":{},"notes":)" +
                               std::string(depth, '[') + std::string(depth, ']') + "}";
  for (const bool announced : {true, false}) {
    // Both settings must give the same refusals, so the limit cannot depend on an announced length
    // alone.
    http.announce_length = announced;
    http.sink_piece_size = 4096;
    http.answer(200, too_large);
    http.answer(200, too_deep);
    // The expected texts follow the order in which the two answers were queued.
    for (const char* expected : {"too large", "not a JSON object"}) {
      auto update = updater().check();
      ASSERT_FALSE(update.ok());
      EXPECT_NE(update.error().text.find(expected), std::string::npos) << update.error().text;
    }
  }
}

TEST_F(UpdaterTest, RefusesPlainHttpFeedsAndPackagesAwayFromThisMachine) {
  auto feed_refused = updater({"http://releases.example.org/latest.json"}).check();
  ASSERT_FALSE(feed_refused.ok());
  // The address is refused before anything is sent.
  EXPECT_TRUE(http.requests().empty());

  // The feed's own address is fine here; the absolute package address inside it is what gets
  // refused, already by the check and not only at download.
  http.answer(200, feed("1.1.0", k_package, "http://cdn.example.org/q.deb"));
  auto package_refused = updater().check();
  ASSERT_FALSE(package_refused.ok());
  EXPECT_NE(package_refused.error().text.find("outside https"), std::string::npos);

  // Plain http passes when both the feed and the package are on the loopback address.
  http.answer(200, feed("1.1.0", k_package, "http://127.0.0.1:8787/releases/q.deb"));
  auto loopback = updater({"http://127.0.0.1:8787/releases/latest.json"}).check();
  ASSERT_TRUE(loopback.ok()) << loopback.error().text;
  EXPECT_TRUE(loopback->has_value());
}

TEST_F(UpdaterTest, AnInvalidBuiltInKeyIsReportedNotIgnored) {
  // The first key is valid and would be enough to verify a release, but one bad key in the list
  // still fails the whole check.
  auto update = updater({k_feed}, {crypto::base64_encode(keys.public_key), "c2hvcnQ="}).check();
  ASSERT_FALSE(update.ok());
  EXPECT_NE(update.error().text.find("key"), std::string::npos);
}

TEST_F(UpdaterTest, InstallsAVerifiedPackageAndReportsItsProgress) {
  auto installing = updater();
  http.answer(200, feed("1.1.0"));
  auto update = installing.check();
  ASSERT_TRUE(update.ok() && update->has_value());

  // Queued after the check has used up the feed's answer, so the download receives the package.
  http.answer(200, k_package);
  std::vector<std::string> steps;
  auto installed = installing.download_and_install(**update, [&](const UpdateProgress& step) {
    steps.push_back(update_progress_to_json(step).dump());
  });
  ASSERT_TRUE(installed.ok()) << installed.error().text;
  // The fake records the content it was given, so this compares the bytes that arrived and not
  // just a file name.
  EXPECT_EQ(installer.installed, std::vector<std::string>{k_package});
  // What the installer checks the package against, and hands to its privileged step.
  const auto& handed = installer.expected.at(0);
  EXPECT_EQ(handed.file.filename(), "quorlet-next.deb");
  EXPECT_EQ(handed.size, k_package.size());
  EXPECT_EQ(handed.sha256, hex_sha256(k_package));
  // The installer receives the manifest as text, so it is parsed again and its signature verified
  // here, as a step that does not rely on the updater would have to do.
  auto signed_manifest = parse_signed_manifest(installer.signed_manifests.at(0));
  ASSERT_TRUE(signed_manifest.ok()) << signed_manifest.error().text;
  EXPECT_EQ(signed_manifest->manifest, manifest_of("1.1.0", k_package));
  EXPECT_TRUE(
      is_signed_by_any(signed_manifest->manifest, signed_manifest->signature, {keys.public_key}));
  EXPECT_EQ(http.requests().back().url, "https://releases.example.org/quorlet/quorlet-next.deb");
  // The package arrives in pieces of 4 bytes: (29 + 3) / 4 rounds up to 8 pieces, and with Started
  // and Finished that makes 10 steps.
  ASSERT_EQ(steps.size(), 1u + (k_package.size() + 3) / 4 + 1);
  EXPECT_EQ(steps.front(), R"({"event":"Started","data":{"contentLength":29}})");
  EXPECT_EQ(steps[1], R"({"event":"Progress","data":{"chunkLength":4}})");
  // The step before Finished is the last piece: seven pieces of 4 bytes cover 28 of the 29, which
  // leaves 1.
  EXPECT_EQ(steps[steps.size() - 2], R"({"event":"Progress","data":{"chunkLength":1}})");
  EXPECT_EQ(steps.back(), R"({"event":"Finished"})");
  // The downloaded file is deleted after a successful install too.
  EXPECT_FALSE(downloads_left());
}

// A signed package of one release offered as another: the signature is good, but the manifest
// it covers names another version, platform or file than the feed entry that offers it.
TEST_F(UpdaterTest, RefusesAManifestThatIsNotSignedForTheOfferedRelease) {
  const auto stranger = crypto::signing_key_pair();
  auto other_platform = manifest_of("2.0.0", k_package);
  other_platform.platform = k_other_platform;
  auto altered_after_signing = manifest_of("2.0.0", k_package);
  const auto altered_signature = sign_manifest(altered_after_signing, keys.secret_key);
  // The signature was made just before for a size of 29, so the manifest now says 30 and no longer
  // matches it. The other fields stay right, which leaves the signature as the only reason to
  // refuse.
  altered_after_signing.size += 1;
  ReleaseFeed altered{"2.0.0", "", "", {}};
  altered.platforms[std::string(this_platform())] = {"quorlet-next.deb", altered_after_signing,
                                                     crypto::base64_encode(altered_signature)};
  struct Case {
    const char* name;
    std::string feed;
  };
  // The first three cases carry a good signature from the trusted key and fail only because the
  // manifest disagrees with its feed entry: 0.9.0 against 2.0.0, another platform, or setup.exe
  // against quorlet-next.deb.
  for (const auto& [name, body] : std::vector<Case>{
           {"an older release's package", signed_feed("2.0.0", manifest_of("0.9.0", k_package))},
           {"another platform's package", signed_feed("2.0.0", other_platform)},
           {"another file", signed_feed("2.0.0", manifest_of("2.0.0", k_package, "setup.exe"))},
           {"another key", signed_feed("2.0.0", manifest_of("2.0.0", k_package), "quorlet-next.deb",
                                       stranger.secret_key)},
           {"a manifest altered after signing", release_feed_to_json(altered).dump()},
       }) {
    http.answer(200, body);
    auto update = updater().check();
    EXPECT_FALSE(update.ok()) << name;
  }
  // Only the feeds were fetched.
  EXPECT_EQ(http.requests().size(), 5u);
}

TEST_F(UpdaterTest, ADownloadThatIsNotTheSignedPackageIsDeletedAndNeverInstalled) {
  struct Case {
    const char* name;
    std::string served;
  };
  std::string same_size_other_bytes = k_package;
  // Only the last byte differs, so the size still matches and the digest alone gives the change
  // away.
  same_size_other_bytes.back() = '!';
  for (const auto& [name, served] : std::vector<Case>{
           {"other bytes of the same size", same_size_other_bytes},
           {"more bytes", k_package + " with something added"},
           {"fewer bytes", k_package.substr(1)},
           {"nothing", ""},
       }) {
    auto installing = updater();
    http.answer(200, feed("1.1.0"));
    auto update = installing.check();
    ASSERT_TRUE(update.ok() && update->has_value()) << name;

    http.answer(200, served);
    std::vector<std::string> steps;
    auto installed = installing.download_and_install(**update, [&](const UpdateProgress& step) {
      steps.push_back(update_progress_to_json(step).dump());
    });
    ASSERT_FALSE(installed.ok()) << name;
    EXPECT_NE(installed.error().text.find("not the one its release signed"), std::string::npos)
        << name;
    // The installer is shared by the rounds and never reset, so this also covers the earlier ones.
    EXPECT_TRUE(installer.installed.empty()) << name;
    EXPECT_FALSE(downloads_left()) << name;
    // It is left open whether steps are reported before the refusal, but Finished must not be
    // among the last words of a failed download.
    EXPECT_TRUE(steps.empty() || steps.back() != R"({"event":"Finished"})") << name;
  }
}

// While the key changes, a build trusts the old and the new one, and only those.
TEST_F(UpdaterTest, AcceptsAReleaseSignedByAnyOfItsKeys) {
  const auto next = crypto::signing_key_pair();
  const auto stranger = crypto::signing_key_pair();
  const std::vector<std::string> both{crypto::base64_encode(keys.public_key),
                                      crypto::base64_encode(next.public_key)};
  struct Case {
    std::string secret_key;
    bool accepted;
  };
  // The stranger has to stay last: its check fails, so the package answer queued for it is never
  // fetched and would be taken as the next round's feed.
  for (const auto& [secret_key, accepted] : std::vector<Case>{
           {keys.secret_key, true}, {next.secret_key, true}, {stranger.secret_key, false}}) {
    http.answer(
        200, signed_feed("1.1.0", manifest_of("1.1.0", k_package), "quorlet-next.deb", secret_key));
    http.answer(200, k_package);
    auto installing = updater({k_feed}, both);
    auto update = installing.check();
    // A failed check and an empty one both count as not accepted; a release signed by an unknown
    // key may not be offered either way.
    ASSERT_EQ(update.ok() && update->has_value(), accepted);
    if (accepted) {
      EXPECT_TRUE(installing.download_and_install(**update, [](const UpdateProgress&) {}).ok());
    }
  }
  // One install for each of the two trusted keys and none for the stranger.
  EXPECT_EQ(installer.installed, (std::vector<std::string>{k_package, k_package}));
}

TEST_F(UpdaterTest, DownloadAndInstallerFailuresAreTexts) {
  auto installing = updater();
  http.answer(200, feed("1.1.0"));
  auto update = installing.check();
  ASSERT_TRUE(update.ok() && update->has_value());
  const auto ignore = [](const UpdateProgress&) {};

  // The same update is tried three times in this test, so a failed download must leave it usable
  // for another attempt.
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
  // The installer's text is passed on unchanged, whereas the two download failures get a prefix
  // from the updater.
  EXPECT_EQ(refused.error().text, *installer.failure);
  // The package was downloaded in full this time, and it is still deleted when the installer
  // refuses.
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
  // A check that finds nothing newer is a success with a null result, not an error.
  EXPECT_TRUE(none->is_null());

  // The install command makes a check of its own instead of using the result of an earlier one, so
  // it needs a feed answer first.
  http.answer(200, feed("1.0.0"));
  auto nothing_to_install = dispatcher.invoke("cmd_update_install", {});
  ASSERT_FALSE(nothing_to_install.ok());
  EXPECT_EQ(nothing_to_install.error().text, "No update is available.");

  http.answer(200, feed("1.3.0"));
  auto offered = dispatcher.invoke("cmd_update_check", {});
  ASSERT_TRUE(offered.ok());
  EXPECT_EQ(offered->dump(), R"({"version":"1.3.0","body":"  Faster start  "})");

  // Larger than the 29 bytes of the package, so the download arrives in one piece and gives a
  // single Progress event.
  http.sink_piece_size = 1000;
  http.answer(200, feed("1.3.0"));
  http.answer(200, k_package);
  auto installed = dispatcher.invoke("cmd_update_install", {});
  ASSERT_TRUE(installed.ok()) << installed.error().text;
  EXPECT_TRUE(installed->is_null());
  // This list covers the whole test, so the two checks and the install that found nothing must
  // have sent no events.
  EXPECT_EQ(shell.calls(),
            (std::vector<std::string>{
                R"(emit_all update-progress {"event":"Started","data":{"contentLength":29}})",
                R"(emit_all update-progress {"event":"Progress","data":{"chunkLength":29}})",
                R"(emit_all update-progress {"event":"Finished"})"}));
}

}  // namespace
}  // namespace quorlet::updates
