/*
 * Opens files as C runtime descriptors, keeps only regular ones, and has the last owner close
 * each.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <utility>

#include "httpd/open_file.h"

namespace quorlet::httpd {

std::optional<OpenFile> OpenFile::open(const std::filesystem::path& file) {
  // Binary mode keeps the bytes read in step with size(): text mode would turn each CRLF into a
  // single LF.
  const int fd = ::_wopen(file.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return std::nullopt;
  struct _stat64 info {};
  if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    ::_close(fd);
    return std::nullopt;
  }
  return OpenFile(fd, static_cast<std::uint64_t>(info.st_size));
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::_close(fd_);
    // The source is left with -1, so its destructor closes nothing.
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::_close(fd_);
}

int OpenFile::release() {
  return std::exchange(fd_, -1);
}

}  // namespace quorlet::httpd
