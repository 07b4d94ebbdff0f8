#pragma once

// The data directory and the rules every store file shares: where a file lives, how it is
// replaced so that no reader ever sees half of it, and how it is read.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/files.h"
#include "platform/app_data_dir.h"

namespace quorlet::stores {

// The path of a file in the data directory; the directory is created when missing.
Result<std::filesystem::path> data_file_path(const platform::AppDataDir& data_dir,
                                             std::string_view name);

// Two-space pretty JSON, UTF-8 as is, no final newline.
std::string serialize_json(const nlohmann::ordered_json& value);

// Appends the text as a JSON string exactly as serialize_json writes it, for files that are
// written without building a JSON value first.
void append_json_string(std::string& out, std::string_view text);

// Writes the serialised value through a temporary file and renames it over the target.
Result<void> write_json_atomic(const std::filesystem::path& path,
                               const nlohmann::ordered_json& value);

// The whole text of a store file: none when its metadata cannot be read (a missing file), an
// error when it cannot be read or is not valid UTF-8.
Result<std::optional<std::string>> read_store_text(const std::filesystem::path& path);

// One JSON value followed by nothing but space, tab, carriage return and line feed, or why the
// text is not one (a description that quotes none of the text). The callback sees every parse
// event (duplicate members are found this way).
Result<nlohmann::json> parse_strict(std::string_view text,
                                    const nlohmann::json::parser_callback_t& callback = nullptr);

// The value of a store file read by the rules above: none when it is missing, an error saying
// why when it cannot be read or parsed.
Result<std::optional<nlohmann::json>> read_store_json(const std::filesystem::path& path);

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
