/*
 * Runs a change of a store file in fixed steps: lock, move an unreadable file aside, write the new
 * content. The caller begins the change before it reads and keeps the StoreChange alive until
 * replace() has returned, since the object owns the lock. Failures come back as results and end
 * the sequence at the step that failed.
 */
#include "stores/data_files.h"

#include <fmt/chrono.h>

#include <ctime>

#include "core/log.h"

namespace quorlet::stores {

Result<std::filesystem::path> data_file_path(const platform::AppDataDir& data_dir,
                                             std::string_view name) {
  auto directory = data_dir.path();
  if (!directory) return directory.error();
  if (auto created = files::create_private_directories(*directory); !created) {
    return created.error();
  }
  return *directory / name;
}

namespace {

// "<name>.unreadable-YYYYMMDD-HHMMSS" in local time, with "-2", "-3"… when that name is taken
// (two moves within one second).
std::filesystem::path unreadable_copy_path(const std::filesystem::path& path) {
  const std::string base = path.string() + ".unreadable-" +
                           fmt::format("{:%Y%m%d-%H%M%S}", fmt::localtime(std::time(nullptr)));
  std::filesystem::path candidate = base;
  for (int n = 2; files::exists(candidate); ++n)
    candidate = base + "-" + std::to_string(n);
  return candidate;
}

}  // namespace

Result<StoreChange> StoreChange::begin(std::filesystem::path path) {
  // The lock is a file of its own, such as history.json.lock, because replace() may rename the
  // data file and a lock on that would move away with it.
  std::filesystem::path lock_path = path;
  lock_path += ".lock";
  auto lock = files::FileLock::acquire(lock_path);
  if (!lock)
    return Error{lock_path.string() + " cannot be used as a lock (" + lock.error().text + ")"};
  return StoreChange(std::move(path), std::move(*lock));
}

Result<void> StoreChange::replace(std::string_view content, const Unreadable& unreadable) {
  // Done under the lock, when no other change of this file can be halfway through its write.
  files::remove_stale_temporaries(path_);
  if (unreadable) {
    // The lock keeps other writers away, so the name chosen stays free until the rename.
    const auto aside = unreadable_copy_path(path_);
    std::error_code error;
    // The overload with an error code reports failure without throwing, so it can be logged and
    // returned like the others.
    std::filesystem::rename(path_, aside, error);
    if (error) {
      log::error(log::k_lib, "{} cannot be read ({}) and cannot be moved aside: {}", path_.string(),
                 *unreadable, error.message());
      return Error{error.message()};
    }
    log::error(log::k_lib, "{} cannot be read ({}); it was moved aside as {}", path_.string(),
               *unreadable, aside.filename().string());
  }
  // If this fails after a move, the old content is still found under the name it was moved to.
  return files::write_file_atomic(path_, content);
}

Result<void> StoreChange::replace_json(const nlohmann::ordered_json& value,
                                       const Unreadable& unreadable) {
  return replace(json_file::serialize_json(value), unreadable);
}

}  // namespace quorlet::stores
