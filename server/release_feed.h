#pragma once

// The release feed a self-hoster runs for their own builds: an Ed25519 signing key pair in the
// data directory, and the published packages with their latest.json in its "releases" folder,
// served at /releases/.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "httpd/open_file.h"
#include "release_feed/release_feed.h"

namespace quorlet::server {

inline constexpr std::string_view k_releases_path = "/releases/";

class ReleaseFeedFiles {
 public:
  explicit ReleaseFeedFiles(std::filesystem::path data_root) : root_(std::move(data_root)) {}

  std::filesystem::path secret_key_file() const { return root_ / "release_key"; }
  std::filesystem::path public_key_file() const { return root_ / "release_key.pub"; }
  std::filesystem::path releases_dir() const { return root_ / "releases"; }

  // Makes the key pair (the secret readable by the owner only) unless there is one; the public
  // key in base64 either way.
  Result<std::string> make_key() const;

  // Copies the package into the releases folder, signs its manifest (this version, `platform`,
  // the package's name, size and SHA-256) and makes it this version's entry for `platform` in
  // latest.json: a new version replaces the feed, the same version keeps its
  // other platforms. `date` is the publication time as ISO 8601.
  Result<release_feed::ReleaseFeed> publish(const std::filesystem::path& package,
                                            const std::string& version, const std::string& notes,
                                            const std::string& platform,
                                            const std::string& date) const;

  struct Answer {
    int status;
    std::string content_type;
    std::string body;
    // A served file, sent from its descriptor: a package costs no memory however slowly it is
    // read.
    std::optional<httpd::OpenFile> file;
  };
  // GET /releases/NAME: latest.json or a published package; 404 for anything else.
  Answer answer(std::string_view name) const;

 private:
  std::filesystem::path root_;
};

// The current time as "2026-03-01T12:00:00Z".
std::string utc_timestamp();

}  // namespace quorlet::server
