/*
 * Builds the identity from a single stat; any failure of it, not just a missing file, gives none.
 */
#include <sys/stat.h>

#include "core/file_identity.h"

namespace quorlet::files {

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  // The time joins both fields: 2 s and 5 ns become 2'000'000'005.
  return FileIdentity{
      .volume = static_cast<std::uint64_t>(status.st_dev),
      .file = static_cast<std::uint64_t>(status.st_ino),
      .size = static_cast<std::uint64_t>(status.st_size),
      .modified =
          static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
  };
}

}  // namespace quorlet::files
