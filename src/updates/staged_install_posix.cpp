/*
 * Installs a package from files that another user left behind. install_staged reads the signed
 * manifest under a size limit, checks its signature, platform and version, and makes a fresh
 * staging folder. copy_checked then copies the package there while hashing it, and only a copy
 * that matches the manifest's size and SHA-256 goes to install_copy. The signature comes first
 * because the later steps act on what the manifest says. A failure before the installation comes
 * back as a text beginning "Update refused".
 */
#include "updates/staged_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/crypto.h"
#include "release_feed/manifest.h"
#include "release_feed/release_feed.h"
#include "release_feed/version.h"

namespace quorlet::updates {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_refused = "Update refused: ";
// A signed manifest is a few hundred bytes.
constexpr std::size_t k_max_manifest_bytes = 4096;

// Closes its descriptor at the end of its scope, so the early returns below do not leak it. It
// must not be copied, or the descriptor would be closed twice.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Only a regular file, and never through a link: a FIFO would hold the read forever and a link
// could name a file of root's.
Result<void> open_regular(const fs::path& path, FileDescriptor& file) {
  // O_NONBLOCK lets the open of a FIFO return at once, and the fstat on the open descriptor then
  // refuses it. Testing the path instead could look at a different file from the one read.
  file.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file.fd < 0) return Error{"cannot open " + path.string() + ": " + std::strerror(errno)};
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return Error{path.string() + " is not a regular file"};
  }
  return success();
}

Result<std::size_t> read_some(int fd, char* buffer, std::size_t size) {
  while (true) {
    const auto n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Error{std::strerror(errno)};
  }
}

Result<release_feed::SignedManifest> read_signed_manifest(const fs::path& path) {
  FileDescriptor file;
  if (auto opened = open_regular(path, file); !opened) return opened.error();
  // The one extra byte tells a full-size manifest from an oversized one: 4096 bytes are accepted,
  // while reading 4097 is refused.
  std::string text(k_max_manifest_bytes + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    auto n = read_some(file.fd, text.data() + length, text.size() - length);
    if (!n) return Error{"cannot read " + path.string() + ": " + n.error().text};
    if (*n == 0) break;
    length += *n;
  }
  if (length > k_max_manifest_bytes) return Error{"the signed manifest is too large"};
  text.resize(length);
  return release_feed::parse_signed_manifest(text);
}

Result<void> check_manifest(const StagedInstall& setup,
                            const release_feed::SignedManifest& signed_manifest) {
  std::vector<std::string> keys;
  for (const auto& text : setup.public_keys) {
    auto key = crypto::base64_decode(text);
    if (key) keys.push_back(std::move(*key));
  }
  const auto& manifest = signed_manifest.manifest;
  if (!release_feed::is_signed_by_any(manifest, signed_manifest.signature, keys)) {
    return Error{"the release is not signed by this build's update key"};
  }
  if (manifest.platform != release_feed::this_platform()) {
    return Error{"the package is for " + manifest.platform};
  }
  const auto offered = release_feed::parse_version(manifest.version);
  const auto installed = release_feed::parse_version(setup.installed_version);
  // Equal versions are refused too, so with 1.4.0 installed neither 1.4.0 nor 1.3.9 gets through.
  // An installed version that cannot be parsed refuses whatever is offered.
  if (!installed || *offered <= *installed) {
    return Error{"version " + manifest.version + " is not newer than the one installed"};
  }
  return success();
}

// A fresh folder that only this process's user can enter, in a root that nobody else can write.
Result<fs::path> make_staging_folder(const fs::path& root) {
  ::mkdir(root.c_str(), 0755);
  // mkdir's result is not needed, because lstat judges whatever now stands at the path. A link
  // fails S_ISDIR, since lstat does not follow it.
  struct stat info {};
  if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Error{root.string() + " is not a folder closed to other users"};
  }
  std::string pattern = (root / "update-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Error{"cannot create a folder in " + root.string() + ": " + std::strerror(errno)};
  }
  return fs::path(pattern);
}

// Copies at most one byte more than the manifest names, hashing on the way, and checks the copy.
Result<void> copy_checked(const fs::path& source, const fs::path& target,
                          const release_feed::Manifest& manifest) {
  FileDescriptor in;
  if (auto opened = open_regular(source, in); !opened) return opened.error();
  FileDescriptor out;
  out.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out.fd < 0) return Error{"cannot create " + target.string() + ": " + std::strerror(errno)};
  crypto::Sha256Stream hash;
  std::uint64_t copied = 0;
  std::string buffer(1 << 16, '\0');
  // The loop goes on when `copied` equals the size, so that one more read shows whether the file
  // ends there. Reads bring up to 64 KiB: with a size of 100000 the count may reach 131072 before
  // the loop stops, and the check below refuses it.
  while (copied <= manifest.size) {
    auto n = read_some(in.fd, buffer.data(), buffer.size());
    if (!n) return Error{"cannot read " + source.string() + ": " + n.error().text};
    if (*n == 0) break;
    const auto piece = std::string_view(buffer).substr(0, *n);
    hash.add(piece);
    copied += piece.size();
    for (std::size_t written = 0; written < piece.size();) {
      const auto w = ::write(out.fd, piece.data() + written, piece.size() - written);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return Error{"cannot write " + target.string() + ": " + std::strerror(errno)};
      written += static_cast<std::size_t>(w);
    }
  }
  const auto digest = hash.finish();
  if (copied != manifest.size ||
      crypto::hex_encode(std::string_view(reinterpret_cast<const char*>(digest.data()),
                                          digest.size())) != manifest.sha256) {
    return Error{"the package is not the one its release signed"};
  }
  // The close in the destructor reports no error, so fsync brings out a delayed write failure
  // before anything is installed.
  if (::fsync(out.fd) != 0) {
    return Error{"cannot write " + target.string() + ": " + std::strerror(errno)};
  }
  return success();
}

struct RemovedFolder {
  fs::path path;
  ~RemovedFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

}  // namespace

Result<void> install_staged(const StagedInstall& setup, const fs::path& package,
                            const fs::path& signed_manifest) {
  auto manifest = read_signed_manifest(signed_manifest);
  if (!manifest) return Error{std::string(k_refused) + manifest.error().text + "."};
  if (auto checked = check_manifest(setup, *manifest); !checked) {
    return Error{std::string(k_refused) + checked.error().text + "."};
  }
  auto folder = make_staging_folder(setup.staging_root);
  if (!folder) return Error{std::string(k_refused) + folder.error().text + "."};
  // Declared before the copy is made, so each later return removes the folder. install_copy
  // therefore has to be done with the copy when it returns.
  const RemovedFolder staged{*folder};
  const auto copy = *folder / manifest->manifest.file;
  if (auto copied = copy_checked(package, copy, manifest->manifest); !copied) {
    return Error{std::string(k_refused) + copied.error().text + "."};
  }
  return setup.install_copy(copy);
}

}  // namespace quorlet::updates
