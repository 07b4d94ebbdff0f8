#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/files.h"

namespace quorlet::files {

namespace {

Error os_error(int code) {
  return Error{std::system_category().message(code)};
}

// Closes the descriptor on every path out of a function.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result (a delayed write error can surface here).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

Result<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return success();
}

// Creates the directory and its missing parents, each private to the user; anything that
// exists already is left as it is.
Result<void> make_missing_directories(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return success();
  if (errno != ENOENT) return os_error(errno);
  const auto parent = path.parent_path();
  if (parent.empty() || parent == path) return os_error(ENOENT);
  if (auto made = make_missing_directories(parent); !made) return made;
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
  return success();
}

// Opens a file without following a symbolic link in its last component and without waiting on
// it, and takes it only when it is a regular file: a FIFO with no writer would block the opener
// (and its reads) for good, and a link could lead a reader, or a lock's creation, anywhere.
Result<int> open_regular(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    const int code = errno;
    struct stat link;
    if (code == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return Error{"it is a symbolic link"};
    }
    return os_error(code);
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int code = errno;
    ::close(fd);
    return os_error(code);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Error{"it is not a regular file"};
  }
  return fd;
}

}  // namespace

bool exists(const std::filesystem::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::string> read_file(const std::filesystem::path& path) {
  auto opened = open_regular(path, O_RDONLY);
  if (!opened) return opened.error();
  Descriptor fd(*opened);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return os_error(errno);
  // Sized from the metadata, so a large file is read in one allocation; a file that changes
  // size meanwhile is still read to its end.
  std::string content(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 1, '\0');
  std::size_t length = 0;
  for (;;) {
    if (length == content.size()) content.resize(content.size() * 2 + 4096);
    const ssize_t got = ::read(fd.get(), content.data() + length, content.size() - length);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  content.resize(length);
  return content;
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view content) {
  std::string temporary = path.string() + std::string(k_temporary_suffix) + ".XXXXXX";
  Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));  // owner-only, like the target
  if (fd.get() < 0) return os_error(errno);
  auto fail = [&](int code) -> Result<void> {
    ::unlink(temporary.c_str());
    return os_error(code);
  };
  if (auto written = write_all(fd.get(), content); !written) {
    ::unlink(temporary.c_str());
    return written;
  }
  if (fd.close() != 0) return fail(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  return success();
}

Result<FileLock> FileLock::acquire(const std::filesystem::path& lock_path) {
  // Read access is enough for flock, so a lock file made read-only still serves.
  auto opened = open_regular(lock_path, O_RDONLY | O_CREAT);
  if (!opened) return opened.error();
  const int fd = *opened;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int code = errno;
    ::close(fd);
    return os_error(code);
  }
  return FileLock(fd);
}

void FileLock::release() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing the last descriptor unlocks
  handle_ = -1;
}

Result<void> create_private_directories(const std::filesystem::path& path) {
  if (auto made = make_missing_directories(path); !made) return made;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return os_error(errno);
  if (!S_ISDIR(info.st_mode)) return os_error(ENOTDIR);
  // An earlier version created it open to everyone; making it private again may fail (another
  // owner), which leaves it as it was.
  if ((info.st_mode & 077) != 0 && info.st_uid == ::geteuid()) {
    (void)::chmod(path.c_str(), info.st_mode & 07700);
  }
  return success();
}

}  // namespace quorlet::files
