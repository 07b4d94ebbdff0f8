/*
 * Checks the JSON form of a release feed and the rules for the addresses it carries. A feed is
 * written by release_feed_to_json and read back by parse_release_feed, which yields either the
 * feed or an error. The address tests pass plain strings to is_allowed_update_url and resolve_url,
 * so the tests share no state and need no network.
 */
#include "updates/release_feed.h"

#include <gtest/gtest.h>

namespace quorlet::updates {
namespace {

TEST(ReleaseFeed, RoundTripsThroughItsJsonForm) {
  ReleaseFeed feed{"1.1.0",
                   "Faster start",
                   "2026-03-01T12:00:00Z",
                   {{"linux-x86_64", {"quorlet-1.1.0.deb", "c2ln"}}}};
  const auto text = release_feed_to_json(feed).dump();
  // The text is compared byte for byte, so the order of the keys is fixed as well as their values.
  EXPECT_EQ(text,
            R"({"version":"1.1.0","notes":"Faster start","date":"2026-03-01T12:00:00Z",)"
            R"("platforms":{"linux-x86_64":{"url":"quorlet-1.1.0.deb","signature":"c2ln"}}})");
  auto parsed = parse_release_feed(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  EXPECT_EQ(parsed->version, "1.1.0");
  EXPECT_EQ(parsed->notes, "Faster start");
  EXPECT_EQ(parsed->platforms.at("linux-x86_64").url, "quorlet-1.1.0.deb");
}

TEST(ReleaseFeed, NotesAndDateMayBeAbsent) {
  auto parsed = parse_release_feed(R"({"version":"2.0.0","platforms":{}})");
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  EXPECT_EQ(parsed->notes, "");
  EXPECT_EQ(parsed->date, "");
}

TEST(ReleaseFeed, RefusesIncompleteFeeds) {
  // The version must parse as one ("soon" does not), platforms must be present even if empty,
  // notes must be a string when given, and a platform's entry must be an object with both url and
  // signature.
  for (const char* text : {
           "[]",
           "not json",
           R"({"platforms":{}})",
           R"({"version":"soon","platforms":{}})",
           R"({"version":"1.0.0"})",
           R"({"version":"1.0.0","notes":3,"platforms":{}})",
           R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"a.deb"}}})",
           R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"c2ln"}}})",
           R"({"version":"1.0.0","platforms":{"linux-x86_64":"a.deb"}})",
       }) {
    EXPECT_FALSE(parse_release_feed(text).ok()) << text;
  }
}

TEST(ReleaseFeed, OnlyHttpsOrThisMachineCarryUpdates) {
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const auto& [url, allowed] : std::vector<Case>{
           {"https://releases.example.org/latest.json", true},
           {"HTTPS://releases.example.org/x", true},
           {"http://127.0.0.1:8787/releases/latest.json", true},
           {"http://127.1.2.3/x", true},
           {"http://localhost:9000/x", true},
           {"http://[::1]:9000/x", true},
           {"http://releases.example.org/latest.json", false},
           {"http://127.0.0.1.example.org/x", false},
           {"http://127.0.0.256/x", false},
           {"http://localhost@evil.example/x", false},
           {"https://user@releases.example.org/x", false},
           {"ftp://127.0.0.1/x", false},
           {"file:///tmp/latest.json", false},
           {"latest.json", false},
           {"https:///x", false},
       }) {
    EXPECT_EQ(is_allowed_update_url(url), allowed) << url;
  }
}

TEST(ReleaseFeed, PackageAddressesResolveAgainstTheFeed) {
  // A relative name replaces latest.json and drops the query, while the port stays.
  const std::string feed = "https://host:8443/releases/latest.json?x=1";
  EXPECT_EQ(resolve_url(feed, "quorlet.deb"), "https://host:8443/releases/quorlet.deb");
  EXPECT_EQ(resolve_url(feed, "/other/quorlet.deb"), "https://host:8443/other/quorlet.deb");
  EXPECT_EQ(resolve_url(feed, "https://cdn.example/q.deb"), "https://cdn.example/q.deb");
  EXPECT_EQ(resolve_url("https://host", "q.deb"), "https://host/q.deb");
}

}  // namespace
}  // namespace quorlet::updates
