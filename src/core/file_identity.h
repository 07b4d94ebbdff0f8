#pragma once

// What tells one version of a file from another without reading it, so that a file read again
// and again (the hotkey bindings, at every key press) is parsed only when it has changed.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorlet::files {

// A file is taken as unchanged while all four stay equal. Store files are replaced by a
// rename, which gives them a new file number even when the size and time come out equal; a
// write in place within one timestamp tick keeping the size is the one change it can miss.
struct FileIdentity {
  std::uint64_t volume = 0;  // POSIX: st_dev; Windows: the volume serial number
  std::uint64_t file = 0;    // POSIX: st_ino; Windows: the file index
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // POSIX: ns since the epoch; Windows: 100 ns since 1601

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at the path (links followed); none when it cannot be read, as for a
// missing file. One stat on POSIX; open, query and close on Windows.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

}  // namespace quorlet::files
