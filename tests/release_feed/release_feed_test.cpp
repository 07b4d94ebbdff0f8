/*
 * Checks how a release feed is written to JSON and read back, which feeds and manifests the parser
 * refuses, and what a manifest's signature protects. The parsing tests share one valid manifest
 * text, which is placed in a feed as it stands or with one member replaced. The signature test
 * works on Manifest values directly, signs with a fresh key pair and never goes through the feed
 * parser.
 */
#include "release_feed/release_feed.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/crypto.h"

namespace quorlet::release_feed {
namespace {

// 64 lowercase hex digits, a form the parser accepts. It must stay defined above the manifest
// text, which is built from it during initialization in order of definition.
const std::string k_digest(64, 'e');
// Member order and spacing matter here, because the round trip test compares this as exact text.
const std::string k_manifest_json =
    R"({"version":"1.1.0","platform":"linux-x86_64","file":"quorlet-1.1.0.deb","size":42,)"
    R"("sha256":")" +
    k_digest + R"("})";

// A feed with one entry whose manifest member is `manifest` (JSON text).
std::string feed_with_manifest(const std::string& manifest) {
  // The manifest is inserted without quotes, so a caller can also pass JSON that is not an object,
  // such as a plain string.
  return R"({"version":"1.1.0","platforms":{"linux-x86_64":{"url":"q.deb","manifest":)" + manifest +
         R"(,"signature":"c2ln"}}})";
}

TEST(ReleaseFeed, RoundTripsThroughItsJsonForm) {
  const Manifest manifest{"1.1.0", "linux-x86_64", "quorlet-1.1.0.deb", 42, k_digest};
  ReleaseFeed feed{"1.1.0",
                   "Faster start",
                   "2026-03-01T12:00:00Z",
                   {{"linux-x86_64", {"quorlet-1.1.0.deb", manifest, "c2ln"}}}};
  const auto text = release_feed_to_json(feed).dump();
  // Comparing text rather than parsed JSON also pins the member order and the compact form of the
  // output.
  EXPECT_EQ(text, R"({"version":"1.1.0","notes":"Faster start","date":"2026-03-01T12:00:00Z",)"
                  R"("platforms":{"linux-x86_64":{"url":"quorlet-1.1.0.deb","manifest":)" +
                      k_manifest_json + R"(,"signature":"c2ln"}}})");
  auto parsed = parse_release_feed(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  EXPECT_EQ(parsed->version, "1.1.0");
  EXPECT_EQ(parsed->notes, "Faster start");
  EXPECT_EQ(parsed->platforms.at("linux-x86_64").url, "quorlet-1.1.0.deb");
  EXPECT_EQ(parsed->platforms.at("linux-x86_64").manifest, manifest);
}

TEST(ReleaseFeed, NotesAndDateMayBeAbsent) {
  auto parsed = parse_release_feed(R"({"version":"2.0.0","platforms":{}})");
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  EXPECT_EQ(parsed->notes, "");
  EXPECT_EQ(parsed->date, "");
}

TEST(ReleaseFeed, RefusesIncompleteFeeds) {
  // The later cases have a valid version and break one platform entry; the last has both url and
  // signature, so only its manifest is absent.
  for (const std::string text : {
           "[]",
           "not json",
           R"({"platforms":{}})",
           R"({"version":"soon","platforms":{}})",
           R"({"version":"1.0.0"})",
           R"({"version":"1.0.0","notes":3,"platforms":{}})",
           R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"a.deb"}}})",
           R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"c2ln"}}})",
           R"({"version":"1.0.0","platforms":{"linux-x86_64":"a.deb"}})",
           R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"a.deb","signature":"c2ln"}}})",
       }) {
    EXPECT_FALSE(parse_release_feed(text).ok()) << text;
  }
}

TEST(ReleaseFeed, RefusesMalformedManifests) {
  const std::string good = k_manifest_json;
  // The unchanged manifest must parse first, otherwise the refusals below could come from the
  // surrounding feed.
  ASSERT_TRUE(parse_release_feed(feed_with_manifest(good)).ok());
  // The value is itself JSON text, which lets a case change the type too: 42 is a number, while
  // "42" with its quotes is a string.
  const auto with = [&](const std::string& member, const std::string& value) {
    auto manifest = nlohmann::json::parse(good);
    manifest[member] = nlohmann::json::parse(value);
    return manifest.dump();
  };
  // The digest cases separate the rules: 64 uppercase digits fail on case alone, 63 lowercase ones
  // on length alone.
  for (const std::string& manifest : {
           std::string("\"quorlet-1.1.0.deb\""),
           with("version", R"("1.1")"),
           with("platform", R"("linux/x86_64")"),
           with("file", R"("../quorlet.deb")"),
           with("file", R"(".hidden.deb")"),
           with("file", R"("a b.deb")"),
           with("size", "-1"),
           with("size", "4.5"),
           with("size", R"("42")"),
           with("sha256", R"("ABC")"),
           with("sha256", "\"" + std::string(64, 'E') + "\""),
           with("sha256", "\"" + std::string(63, 'e') + "\""),
           with("sha256", "null"),
       }) {
    EXPECT_FALSE(parse_release_feed(feed_with_manifest(manifest)).ok()) << manifest;
  }
}

TEST(Manifest, TheSignatureCoversEveryMember) {
  const auto key = crypto::signing_key_pair();
  const auto other_key = crypto::signing_key_pair();
  const Manifest manifest{"1.1.0", "linux-x86_64", "quorlet-1.1.0.deb", 42, k_digest};
  const auto signature = sign_manifest(manifest, key.secret_key);
  // The matching key comes second, so a check that stopped at the first key would fail here.
  EXPECT_TRUE(is_signed_by_any(manifest, signature, {other_key.public_key, key.public_key}));
  EXPECT_FALSE(is_signed_by_any(manifest, signature, {other_key.public_key}));
  EXPECT_FALSE(is_signed_by_any(manifest, signature, {}));

  for (const auto& change : std::vector<std::function<void(Manifest&)>>{
           [](Manifest& m) { m.version = "1.1.1"; },
           [](Manifest& m) { m.platform = "windows-x86_64"; },
           [](Manifest& m) { m.file = "quorlet-1.1.0.exe"; },
           [](Manifest& m) { m.size = 43; },
           [](Manifest& m) { m.sha256 = std::string(64, 'f'); },
       }) {
    // Each change starts from a fresh copy, so exactly one member differs from what was signed.
    Manifest changed = manifest;
    change(changed);
    EXPECT_FALSE(is_signed_by_any(changed, signature, {key.public_key}))
        << manifest_to_json(changed).dump();
  }
}

}  // namespace
}  // namespace quorlet::release_feed
