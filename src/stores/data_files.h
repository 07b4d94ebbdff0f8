#pragma once

// The data directory and the rules every store file shares: where a file lives, what happens
// to one its store cannot read, and how changes of one file are kept apart.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/files.h"
#include "core/json_file.h"
#include "platform/app_data_dir.h"

namespace quorlet::stores {

// The path of a file in the data directory; the directory is created when missing.
Result<std::filesystem::path> data_file_path(const platform::AppDataDir& data_dir,
                                             std::string_view name);

// Why a store file that exists cannot be used by its store (not UTF-8, not JSON, a record that
// breaks the store's rules); none when it was read, or is missing.
using Unreadable = std::optional<std::string>;

// A store's value as its rule reads the file, and whether the file was unusable.
template <class T>
struct StoreRead {
  T value;
  Unreadable unreadable;
};

// One change of a store file: while it lasts, no other change of the same file runs, in this
// process or another. Every read-modify-write of a store reads and writes inside one.
class StoreChange {
 public:
  static Result<StoreChange> begin(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }
  // Replaces the file whole. A file that its store could not read (`unreadable` says why) is
  // moved aside first as "<name>.unreadable-YYYYMMDD-HHMMSS" and an error naming it and the
  // reason is logged, so nothing the user had is destroyed; when it cannot be moved, nothing is
  // written. Temporary files of writers that died halfway are removed.
  Result<void> replace(std::string_view content, const Unreadable& unreadable);
  Result<void> replace_json(const nlohmann::ordered_json& value, const Unreadable& unreadable);

 private:
  StoreChange(std::filesystem::path path, files::FileLock lock)
      : path_(std::move(path)), lock_(std::move(lock)) {}

  std::filesystem::path path_;
  files::FileLock lock_;
};

}  // namespace quorlet::stores
