#include <windows.h>

#include "core/file_identity.h"

namespace quorlet::files {

namespace {

std::uint64_t join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

// GetFileAttributesEx would be one call, but it gives no file number, so a replacement of
// equal size within the clock's tick would go unseen.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  // No access rights asked: the query needs none, and no writer or renamer is held up.
  const HANDLE file =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool queried = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  if (!queried) return std::nullopt;
  return FileIdentity{
      .volume = info.dwVolumeSerialNumber,
      .file = join(info.nFileIndexHigh, info.nFileIndexLow),
      .size = join(info.nFileSizeHigh, info.nFileSizeLow),
      .modified = static_cast<std::int64_t>(
          join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
  };
}

}  // namespace quorlet::files
