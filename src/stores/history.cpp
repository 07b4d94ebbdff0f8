/*
 * Keeps the history as one JSON array, newest entry first, which each change reads and rewrites
 * whole. A change takes the lock through begin_change(), reads under it, edits the list in memory
 * and passes the new text to replace(), together with the reason if the old file was unreadable.
 * Reading turns parser events into entries through a small state machine; writing builds the text
 * directly, with the member names the reader knows. Loading and statistics take no lock and get an
 * empty list when the file cannot be read.
 */
#include "stores/history.h"

#include <charconv>
#include <limits>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/json_error.h"
#include "core/log.h"
#include "core/mojibake.h"
#include "core/unicode.h"
#include "stores/data_files.h"

namespace quorlet::stores {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view k_file_name = "history.json";

// Reads history.json straight into entries, without building a JSON value first: every append
// reads the whole file, which has no size limit. `text` is required, an absent `id` becomes a
// new random one, other members have defaults, unknown members are skipped, and a member of
// the wrong type fails the whole file.
class HistoryReader final : public nlohmann::json_sax<json> {
 public:
  // Entries completed so far. After a refusal this holds only those before the fault, and
  // read_history() discards them.
  std::vector<HistoryEntry> entries;
  // Why the file was refused.
  std::string problem = "not valid JSON";

  bool null() override { return scalar(Kind::null); }
  bool boolean(bool value) override {
    // Each handler stores a value only if the current member has its type; scalar() then decides
    // whether the type was allowed at all.
    if (depth_ == k_in_entry && field_ == Field::was_translated) entry_.was_translated = value;
    return scalar(Kind::boolean);
  }
  // The parser reports negative integers here and the others through number_unsigned, so a
  // timestamp of -5 is refused. So is 5.0, which arrives as a float.
  bool number_integer(number_integer_t) override { return scalar(Kind::other); }
  bool number_unsigned(number_unsigned_t value) override {
    if (depth_ == k_in_entry && field_ == Field::timestamp) entry_.timestamp = value;
    if (depth_ == k_in_entry && field_ == Field::duration_ms) entry_.duration_ms = value;
    return scalar(Kind::unsigned_number);
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(Kind::other); }
  bool binary(binary_t&) override { return scalar(Kind::other); }
  bool string(string_t& value) override {
    if (depth_ == k_in_entry) {
      switch (field_) {
        case Field::id:
          // The parser lets a handler move from the string it passes, which saves copying long
          // texts. When a member is repeated, its last value wins.
          entry_.id = std::move(value);
          has_id_ = true;
          break;
        case Field::text:
          entry_.text = std::move(value);
          has_text_ = true;
          break;
        case Field::target_language:
          entry_.target_language = std::move(value);
          break;
        default:
          break;
      }
    }
    return scalar(Kind::string);
  }

