#pragma once

// Whole-file reads, crash-safe whole-file writes, and the locks that keep two writers of one
// file apart.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quorlet::files {

// True when the file's metadata can be read.
bool exists(const std::filesystem::path& path);

// The whole content, or the operating system's error text.
Result<std::string> read_file(const std::filesystem::path& path);

// The temporary file of a write is named after its target followed by this and a unique ending.
inline constexpr std::string_view k_temporary_suffix = ".tmp";

// Writes the content to a temporary file beside the target, named after it with ".tmp" and a
// unique ending so that two writers never share one, and renames it over the target: a
// reader, or a process killed at any moment, finds either the old or the new complete file.
// There is no flush to the disk: it would add tens of milliseconds to every dictation (the
// history is rewritten before the paste), and ext4 already writes a file replaced this way
// before the rename itself. The file is readable and writable by its owner only. On failure the
// target keeps its previous content and the error is the operating system's text.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view content);

// Removes the temporary files that writers of the path killed mid-write left behind. Only
// while holding the path's FileLock, when no other writer can be halfway through.
void remove_stale_temporaries(const std::filesystem::path& path);

// An exclusive advisory lock on a lock file, held across threads and processes until it is
// destroyed (or its process ends). Two locks on one file exclude each other within one process
// too, so a thread that asks for a lock it already holds waits forever.
class FileLock {
 public:
  // Waits for the lock, creating the lock file (owner-only) when missing. The file is never
  // removed: a process that removed it could leave two holders on two different files.
  static Result<FileLock> acquire(const std::filesystem::path& lock_path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  void release();

  std::intptr_t handle_;  // the platform's handle of the open lock file; -1 once moved from
};

// Creates the directory and any missing parents, each private to the user (they will hold
// transcripts and keys). An existing directory that others may enter is made private; its
// existing parents are left as they are.
Result<void> create_private_directories(const std::filesystem::path& path);

}  // namespace quorlet::files
