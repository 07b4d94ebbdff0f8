#pragma once

// How a JSON file of the program is written and read: pretty UTF-8 text replaced whole so no
// reader ever sees half of it, and read strictly.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quorlet::json_file {

// Two-space pretty JSON, UTF-8 as is, no final newline.
std::string serialize_json(const nlohmann::ordered_json& value);

// Appends the text as a JSON string exactly as serialize_json writes it, for files that are
// written without building a JSON value first.
void append_json_string(std::string& out, std::string_view text);

// Writes the serialised value through a temporary file and renames it over the target.
Result<void> write_json_atomic(const std::filesystem::path& path,
                               const nlohmann::ordered_json& value);

// The whole text of a file: none when its metadata cannot be read (a missing file), an error
// when it cannot be read or is not valid UTF-8.
Result<std::optional<std::string>> read_text(const std::filesystem::path& path);

// One JSON value followed by nothing but space, tab, carriage return and line feed, or why the
// text is not one (a description that quotes none of the text). The callback sees every parse
// event (duplicate members are found this way).
Result<nlohmann::json> parse_strict(std::string_view text,
                                    const nlohmann::json::parser_callback_t& callback = nullptr);

// The value of a file read by the rules above: none when it is missing, an error saying why
// when it cannot be read or parsed.
Result<std::optional<nlohmann::json>> read_json(const std::filesystem::path& path);

}  // namespace quorlet::json_file
