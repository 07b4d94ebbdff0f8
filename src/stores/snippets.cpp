/*
 * Reads and writes the snippet list as a JSON array and finds a snippet's content by comparing
 * normalized keys. Nothing is cached: a lookup loads the file, normalizes each trigger in turn and
 * stops at the first match, so list order decides between duplicates. Loading turns any failure
 * into an empty list, while saving reports failures and needs to know whether the old file was
 * readable.
 */
#include "stores/snippets.h"

#include "core/crypto.h"
#include "core/json_fields.h"
#include "core/unicode.h"
#include "stores/data_files.h"

namespace quorlet::stores {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view k_file_name = "snippets.json";

// The ASCII ranges skip digits and letters and so cover all ASCII punctuation. Beyond ASCII only
// the listed marks count: U+2026, for instance, stays part of a trigger.
bool is_trigger_punctuation(char32_t c) {
  if (c < 0x80) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
  }
  switch (c) {
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x3001:
    case 0x3002:
    case 0x300A:
    case 0x300B:
    case 0x3010:
    case 0x3011:
    case 0xFF01:
    case 0xFF08:
    case 0xFF09:
    case 0xFF0C:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F:
      return true;
    default:
      return false;
  }
}

Result<Snippet> snippet_from_json(const json& value) {
  json_fields::FieldReader reader(value);
  Snippet snippet;
  // An id that is present but unusable leaves the reader failed, so only an absent one is
  // replaced. Loading does not write the new id back: until a save, each load gives that snippet a
  // different one.
  if (!reader.optional("id", snippet.id) && reader.ok()) snippet.id = crypto::uuid_v4();
  reader.required("trigger", snippet.trigger);
  reader.required("content", snippet.content);
  if (!reader.ok()) return reader.error();
  return snippet;
}

}  // namespace

// Quotes around `"Hello,  World!"` go first, then the `!`, and the result is `hello, world`; the
// inner comma stays. Stripping stops at the first character that is not trigger punctuation, a
// space included, so `! ? hi` gives `? hi`.
std::string normalize_trigger(std::string_view text) {
  std::string_view rest = unicode::trim(text);
  while (!rest.empty()) {
    std::size_t next = 0;
    if (!is_trigger_punctuation(unicode::decode_next(rest, next))) break;
    rest.remove_prefix(next);
  }
  while (!rest.empty()) {
    std::size_t start = rest.size();
    if (!is_trigger_punctuation(unicode::decode_previous(rest, start))) break;
    rest = rest.substr(0, start);
  }
  std::string joined;
  for (const auto piece : unicode::split_white_space(rest)) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  return unicode::to_lower(joined);
}

Result<std::vector<Snippet>> snippets_from_json(const json& value) {
  if (!value.is_array()) return Error{"expected an array of snippets"};
  std::vector<Snippet> snippets;
  snippets.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto snippet = snippet_from_json(value[i]);
    // One bad entry fails the whole array; the index in the message counts from 0.
    if (!snippet) return Error{"snippet " + std::to_string(i) + ": " + snippet.error().text};
    snippets.push_back(std::move(*snippet));
  }
  return snippets;
}

ordered_json snippets_to_json(const std::vector<Snippet>& snippets) {
  ordered_json out = ordered_json::array();
  for (const auto& snippet : snippets) {
    out.push_back({{"id", snippet.id}, {"trigger", snippet.trigger}, {"content", snippet.content}});
  }
  return out;
}

namespace {

// The snippets of snippets.json by the store's rule: none for a missing or unreadable file.
StoreRead<std::vector<Snippet>> read_snippets(const std::filesystem::path& path) {
  auto value = json_file::read_json(path);
  if (!value) return {{}, value.error().text};
  // A missing file is an empty list with no `unreadable` text, which keeps it apart from a file
  // that failed to parse.
  if (!*value) return {};
  auto snippets = snippets_from_json(**value);
  if (!snippets) return {{}, snippets.error().text};
  return {std::move(*snippets), std::nullopt};
}

}  // namespace

SnippetStore::SnippetStore(const platform::AppDataDir& data_dir) : data_dir_(data_dir) {}

std::vector<Snippet> SnippetStore::load_snippets() {
  auto path = data_file_path(data_dir_, k_file_name);
  if (!path) return {};
  return read_snippets(*path).value;
}

Result<void> SnippetStore::save_snippets(const std::vector<Snippet>& snippets) {
  auto path = data_file_path(data_dir_, k_file_name);
  if (!path) return path.error();
  auto change = StoreChange::begin(std::move(*path));
  if (!change) return change.error();
  // The old file is read only after the change has begun, so the verdict on it holds for the very
  // file being replaced.
  return change->replace_json(snippets_to_json(snippets), read_snippets(change->path()).unreadable);
}

std::optional<std::string> SnippetStore::find_snippet(std::string_view text) {
  const auto key = normalize_trigger(text);
  // Text such as "?!" has an empty key; without this return it would match any trigger made only
  // of punctuation.
  if (key.empty()) return std::nullopt;
  for (auto& snippet : load_snippets()) {
    if (normalize_trigger(snippet.trigger) == key) return std::move(snippet.content);
  }
  return std::nullopt;
}

}  // namespace quorlet::stores
