/*
 * Keeps a directory of signed release packages and the JSON feed that describes them. A key pair
 * is made once; publishing then checks its input, copies and hashes the package, signs a manifest
 * of the result, and writes the feed last. Requests are answered from the same directory by plain
 * file name. Files are replaced by renaming, so publishing can go on while a server reads them.
 */
#include "server/release_feed.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/crypto.h"

namespace quorlet::server {

namespace {

constexpr const char* k_feed_name = "latest.json";

Result<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"read " + file.string() + ": " + std::strerror(errno)};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Written beside the target and renamed over it, so a reader never sees half a file.
Result<void> replace_file(const std::filesystem::path& file, std::string_view bytes, int mode) {
  // The temporary file is in the target's directory because rename works only within one file
  // system.
  const auto temporary = file.string() + ".tmp";
  // The process's umask takes bits away from mode: under 077, a mode of 0644 gives 0600.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Error{"create " + temporary + ": " + std::strerror(errno)};
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take fewer bytes than it was offered, so the loop goes on from where it stopped.
    // An interrupted call wrote nothing and is repeated.
    const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved because close may change errno before the message is built.
      const int error = errno;
      ::close(fd);
      return Error{"write " + temporary + ": " + std::strerror(error)};
    }
    written += static_cast<std::size_t>(n);
  }
  // Closing can report a write error that came late, so the rename happens only after a successful
  // close. The old file stays in place on failure.
  if (::close(fd) != 0 || std::rename(temporary.c_str(), file.c_str()) != 0) {
    return Error{"write " + file.string() + ": " + std::strerror(errno)};
  }
  return success();
}

// The key files end with a line break that is not part of the base64 text.
std::string trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.pop_back();
  return text;
}

// Copied beside the target and renamed over it, hashed on the way so that a package of any size
// is read once and never held whole.
Result<std::pair<std::uint64_t, std::string>> copy_hashed(const std::filesystem::path& source,
                                                          const std::filesystem::path& target) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return Error{"read " + source.string() + ": " + std::strerror(errno)};
  const auto temporary = target.string() + ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (!out) return Error{"create " + temporary + ": " + std::strerror(errno)};
  crypto::Sha256Stream hash;
  std::uint64_t size = 0;
  std::string buffer(1 << 16, '\0');
  // The last read usually comes up short and sets the stream's fail state, yet gcount still tells
  // how much arrived. A file of 70000 bytes gives pieces of 65536 and 4464, and then the loop
  // ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto piece = std::string_view(buffer).substr(0, static_cast<std::size_t>(in.gcount()));
    hash.add(piece);
    size += piece.size();
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
  // Closing flushes what is still buffered. A failure here or in an earlier write leaves the
  // stream in a failed state, which the test before the rename sees.
  out.close();
  if (in.bad()) return Error{"read " + source.string() + ": " + std::strerror(errno)};
  if (!out || std::rename(temporary.c_str(), target.c_str()) != 0) {
    return Error{"write " + target.string() + ": " + std::strerror(errno)};
  }
  const auto digest = hash.finish();
  return std::pair{size, crypto::hex_encode(std::string_view(
                             reinterpret_cast<const char*>(digest.data()), digest.size()))};
}

// ".deb": the installer goes by it.
std::string package_extension(const std::filesystem::path& package) {
  // The extension includes its dot, so the part after it is checked: "app.deb" gives ".deb" and
  // "app.tar.gz" gives ".gz". A missing or unusual extension is left out and does not stop the
  // publishing.
  const auto extension = package.extension().string();
  return extension.size() > 1 && release_feed::is_plain_file_name(extension.substr(1)) ? extension
                                                                                       : "";
}

}  // namespace

