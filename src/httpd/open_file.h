#pragma once

// A regular file open for reading, with its size, owning its descriptor: a response that sends
// it straight from the descriptor holds none of it in memory.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorlet::httpd {

class OpenFile {
 public:
  // Nullopt when the file cannot be opened or is not a regular file (a FIFO would block the
  // reader, a folder has nothing to send).
  static std::optional<OpenFile> open(const std::filesystem::path& file);

  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();

  int descriptor() const { return fd_; }
  std::uint64_t size() const { return size_; }
  // Hands the descriptor to a new owner, which closes it.
  int release();

 private:
  OpenFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace quorlet::httpd
