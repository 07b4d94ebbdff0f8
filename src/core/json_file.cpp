/*
 * Writes and reads JSON files by one set of rules. Writing goes from `serialize_json` to the
 * atomic file write; reading goes from `read_text` through `parse_strict`, and failures travel
 * back as `Error` values. `append_json_string` is a second writer for strings and has to stay byte
 * for byte in step with the options in `serialize_json`.
 */
#include "core/json_file.h"

#include "core/files.h"
#include "core/json_error.h"
#include "core/unicode.h"

namespace quorlet::json_file {

std::string serialize_json(const nlohmann::ordered_json& value) {
  // Invalid UTF-8 cannot come from a parsed file; should a caller pass some, it is replaced
  // rather than aborting the save.
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Copies runs of plain characters in one go and breaks them only at a quote, a backslash or a byte
// below 0x20; the bytes of multi-byte characters are 0x80 or more and pass unchanged.
void append_json_string(std::string& out, std::string_view text) {
  // Replacing bad bytes is left to the serialiser, so both writers give the same result.
  if (!unicode::valid_utf8(text)) {
    out += serialize_json(nlohmann::ordered_json(std::string(text)));
    return;
  }
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the characters not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0x0f]);
    }
  }
  out.append(text, run);
  out.push_back('"');
}

Result<void> write_json_atomic(const std::filesystem::path& path,
                               const nlohmann::ordered_json& value) {
  return files::write_file_atomic(path, serialize_json(value));
}

Result<std::optional<std::string>> read_text(const std::filesystem::path& path) {
  if (!files::exists(path)) return std::optional<std::string>{};
  auto text = files::read_file(path);
  if (!text) return text.error();
  if (!unicode::valid_utf8(*text)) return Error{"stream did not contain valid UTF-8"};
  return std::optional<std::string>(std::move(*text));
}

Result<nlohmann::json> parse_strict(std::string_view text,
                                    const nlohmann::json::parser_callback_t& callback) {
  // The reader would skip a byte-order mark silently; it is not white space, so it fails.
  if (text.starts_with("\xEF\xBB\xBF")) return Error{"it begins with a byte-order mark"};
  // Only the library's own exceptions become errors; anything else a callback throws passes on to
  // the caller.
  try {
    auto value = nlohmann::json::parse(text, callback, /*allow_exceptions=*/true,
                                       /*ignore_comments=*/false);
    if (value.is_discarded()) return Error{"the parser discarded the document"};
    return value;
  } catch (const nlohmann::json::exception& error) {
    return Error{json_error_text(error)};
  }
}

Result<std::optional<nlohmann::json>> read_json(const std::filesystem::path& path) {
  auto text = read_text(path);
  if (!text) return text.error();
  // This tests the inner optional: a text that is present but empty goes on to the parser and is
  // an error, not a missing file.
  if (!*text) return std::optional<nlohmann::json>{};
  auto value = parse_strict(**text);
  if (!value) return value.error();
  return std::optional<nlohmann::json>(std::move(*value));
}

}  // namespace quorlet::json_file
