/*
 * Checks which version strings parse, how parsed versions are ordered, and which parts do not
 * affect equality.
 */
#include "release_feed/version.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorlet::release_feed {
namespace {

TEST(Version, ReadsTheGrammarAndRefusesTheRest) {
  for (const char* valid :
       {"1.0.0", "v2.10.3", "0.0.0", "1.0.0-alpha.1", "1.0.0-x-y.0+build.7", "1.2.3+20260301"}) {
    EXPECT_TRUE(parse_version(valid).has_value()) << valid;
  }
  // The last entry has well-formed digits but a major number too large for 64 bits, so overflow
  // has to be refused rather than wrapped.
  for (const char* invalid :
       {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b", "1.0.0+", "1.0.0 ",
        "V1.0.0", "1.0.x", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_version(invalid).has_value()) << invalid;
  }
}

// Each version is lower in precedence than the next.
TEST(Version, OrdersByPrecedence) {
  // Numeric parts compare as numbers, so beta.2 is below beta.11 and 1.2.0 below 1.10.0. A numeric
  // identifier ranks below a word (alpha.1, alpha.beta), and a pre-release below its release.
  const std::vector<const char*> ascending = {
      "0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
      "1.0.0",      "1.0.1",        "1.2.0",         "1.10.0",
      "2.0.0"};
  // Only neighbours are compared, so a new entry must go at its exact place in the list.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(*parse_version(ascending[i]), *parse_version(ascending[i + 1]))
        << ascending[i] << " < " << ascending[i + 1];
  }
}

TEST(Version, IgnoresBuildMetadataAndTheLeadingV) {
  EXPECT_EQ(*parse_version("1.2.3+a"), *parse_version("v1.2.3+b"));
  EXPECT_EQ(*parse_version("1.2.3-rc.1+x"), *parse_version("1.2.3-rc.1"));
}

}  // namespace
}  // namespace quorlet::release_feed
