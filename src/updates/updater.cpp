/*
 * Finds a newer signed release in the configured feeds, then downloads and installs it. check asks
 * the feeds in order through read_feed, which returns an Update only after its version, address,
 * signature and manifest have passed. download_and_install repeats the address and signature
 * tests, since its Update comes from the caller, streams the package into a fresh folder with
 * download, and hands the file and its signed manifest to the installer. The atomic flag
 * installing_ lets one installation run at a time in an Updater.
 */
#include "updates/updater.h"

#include <fstream>

#include "core/crypto.h"
#include "core/log.h"
#include "release_feed/release_feed.h"
#include "updates/update_url.h"

namespace quorlet::updates {

namespace {

using nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr std::string_view k_not_the_signed_package =
    "Update refused: the downloaded package is not the one its release signed, so it was deleted "
    "and not installed.";

// The last segment of an address's path.
std::string_view file_name_of(std::string_view url) {
  // The query and fragment go first, since they may contain a slash. If no slash is left, rfind
  // gives npos and npos + 1 wraps to 0, so the whole text is the name.
  url = url.substr(0, url.find_first_of("?#"));
  return url.substr(url.rfind('/') + 1);
}

std::string hex(const std::array<std::uint8_t, 32>& digest) {
  return crypto::hex_encode(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// Removes the folder and what it holds when the installation is over, however it ended.
struct DownloadFolder {
  std::filesystem::path path;
  ~DownloadFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

std::string_view running_version() {
  return QUORLET_VERSION;
}

ordered_json update_to_json(const Update& update) {
  return ordered_json{{"version", update.version}, {"body", update.notes}};
}

ordered_json update_progress_to_json(const UpdateProgress& progress) {
  switch (progress.stage) {
    case UpdateProgress::Stage::Started:
      return ordered_json{
          {"event", "Started"},
          {"data",
           {{"contentLength", progress.content_length ? ordered_json(*progress.content_length)
                                                      : ordered_json(nullptr)}}}};
    case UpdateProgress::Stage::Progress:
      return ordered_json{{"event", "Progress"},
                          {"data", {{"chunkLength", progress.chunk_length}}}};
    case UpdateProgress::Stage::Finished:
      break;
  }
  return ordered_json{{"event", "Finished"}};
}

Updater::Updater(UpdateConfig config, std::string current_version, const HttpClientFactory& http,
                 platform::PackageInstaller& installer, std::filesystem::path download_dir)
    : config_(std::move(config)),
      current_(release_feed::parse_version(current_version)),
      http_(http),
      installer_(installer),
      download_dir_(std::move(download_dir)) {
  for (const auto& text : config_.public_keys) {
    auto key = crypto::base64_decode(text);
    // One bad key drops them all, and both check and download_and_install refuse to go on with an
    // empty list. The constructor itself reports nothing.
    if (!key || key->size() != 32) {
      public_keys_.clear();
      return;
    }
    public_keys_.push_back(std::move(*key));
  }
}

Result<std::optional<Update>> Updater::check() const {
  // A build without feeds reports no update rather than an error, even when its key or version is
  // invalid.
  if (config_.feeds.empty()) return std::optional<Update>();
  if (public_keys_.empty())
    return Error{"Update checks are not set up: this build's update key is invalid."};
  if (!current_) return Error{"Update checks are not set up: this build's version is invalid."};
  const auto deadline = Clock::now() + k_check_time_limit;
  std::string failure;
  for (const auto& feed : config_.feeds) {
    // The feeds share one deadline: if the first took 4 of 10 seconds, the second would get 6. The
    // cast drops fractions, so less than a millisecond left counts as none.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds(0)) {
      failure = "the release feeds did not answer in time";
      break;
    }
    auto update = read_feed(feed, left);
    // An empty optional is a success too, so the first feed that reads correctly decides and later
    // feeds are not asked. Only an error moves on to the next.
    if (update) return update;
    log::warn(log::k_lib, "release feed {} failed: {}", feed, update.error().text);
    failure = update.error().text;
  }
  // Only the last failure reaches the caller; those of the feeds that were asked are in the log.
  return Error{"Could not check for updates: " + failure + "."};
}

Result<std::optional<Update>> Updater::read_feed(const std::string& feed_url,
                                                 std::chrono::milliseconds limit) const {
  if (!is_allowed_update_url(feed_url)) return Error{"the release feed is not an https address"};
  auto client = http_.make_client();
  if (!client) return client.error();
  // Read piece by piece so that a feed too large to be one is dropped at its limit.
  std::string body;
  std::optional<std::string> refusal;
  // The first callback judges the status and the announced length before the body is collected,
  // and returning false stops the transfer. An absent or wrong length is caught by the second
  // callback, which counts the bytes.
  const HttpBodySink sink{[&](int status, std::optional<std::uint64_t> length) {
                            if (status != 200) {
                              refusal =
                                  "the release feed answered with status " + std::to_string(status);
                            } else if (length && *length > release_feed::k_max_feed_bytes) {
                              refusal = "the release feed is too large";
                            }
                            return !refusal;
                          },
                          [&](std::string_view piece) {
                            if (body.size() + piece.size() > release_feed::k_max_feed_bytes) {
                              refusal = "the release feed is too large";
                              return false;
                            }
                            body.append(piece);
                            return true;
                          }};
  auto response =
      (*client)->send_streaming(HttpRequest{HttpMethod::Get, feed_url, {}, {}, limit}, sink);
  // The refusal is tested first because it says why the transfer was stopped, whatever
  // send_streaming returns in that case.
  if (refusal) return Error{*refusal};
  if (!response) return response.error();
  auto feed = release_feed::parse_release_feed(body);
  if (!feed) return feed.error();
  const auto offered = release_feed::parse_version(feed->version);
  // check has made sure that current_ holds a version before it calls this method.
  if (*offered <= *current_) return std::optional<Update>();
  const auto entry = feed->platforms.find(std::string(release_feed::this_platform()));
  // A feed without a package for this platform offers nothing to this program.
  if (entry == feed->platforms.end()) return std::optional<Update>();
  const auto& [key, package] = *entry;
  // The address is resolved before it is tested, so a relative one is judged by the feed's origin
  // and an absolute one by its own.
  const auto package_url = resolve_url(feed_url, package.url);
  if (!is_allowed_update_url(package_url)) {
    return Error{"the release feed names a package outside https"};
  }
  auto signature = crypto::base64_decode(package.signature);
  if (!signature || !release_feed::is_signed_by_any(package.manifest, *signature, public_keys_)) {
    return Error{"the release feed's package is not signed by this build's update key"};
  }
  // Signed, but perhaps for another release: the manifest must name what the feed offers.
  const auto& manifest = package.manifest;
  // The manifest's file must equal the last path segment of the address, so a path ending in
  // "/r/a.deb?x=1" needs the name "a.deb".
  if (manifest.version != feed->version || manifest.platform != key ||
      manifest.file != file_name_of(package_url)) {
    return Error{"the release feed offers a package signed for another release"};
  }
  // download stops at the signed size, so the cap here also limits how much an Update from check
  // can write to the disk.
  if (manifest.size > k_max_package_bytes) {
    return Error{"the release feed's package is larger than any release of Quorlet"};
  }
  return std::optional<Update>(
      Update{feed->version, feed->notes, feed->date, package_url, manifest, std::move(*signature)});
}

Result<void> Updater::download_and_install(
    const Update& update, const std::function<void(const UpdateProgress&)>& progress) {
  if (public_keys_.empty()) {
    return Error{"Update install failed: this build's update key is invalid."};
  }
  if (!is_allowed_update_url(update.package_url)) {
    return Error{"Update install failed: the package is not offered over https."};
  }
  if (!release_feed::is_signed_by_any(update.manifest, update.manifest_signature, public_keys_)) {
    return Error{"Update install failed: the release is not signed by this build's update key."};
  }
  // exchange sets the flag and returns its old value in one step, so of two simultaneous calls
  // just one passes. Release is created after that, so a refused call does not clear the other's
  // flag.
  if (installing_.exchange(true)) return Error{"An update is already being installed."};
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = false; }
  } release{installing_};

  std::error_code error;
  std::filesystem::create_directories(download_dir_, error);
  // Locals are destroyed in reverse order: the folder is removed first and the flag cleared
  // afterwards. The installer must be done with the files when install returns.
  DownloadFolder folder{download_dir_ / ("update-" + crypto::uuid_v4())};
  if (!std::filesystem::create_directory(folder.path, error)) {
    return Error{"Update install failed: cannot create " + folder.path.string() + ": " +
                 error.message()};
  }
  // Owner only, which is mode 0700 on POSIX, and set before the first file is written.
  std::filesystem::permissions(folder.path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, error);

  auto package = download(update, progress, folder.path);
  if (!package) return package.error();
  // For the privileged step, which trusts nothing of this process. A package's name never starts
  // with a dot, so the two cannot meet.
  const auto signed_manifest = folder.path / ".signed-manifest.json";
  std::ofstream(signed_manifest, std::ios::binary | std::ios::trunc)
      << release_feed::signed_manifest_text({update.manifest, update.manifest_signature});
  // Finished means that the package is downloaded and checked; the installation itself starts
  // after it.
  progress(UpdateProgress{UpdateProgress::Stage::Finished, std::nullopt, 0});
  return installer_.install(
      {*package, signed_manifest, update.manifest.size, update.manifest.sha256});
}

Result<std::filesystem::path> Updater::download(
    const Update& update, const std::function<void(const UpdateProgress&)>& progress,
    const std::filesystem::path& folder) const {
  const auto& manifest = update.manifest;
  const auto path = folder / manifest.file;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return Error{"Update install failed: cannot write " + path.string() + "."};

  // Hashed as it arrives, so that the package is read once and never held whole.
  crypto::Sha256Stream hash;
  // `refusal` marks a bad status or a failed write, `not_signed` content that differs from the
  // manifest. They are kept apart because they end in different messages, and not_signed also
  // deletes the file at once.
  std::optional<std::string> refusal;
  bool not_signed = false;
  std::uint64_t received = 0;
  const HttpBodySink sink{
      [&](int status, std::optional<std::uint64_t> length) {
        if (status != 200) {
          refusal = "the download answered with status " + std::to_string(status);
          return false;
        }
        if (length && *length != manifest.size) {
          not_signed = true;
          return false;
        }
        progress(UpdateProgress{UpdateProgress::Stage::Started, length, 0});
        return true;
      },
      [&](std::string_view piece) {
        received += piece.size();
        // Counted before writing, so no more than manifest.size bytes reach the file: with a size
        // of 1000 and 900 received, a piece of 200 is refused whole.
        if (received > manifest.size) {
          not_signed = true;
          return false;
        }
        hash.add(piece);
        if (!file.write(piece.data(), static_cast<std::streamsize>(piece.size()))) {
          refusal = "the package cannot be written to " + path.string();
          return false;
        }
        progress(UpdateProgress{UpdateProgress::Stage::Progress, std::nullopt, piece.size()});
        return true;
      }};

  auto client = http_.make_client();
  if (!client) return Error{"Update download failed: " + client.error().text + "."};
  auto response = (*client)->send_streaming(
      HttpRequest{HttpMethod::Get, update.package_url, {}, {}, k_download_time_limit}, sink);
  // Closing flushes the stream, so a late write failure shows in `file` before the digest is
  // compared.
  file.close();
  if (!not_signed && !refusal && response && file) {
    // A transfer that ended early but without an error is caught by its size; the digest is
    // computed only when the sizes agree.
    not_signed = received != manifest.size || hex(hash.finish()) != manifest.sha256;
  }
  if (not_signed) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    log::error(log::k_lib, "update {} refused: its package is not the one its manifest names",
               update.version);
    return Error{std::string(k_not_the_signed_package)};
  }
  if (refusal) return Error{"Update download failed: " + *refusal + "."};
  if (!response) return Error{"Update download failed: " + response.error().text + "."};
  if (!file) return Error{"Update download failed: the package cannot be written."};
  return path;
}

}  // namespace quorlet::updates
