#pragma once

// Semantic versions ("1.4.2", "2.0.0-beta.3+build.7"), ordered by their precedence.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlet::release_feed {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // The dot-separated identifiers after "-"; build metadata after "+" is dropped, as it takes no
  // part in the order.
  std::vector<std::string> prerelease;

  // A release comes after its pre-releases; identifiers compare numerically when both are
  // numbers, numbers before words, and a longer list after its own prefix.
  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const = default;
};

// A leading "v" is accepted ("v1.2.3"); anything else outside the grammar is none.
std::optional<Version> parse_version(std::string_view text);

}  // namespace quorlet::release_feed