  // Only an object directly inside the outer array starts an entry. The flags and the entry are
  // reset here because the previous entry was moved out; field_ needs no reset, as a key comes
  // before each value.
  bool start_object(std::size_t) override {
    if (depth_ == k_in_array) {
      entry_ = HistoryEntry{};
      has_id_ = has_text_ = false;
      depth_ = k_in_entry;
      return true;
    }
    return nest();
  }
  bool end_object() override {
    if (depth_ != k_in_entry) return unnest();
    // Reached only when the member is absent; a `text` of another type was already refused by
    // scalar() or nest().
    if (!has_text_) return refuse("missing member `text`");
    if (!has_id_) entry_.id = crypto::uuid_v4();
    entries.push_back(std::move(entry_));
    depth_ = k_in_array;
    return true;
  }
  bool start_array(std::size_t) override {
    // Only the outermost array is the list. In [[1]] the second bracket arrives at k_in_array and
    // nest() refuses it.
    if (depth_ == k_outside) {
      depth_ = k_in_array;
      return true;
    }
    return nest();
  }
  bool end_array() override {
    if (depth_ == k_in_array) {
      depth_ = k_outside;
      return true;
    }
    return unnest();
  }
  bool key(string_t& name) override {
    // Keys at deeper levels are ignored, so in {"extra": {"text": 5}} the inner name does not
    // count as the entry's text and its number is accepted.
    if (depth_ == k_in_entry) field_ = field_named(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    // Replaces the default reason with the parser's own; returning false makes sax_parse() report
    // failure.
    problem = json_error_text(error);
    return false;
  }

 private:
  enum class Field { other, id, text, timestamp, was_translated, target_language, duration_ms };
  enum class Kind { null, boolean, unsigned_number, string, other };
  static constexpr int k_outside = 0;
  static constexpr int k_in_array = 1;
  static constexpr int k_in_entry = 2;  // deeper levels are inside a member nobody reads

  static Field field_named(std::string_view name) {
    if (name == "id") return Field::id;
    if (name == "text") return Field::text;
    if (name == "timestamp") return Field::timestamp;
    if (name == "wasTranslated") return Field::was_translated;
    if (name == "targetLanguage") return Field::target_language;
    if (name == "durationMs") return Field::duration_ms;
    return Field::other;
  }

  // null is accepted for the target language alone among the known members: "targetLanguage": null
  // means none, while "id": null fails the file.
  static bool accepts(Field field, Kind kind) {
    switch (field) {
      case Field::id:
      case Field::text:
        return kind == Kind::string;
      case Field::timestamp:
      case Field::duration_ms:
        return kind == Kind::unsigned_number;
      case Field::was_translated:
        return kind == Kind::boolean;
      case Field::target_language:
        return kind == Kind::string || kind == Kind::null;
      case Field::other:
        return true;
    }
    return false;
  }

  bool refuse(std::string why) {
    // The number is the count of finished entries and so starts at 0: a fault in the third entry
    // reads "entry 2".
    problem = "entry " + std::to_string(entries.size()) + ": " + std::move(why);
    return false;
  }
  // Only known members are refused, so the name is one of ours, never text from the file.
  bool refuse_member() {
    // Indexed by the value of Field, so the order must follow that enum; the empty first name
    // stands for Field::other.
    static constexpr std::string_view names[] = {
        "", "id", "text", "timestamp", "wasTranslated", "targetLanguage", "durationMs"};
    return refuse("`" + std::string(names[static_cast<int>(field_)]) + "` of the wrong type");
  }
  bool refuse_document() {
    problem = "not an array of objects";
    return false;
  }

  // A value that is not an object or array: only entries may sit in the array, and a known
  // member must have its type.
  bool scalar(Kind kind) {
    if (depth_ == k_in_entry) {
      // Clears a string that an earlier `targetLanguage` in the same entry may have set.
      if (kind == Kind::null && field_ == Field::target_language) entry_.target_language.reset();
      return accepts(field_, kind) || refuse_member();
    }
    // Deeper values pass unread. At the two outer levels a plain value means the wrong document
    // shape, as in 5 or [5].
    return depth_ > k_in_entry || refuse_document();
  }
  // An object or array as a value: allowed only for members nobody reads.
  bool nest() {
    if (depth_ < k_in_entry) return refuse_document();
    if (depth_ == k_in_entry && field_ != Field::other) return refuse_member();
    // Objects and arrays share one counter, which works because the parser guarantees matching
    // brackets. For "extra": [{"a": 1}] it goes 2, 3, 4 and back to 2, where the entry's own
    // members are read again.
    ++depth_;
    return true;
  }
  bool unnest() {
    --depth_;
    return true;
  }

  int depth_ = k_outside;
  Field field_ = Field::other;
  HistoryEntry entry_;
  // These flags tell an absent member from an empty one: "text": "" is a valid entry.
  bool has_id_ = false;
  bool has_text_ = false;
};

// The largest 64-bit value has 20 digits, so the buffer suffices and to_chars() cannot fail. It
// writes no terminating zero, hence the append by range.
void append_number(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

// The names must stay equal to those in field_named(): the reader skips a name it does not know,
// and the value would be lost at the next rewrite.
std::string history_file_text(const std::vector<HistoryEntry>& entries) {
  if (entries.empty()) return "[]";
  std::string out;
  // A guess at the size per entry that only saves reallocations; longer entries still fit.
  out.reserve(entries.size() * 256);
  out += "[\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    out += "  {\n    \"id\": ";
    json_file::append_json_string(out, entry.id);
    out += ",\n    \"text\": ";
    json_file::append_json_string(out, entry.text);
    out += ",\n    \"timestamp\": ";
    append_number(out, entry.timestamp);
    out += ",\n    \"wasTranslated\": ";
    out += entry.was_translated ? "true" : "false";
    out += ",\n    \"targetLanguage\": ";
    if (entry.target_language) {
      json_file::append_json_string(out, *entry.target_language);
    } else {
      out += "null";
    }
    out += ",\n    \"durationMs\": ";
    append_number(out, entry.duration_ms);
    // JSON allows no comma after the last element, so the last entry closes without one.
    out += i + 1 < entries.size() ? "\n  },\n" : "\n  }\n";
  }
  out += "]";
  return out;
}

// The members keep the order written here, the same as in the file. Both branches for the target
// language are wrapped in ordered_json because the conditional operator needs one common type.
ordered_json history_entry_to_json(const HistoryEntry& entry) {
  return {{"id", entry.id},
          {"text", entry.text},
          {"timestamp", entry.timestamp},
          {"wasTranslated", entry.was_translated},
          {"targetLanguage",
           entry.target_language ? ordered_json(*entry.target_language) : ordered_json(nullptr)},
          {"durationMs", entry.duration_ms}};
}

ordered_json history_to_json(const std::vector<HistoryEntry>& entries) {
  // Made an array explicitly, since a default value is null and an empty history must give [].
  ordered_json out = ordered_json::array();
  for (const auto& entry : entries)
    out.push_back(history_entry_to_json(entry));
  return out;
}

namespace {

// The entries of history.json by the store's rule: nothing for a missing or unreadable file.
StoreRead<std::vector<HistoryEntry>> read_history(const std::filesystem::path& path) {
  auto text = json_file::read_text(path);
  // A reason beside the empty list makes the next replace() move the file aside. A missing file,
  // handled next, carries no reason, so there is nothing to move.
  if (!text) return {{}, text.error().text};
  if (!*text) return {};
  // Checked by hand because the JSON parser skips a leading byte-order mark and would accept the
  // file.
  if ((*text)->starts_with("\xEF\xBB\xBF")) return {{}, "it begins with a byte-order mark"};
  HistoryReader reader;
  if (!json::sax_parse(**text, &reader)) return {{}, std::move(reader.problem)};
  // The repair happens in memory; it reaches the file when an append or a deletion writes the list
  // back. Plain ASCII text is left as it is.
  for (auto& entry : reader.entries) {
    if (unicode::classify_utf8(entry.text) != unicode::Utf8Kind::ascii)
      entry.text = unicode::repair_mojibake(entry.text);
  }
  return {std::move(reader.entries), std::nullopt};
}

}  // namespace

HistoryStore::HistoryStore(const platform::AppDataDir& data_dir) : data_dir_(data_dir) {}

std::vector<HistoryEntry> HistoryStore::load_history() {
  auto path = data_file_path(data_dir_, k_file_name);
  // A caller cannot tell a failure from an empty history here.
  if (!path) return {};
  return read_history(*path).value;
}

// Read the file only after this has returned: an entry list read earlier could miss another
// process's change and overwrite it.
Result<StoreChange> HistoryStore::begin_change() {
  auto path = data_file_path(data_dir_, k_file_name);
  if (!path) return path.error();
  return StoreChange::begin(std::move(*path));
}

Result<void> HistoryStore::save_history(const std::vector<HistoryEntry>& entries) {
  auto change = begin_change();
  if (!change) return change.error();
  // The old file is read only to learn whether it is unusable; its entries are replaced by the
  // given ones.
  return change->replace(history_file_text(entries), read_history(change->path()).unreadable);
}

void HistoryStore::append_history(std::string_view text, bool was_translated,
                                  std::optional<std::string> target_language,
                                  std::uint64_t duration_ms) {
  // The steps sit in a lambda so that each failure ends in the one warning below. The function
  // returns nothing, so its caller does not learn of it.
  auto saved = [&]() -> Result<void> {
    auto change = begin_change();
    if (!change) return change.error();
    auto history = read_history(change->path());
    // Inserted at the front to keep the newest entry first.
    history.value.insert(history.value.begin(),
                         HistoryEntry{crypto::uuid_v4(), std::string(text), unix_seconds(),
                                      was_translated, std::move(target_language), duration_ms});
    return change->replace(history_file_text(history.value), history.unreadable);
  }();
  if (!saved) log::warn(log::k_lib, "history entry not saved: {}", saved.error().text);
}

Result<std::vector<HistoryEntry>> HistoryStore::delete_history_entry(std::string_view id) {
  auto change = begin_change();
  if (!change) return change.error();
  auto history = read_history(change->path());
  // Removes each entry with this id, should it occur more than once. An unknown id is no error:
  // the file is rewritten with the same entries and the full list is returned.
  std::erase_if(history.value, [&](const HistoryEntry& entry) { return entry.id == id; });
  if (auto saved = change->replace(history_file_text(history.value), history.unreadable); !saved) {
    return saved.error();
  }
  // A member of a local variable is not moved implicitly on return, so without std::move the list
  // would be copied.
  return std::move(history.value);
}

// Leaves a file holding "[]" rather than deleting it, and an unreadable one is still moved aside
// first.
Result<void> HistoryStore::clear_history() {
  return save_history({});
}

HistoryStats HistoryStore::history_stats() {
  HistoryStats stats;
  for (const auto& entry : load_history()) {
    ++stats.total_transcriptions;
    if (entry.was_translated) ++stats.total_translations;
    // Saturates instead of wrapping: a damaged file must not show a small total.
    const auto room = std::numeric_limits<std::uint64_t>::max() - stats.total_duration_ms;
    // With the total 5 below the maximum and an entry of 9, room is 5 and the total stops at the
    // maximum.
    stats.total_duration_ms += std::min(entry.duration_ms, room);
  }
  return stats;
}

}  // namespace quorlet::stores
