#include "release_feed/release_feed.h"

#include <gtest/gtest.h>

namespace quorlet::release_feed {
namespace {

TEST(ReleaseFeed, RoundTripsThroughItsJsonForm) {
  ReleaseFeed feed{"1.1.0",
                   "Faster start",
                   "2026-03-01T12:00:00Z",
                   {{"linux-x86_64", {"quorlet-1.1.0.deb", "c2ln"}}}};
  const auto text = release_feed_to_json(feed).dump();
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

}  // namespace
}  // namespace quorlet::release_feed
