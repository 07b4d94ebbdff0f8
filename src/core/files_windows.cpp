#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>
#include <utility>

#include "core/files.h"

namespace quorlet::files {

namespace {

Error os_error(DWORD code) {
  return Error{std::system_category().message(static_cast<int>(code))};
}

Error last_error() {
  return os_error(::GetLastError());
}

// Closes the handle on every path out of a function.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Hands the handle over, no longer closing it.
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  // Closes now and reports the result (a delayed write error can surface here).
  bool close() {
    const bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

// Every kind of sharing, so that a reader never stops a writer from renaming over the file.
constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<void> write_all(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, content.data(), chunk, &written, nullptr)) return last_error();
    content.remove_prefix(written);
  }
  return success();
}

// Creates the directory and its missing parents; anything that exists already is left as it
// is.
Result<void> make_missing_directories(const std::filesystem::path& path) {
  if (::CreateDirectoryW(path.c_str(), nullptr)) return success();
  const DWORD code = ::GetLastError();
  if (code == ERROR_ALREADY_EXISTS) return success();
  if (code != ERROR_PATH_NOT_FOUND) return os_error(code);
  const auto parent = path.parent_path();
  if (parent.empty() || parent == path) return os_error(code);
  if (auto made = make_missing_directories(parent); !made) return made;
  if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return last_error();
  }
  return success();
}

// Replaces the target by the temporary. A replace of the same file by another thread or process,
// or a scanner holding it for a moment, makes the call fail with a sharing error while it lasts:
// it is tried again for about a second.
bool replace(const std::filesystem::path& temporary, const std::filesystem::path& target) {
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD code = ::GetLastError();
    if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt == 100) {
      return false;
    }
    ::Sleep(10);
  }
}

// Opens a file as itself, never through a symbolic link or junction, and takes it only when it
// is an ordinary file on a disk: a link could lead a reader, or a lock's creation, anywhere.
Result<HANDLE> open_regular(const std::filesystem::path& path, DWORD disposition) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, k_share_all, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  Handle owner(file);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file, &info)) return last_error();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Error{"it is a symbolic link"};
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      ::GetFileType(file) != FILE_TYPE_DISK) {
    return Error{"it is not a regular file"};
  }
  return owner.release();
}

}  // namespace

bool exists(const std::filesystem::path& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result<std::string> read_file(const std::filesystem::path& path) {
  auto opened = open_regular(path, OPEN_EXISTING);
  if (!opened) return opened.error();
  Handle file(*opened);
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.get(), &size)) return last_error();
  // Sized from the metadata, so a large file is read in one allocation; a file that changes
  // size meanwhile is still read to its end.
  std::string content(static_cast<std::size_t>(size.QuadPart > 0 ? size.QuadPart : 0) + 1, '\0');
  std::size_t length = 0;
  for (;;) {
    if (length == content.size()) content.resize(content.size() * 2 + 4096);
    const DWORD wanted =
        static_cast<DWORD>(std::min<std::size_t>(content.size() - length, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(file.get(), content.data() + length, wanted, &got, nullptr)) {
      return last_error();
    }
    if (got == 0) break;
    length += got;
  }
  content.resize(length);
  return content;
}

// The temporary's unique ending is the process id and a count: a name left behind by a killed
// process of the same id is skipped, as the file is only ever created new.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view content) {
  static std::atomic<unsigned> count{0};
  std::filesystem::path temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = path;
    temporary += std::string(k_temporary_suffix) + "." + std::to_string(::GetCurrentProcessId()) +
                 "-" + std::to_string(count++);
    // The file inherits the access rules of its folder: the user's own, in the data directory.
    created = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE &&
        (::GetLastError() != ERROR_FILE_EXISTS || attempt == 100)) {
      return last_error();
    }
  }
  Handle file(created);
  auto fail = [&](DWORD code) -> Result<void> {
    ::DeleteFileW(temporary.c_str());
    return os_error(code);
  };
  if (auto written = write_all(file.get(), content); !written) {
    file.close();
    ::DeleteFileW(temporary.c_str());
    return written;
  }
  if (!file.close()) return fail(::GetLastError());
  if (!replace(temporary, path)) return fail(::GetLastError());
  return success();
}

Result<FileLock> FileLock::acquire(const std::filesystem::path& lock_path) {
  // Read access is enough for the lock, so a lock file made read-only still serves.
  auto opened = open_regular(lock_path, OPEN_ALWAYS);
  if (!opened) return opened.error();
  HANDLE file = *opened;
  OVERLAPPED whole_file{};
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole_file)) {
    const DWORD code = ::GetLastError();
    ::CloseHandle(file);
    return os_error(code);
  }
  return FileLock(reinterpret_cast<std::intptr_t>(file));
}

void FileLock::release() {
  if (handle_ == -1) return;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED whole_file{};
  // Closing would unlock too, but only once the system gets to it.
  ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole_file);
  ::CloseHandle(file);
  handle_ = -1;
}

// The user's folders on Windows are private through their inherited access rules, so nothing
// is changed on a folder that exists.
Result<void> create_private_directories(const std::filesystem::path& path) {
  if (auto made = make_missing_directories(path); !made) return made;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return os_error(ERROR_DIRECTORY);
  return success();
}

}  // namespace quorlet::files
