/*
 * Checks which addresses may serve updates and how a package's address is derived from its feed's.
 * Both functions work on plain strings, so the tests need no fixture and share no state.
 */
#include "updates/update_url.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorlet::updates {
namespace {

TEST(UpdateUrl, OnlyHttpsOrThisMachineCarryUpdates) {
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

TEST(UpdateUrl, PackageAddressesResolveAgainstTheFeed) {
  const std::string feed = "https://host:8443/releases/latest.json?x=1";
  // Relative names start from the feed's folder, a leading slash from its host and port; a feed
  // without a path gains the missing slash.
  EXPECT_EQ(resolve_url(feed, "quorlet.deb"), "https://host:8443/releases/quorlet.deb");
  EXPECT_EQ(resolve_url(feed, "/other/quorlet.deb"), "https://host:8443/other/quorlet.deb");
  EXPECT_EQ(resolve_url(feed, "https://cdn.example/q.deb"), "https://cdn.example/q.deb");
  EXPECT_EQ(resolve_url("https://host", "q.deb"), "https://host/q.deb");
}

}  // namespace
}  // namespace quorlet::updates
