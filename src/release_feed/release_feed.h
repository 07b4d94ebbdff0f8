#pragma once

// The release feed (latest.json): the newest version, its notes and date, and per platform the
// package's address, its signed manifest and the manifest's Ed25519 signature (base64):
//   {"version": "1.1.0", "notes": "…", "date": "2026-03-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "…", "manifest": {…}, "signature": "…"}}}

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>

#include "core/error.h"
#include "release_feed/manifest.h"
#include "release_feed/version.h"

namespace quorlet::release_feed {

struct PackageEntry {
  // Absolute, or relative to the feed's own address.
  std::string url;
  Manifest manifest;
  std::string signature;  // base64
};

struct ReleaseFeed {
  std::string version;
  std::string notes;
  std::string date;
  std::map<std::string, PackageEntry> platforms;
};

// A feed is a few hundred bytes; anything near this is not one.
inline constexpr std::size_t k_max_feed_bytes = 64 * 1024;

// The platform key of this build: operating system and processor ("linux-x86_64").
std::string_view this_platform();

// At most k_max_feed_bytes, nested no deeper than core's JSON limit. The version must be a semantic
// version and every platform entry complete with a well-formed manifest; notes and date may be
// absent (empty). Whether the manifests belong to this feed and are signed is for the reader to
// check.
Result<ReleaseFeed> parse_release_feed(std::string_view text);
nlohmann::ordered_json release_feed_to_json(const ReleaseFeed& feed);

}  // namespace quorlet::release_feed
