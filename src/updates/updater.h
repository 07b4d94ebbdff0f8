#pragma once

// Checks the release feeds for a newer version whose package manifest is signed by a key built
// into the program and belongs to the feed entry that offers it, downloads the package while
// hashing it, checks its size and SHA-256 against the manifest and hands it to the installer.

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/http_client.h"
#include "platform/package_installer.h"
#include "release_feed/manifest.h"
#include "release_feed/version.h"

namespace quorlet::updates {

struct UpdateConfig {
  // latest.json addresses, tried in order until one answers; none means "no updates".
  std::vector<std::string> feeds;
  // The Ed25519 public keys, base64, any of which may sign a release: one, or the old and the
  // new one while the key is being changed.
  std::vector<std::string> public_keys;
};

// The build's own feeds and keys (CMake cache lists QUORLET_UPDATE_FEEDS and
// QUORLET_UPDATE_PUBKEYS).
UpdateConfig built_in_update_config();

// The version of this program as the build configured it.
std::string_view running_version();

// A newer release for this platform.
struct Update {
  std::string version;
  std::string notes;
  std::string date;
  std::string package_url;  // absolute
  release_feed::Manifest manifest;
  std::string manifest_signature;  // 64 raw bytes
};

// {"version", "body"}: what the pages show of an update.
nlohmann::ordered_json update_to_json(const Update& update);

// Download progress as the pages follow it.
struct UpdateProgress {
  enum class Stage { Started, Progress, Finished };
  Stage stage = Stage::Started;
  std::optional<std::uint64_t> content_length;  // Started: the announced size, if any
  std::uint64_t chunk_length = 0;               // Progress: bytes received in this piece
};

// {"event":"Started","data":{"contentLength":N|null}}, {"event":"Progress","data":
// {"chunkLength":N}}, {"event":"Finished"}.
nlohmann::ordered_json update_progress_to_json(const UpdateProgress& progress);

inline constexpr std::chrono::milliseconds k_check_time_limit = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds k_download_time_limit = std::chrono::minutes(30);
inline constexpr std::uint64_t k_max_package_bytes = std::uint64_t{1} << 30;

class Updater {
 public:
  // Packages are downloaded into a private folder made inside `download_dir` and deleted once
  // installed or refused.
  Updater(UpdateConfig config, std::string current_version, const HttpClientFactory& http,
          platform::PackageInstaller& installer, std::filesystem::path download_dir);

  // A version newer than the running one, or none; none too when no feed is configured. The
  // feeds are tried in order within one 30 s limit; an error only when none of them answered
  // with a valid feed.
  Result<std::optional<Update>> check() const;

  // Downloads, verifies and installs the update; one installation at a time.
  Result<void> download_and_install(const Update& update,
                                    const std::function<void(const UpdateProgress&)>& progress);

 private:
  Result<std::optional<Update>> read_feed(const std::string& feed_url,
                                          std::chrono::milliseconds limit) const;
  Result<std::filesystem::path> download(const Update& update,
                                         const std::function<void(const UpdateProgress&)>& progress,
                                         const std::filesystem::path& folder) const;

  UpdateConfig config_;
  std::vector<std::string> public_keys_;  // raw bytes; none when one configured is invalid
  std::optional<release_feed::Version> current_;
  const HttpClientFactory& http_;
  platform::PackageInstaller& installer_;
  std::filesystem::path download_dir_;
  std::atomic<bool> installing_{false};
};

}  // namespace quorlet::updates