std::string utc_timestamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// An existing secret key is never replaced, because builds that trust its public key could not
// verify packages signed with a new one.
Result<std::string> ReleaseFeedFiles::make_key() const {
  std::error_code error;
  if (std::filesystem::exists(secret_key_file(), error)) {
    auto existing = read_file(public_key_file());
    if (!existing) return existing.error();
    return trimmed(*existing);
  }
  std::filesystem::create_directories(root_, error);
  const auto pair = crypto::signing_key_pair();
  const auto public_key = crypto::base64_encode(pair.public_key);
  if (auto written =
          replace_file(secret_key_file(), crypto::base64_encode(pair.secret_key) + "\n", 0600);
      !written) {
    return written.error();
  }
  if (auto written = replace_file(public_key_file(), public_key + "\n", 0644); !written) {
    return written.error();
  }
  return public_key;
}

Result<release_feed::ReleaseFeed> ReleaseFeedFiles::publish(const std::filesystem::path& package,
                                                            const std::string& version,
                                                            const std::string& notes,
                                                            const std::string& platform,
                                                            const std::string& date) const {
  // The version, key and names are all checked before the releases directory is touched, so
  // refused input leaves the feed and the packages as they were.
  if (!release_feed::parse_version(version)) return Error{"not a semantic version: " + version};
  auto secret_text = read_file(secret_key_file());
  if (!secret_text) return Error{"no release key: run `quorlet-server release-key` first"};
  const auto secret_key = crypto::base64_decode(trimmed(*secret_text));
  // Stops on a damaged key file before signing is tried.
  if (!secret_key || secret_key->size() != 64) {
    return Error{secret_key_file().string() + " is not a release key"};
  }
  // Version 1.2.0 for platform "linux" from a .deb file gives "quorlet-1.2.0-linux.deb".
  // Publishing the same combination again replaces that file.
  const std::string name = "quorlet-" + version + "-" + platform + package_extension(package);
  if (!release_feed::is_plain_file_name(platform) || !release_feed::is_plain_file_name(name)) {
    return Error{"the platform name may hold only letters and digits"};
  }
  std::error_code error;
  std::filesystem::create_directories(releases_dir(), error);
  auto copied = copy_hashed(package, releases_dir() / name);
  if (!copied) return copied.error();
  const release_feed::Manifest manifest{version, platform, name, copied->first, copied->second};

  release_feed::ReleaseFeed feed;
  // The old feed is kept only if it is of the same version. Publishing 1.2.0 for a second platform
  // adds to the first one's entry, while 1.3.0 starts with no platforms. A missing or unreadable
  // feed also starts afresh.
  if (auto existing = read_file(releases_dir() / k_feed_name)) {
    if (auto parsed = release_feed::parse_release_feed(*existing);
        parsed && parsed->version == version) {
      feed = std::move(*parsed);
    }
  }
  feed.version = version;
  // Notes and date belong to the whole version, so the latest publish sets them for every
  // platform, and leaving out --notes empties them.
  feed.notes = notes;
  feed.date = date;
  feed.platforms[platform] = {
      name, manifest, crypto::base64_encode(release_feed::sign_manifest(manifest, *secret_key))};
  // Written after the package has its final name, so a client never reads of a file that is not
  // there yet.
  if (auto written = replace_file(releases_dir() / k_feed_name,
                                  release_feed::release_feed_to_json(feed).dump(2), 0644);
      !written) {
    return written.error();
  }
  return feed;
}

// On success the open file carries the content and the body text is empty; otherwise the answer is
// a 404 without a file.
ReleaseFeedFiles::Answer ReleaseFeedFiles::answer(std::string_view name) const {
  // The name comes from the request. Requiring a plain file name keeps the lookup inside the
  // releases directory, and the suffix test hides files that are still being written.
  if (!release_feed::is_plain_file_name(name) || name.ends_with(".tmp")) {
    return {404, "text/plain; charset=utf-8", "not found", std::nullopt};
  }
  auto file = httpd::OpenFile::open(releases_dir() / std::string(name));
  if (!file) return {404, "text/plain; charset=utf-8", "not found", std::nullopt};
  // The feed is recognised by its exact name and Debian packages by their extension; other files
  // are sent as plain bytes.
  const char* type = name == k_feed_name      ? "application/json"
                     : name.ends_with(".deb") ? "application/vnd.debian.binary-package"
                                              : "application/octet-stream";
  return {200, type, "", std::move(file)};
}

}  // namespace quorlet::server
