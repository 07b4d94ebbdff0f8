#pragma once

// The data directory and the rules every store file shares: where a file lives, how it is
// replaced so that no reader ever sees half of it, and how it is read.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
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

// Writes the serialised value through "<name>.tmp" and renames it over the target.
Result<void> write_json_atomic(const std::filesystem::path& path,
                               const nlohmann::ordered_json& value);

// The whole text of a store file: none when its metadata cannot be read (a missing file), an
// error when it cannot be read or is not valid UTF-8.
Result<std::optional<std::string>> read_store_text(const std::filesystem::path& path);

// One JSON value followed by nothing but space, tab, carriage return and line feed; none on any
// syntax error. The callback sees every parse event (duplicate members are found this way).
std::optional<nlohmann::json> parse_strict(
    std::string_view text, const nlohmann::json::parser_callback_t& callback = nullptr);

// The value of a store file read by the rules above; none when it is missing, unreadable or
// unparseable, which every store but the settings treats alike.
std::optional<nlohmann::json> read_store_json(const std::filesystem::path& path);

}  // namespace quorlet::stores
