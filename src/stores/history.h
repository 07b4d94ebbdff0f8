#pragma once

// Every delivered result, newest first, in history.json.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "platform/app_data_dir.h"
#include "stores/data_files.h"

namespace quorlet::stores {

struct HistoryEntry {
  std::string id;
  std::string text;
  std::uint64_t timestamp = 0;
  bool was_translated = false;
  std::optional<std::string> target_language;
  std::uint64_t duration_ms = 0;

  bool operator==(const HistoryEntry&) const = default;
};

struct HistoryStats {
  std::uint64_t total_transcriptions = 0;
  std::uint64_t total_translations = 0;
  std::uint64_t total_duration_ms = 0;

  bool operator==(const HistoryStats&) const = default;
};

nlohmann::ordered_json history_entry_to_json(const HistoryEntry& entry);
nlohmann::ordered_json history_to_json(const std::vector<HistoryEntry>& entries);
// The text of history.json for the entries: the same as serialising history_to_json, made
// without the intermediate value because the history has no size limit.
std::string history_file_text(const std::vector<HistoryEntry>& entries);

class HistoryStore {
 public:
  explicit HistoryStore(const platform::AppDataDir& data_dir);

  // The entries in file order with mis-decoded texts repaired; empty when the file is missing
  // or cannot be read whole.
  std::vector<HistoryEntry> load_history();
  // Replaces the file; one that cannot be read is moved aside first.
  Result<void> save_history(const std::vector<HistoryEntry>& entries);
  // Puts a new entry in front; never fails. Whether history is kept at all is the caller's
  // decision (the `saveHistory` setting).
  void append_history(std::string_view text, bool was_translated,
                      std::optional<std::string> target_language, std::uint64_t duration_ms);
  // Removes every entry with the id and returns what remains.
  Result<std::vector<HistoryEntry>> delete_history_entry(std::string_view id);
  Result<void> clear_history();
  HistoryStats history_stats();

 private:
  // Every change of history.json holds it, so concurrent changes, in this process or another,
  // lose nothing.
  Result<StoreChange> begin_change();

  const platform::AppDataDir& data_dir_;
};

}  // namespace quorlet::stores
