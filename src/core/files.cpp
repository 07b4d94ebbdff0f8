// The parts of the file helpers that every platform shares.

#include "core/files.h"

#include <system_error>

namespace quorlet::files {

void remove_stale_temporaries(const std::filesystem::path& path) {
  const std::string prefix = path.filename().string() + std::string(k_temporary_suffix);
  std::error_code error;
  for (std::filesystem::directory_iterator entry(path.parent_path(), error), end;
       !error && entry != end; entry.increment(error)) {
    if (entry->path().filename().string().starts_with(prefix)) {
      std::error_code ignored;  // one that cannot be removed is tried again at the next save
      std::filesystem::remove(entry->path(), ignored);
    }
  }
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  release();
}

}  // namespace quorlet::files
