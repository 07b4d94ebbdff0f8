#pragma once

// Whole-file reads and crash-safe whole-file writes.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quorlet::files {

// True when the file's metadata can be read.
bool exists(const std::filesystem::path& path);

// The whole content, or the operating system's error text.
Result<std::string> read_file(const std::filesystem::path& path);

// Writes the content to the path followed by ".tmp" and renames it over the target, so a
// reader, or a process killed at any moment, finds either the old or the new complete file.
// There is no flush to the disk: it would add tens of milliseconds to every dictation (the
// history is rewritten before the paste), and ext4 already writes a file replaced this way
// before the rename itself. The file is readable and writable by its owner only. On failure the
// target keeps its previous content and the error is the operating system's text.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view content);

// Creates the directory and any missing parents; a directory created here is private to the
// user (it will hold transcripts and keys). An existing directory is left as it is.
Result<void> create_private_directories(const std::filesystem::path& path);

}  // namespace quorlet::files
