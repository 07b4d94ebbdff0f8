/*
 * Stores one token as a sealed blob in a file of the private data directory. `path` creates the
 * directory when needed, and the other methods call it each time.
 */
#include "platform/linux/portal/restore_token_file.h"

#include "core/files.h"

namespace quorlet::platform {

RestoreTokenFile::RestoreTokenFile(const AppDataDir& data_dir, SecretProtector& protector)
    : data_dir_(data_dir), protector_(protector) {}

Result<std::filesystem::path> RestoreTokenFile::path() const {
  auto directory = data_dir_.path();
  if (!directory) return directory.error();
  if (auto created = files::create_private_directories(*directory); !created) {
    return created.error();
  }
  return *directory / "remote_desktop_token.dat";
}

std::optional<std::string> RestoreTokenFile::read() {
  auto file = path();
  if (!file) return std::nullopt;
  auto blob = files::read_file(*file);
  if (!blob) return std::nullopt;
  // Every failure ends as none, so callers cannot tell a missing file from an unreadable one.
  return protector_.unprotect(*blob);
}

Result<void> RestoreTokenFile::write(std::string_view token) {
  // Sealed first, so a failure here leaves an earlier file untouched.
  auto blob = protector_.protect(token);
  if (!blob) return blob.error();
  auto file = path();
  if (!file) return file.error();
  return files::write_file_atomic(*file, *blob);
}

void RestoreTokenFile::remove() {
  auto file = path();
  if (!file) return;
  std::error_code ignored;
  std::filesystem::remove(*file, ignored);
}

}  // namespace quorlet::platform
