#pragma once

// Short texts with a title and tags, most recently updated first, in notes.json.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "platform/app_data_dir.h"
#include "stores/data_files.h"

namespace quorlet::stores {

struct Note {
  std::string id;
  std::string title;
  std::string plain_text;
  std::vector<std::string> tags;
  std::uint64_t created_at = 0;
  std::uint64_t updated_at = 0;

  bool operator==(const Note&) const = default;
};

inline constexpr std::string_view k_welcome_note_id = "welcome-to-quorlet-notes";
inline constexpr std::size_t k_max_notes = 500;

// The first line's first six words, cut to 40 characters with "..." when longer.
std::string derive_title(std::string_view text);

// A note of the file: all six members are required.
Result<Note> note_from_json(const nlohmann::json& value);
nlohmann::ordered_json note_to_json(const Note& note);
nlohmann::ordered_json notes_to_json(const std::vector<Note>& notes);

class NotesStore {
 public:
  explicit NotesStore(const platform::AppDataDir& data_dir);

  // The notes, newest update first; adds the welcome note until the user has deleted it.
  std::vector<Note> load_notes();
  // Replaces the file; one that cannot be read is moved aside first.
  Result<void> save_notes(const std::vector<Note>& notes);
  bool welcome_dismissed();

  // The page commands: each is one read-modify-write of notes.json.
  Result<Note> save_note(std::string_view title, std::string_view body,
                         const std::vector<std::string>& tags);
  Result<Note> update_note(std::string_view id, std::string_view title, std::string_view body,
                           const std::vector<std::string>& tags);
  Result<std::vector<Note>> delete_note(std::string_view id);

 private:
  // Every change of notes.json holds it, so concurrent saves, in this process or another, lose
  // nothing.
  Result<StoreChange> begin_change();
  StoreRead<std::vector<Note>> load_in(StoreChange& change);

  const platform::AppDataDir& data_dir_;
};

}  // namespace quorlet::stores
