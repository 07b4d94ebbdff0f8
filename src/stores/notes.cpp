/*
 * Keeps the notes as one JSON array in notes.json and shapes page input into stored notes. Saving,
 * updating and deleting a note begin a StoreChange, read the list through load_in under it, alter
 * it in memory and write the whole list back through the same change. load_in also puts in the
 * welcome note, whose deletion is remembered by a separate marker file. The reason a file could
 * not be read travels beside the notes to replace_json, so a writer must pass it on rather than
 * drop it.
 */
#include "stores/notes.h"

#include <algorithm>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/files.h"
#include "core/json_fields.h"
#include "core/unicode.h"
#include "stores/data_files.h"

namespace quorlet::stores {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view k_file_name = "notes.json";
constexpr std::string_view k_dismissed_marker = "notes_welcome_dismissed";

// Created and updated times are equal; the caller picks the time, and with it the note's place in
// the sorted list.
Note welcome_note(std::uint64_t time) {
  return Note{std::string(k_welcome_note_id),
              "Welcome to Quorlet Notes",
              "Welcome to Quorlet Notes.\n"
              "\n"
              "Press F7, or your custom Notes shortcut, to record a quick note from anywhere.\n"
              "Press it again to stop. Quorlet opens a review window so you can edit, add tags, "
              "and save without pasting into the active app.\n"
              "\n"
              "Saved notes appear here and can be searched later.",
              {"welcome"},
              time,
              time};
}

// The first `count` characters of the text.
std::string_view prefix_chars(std::string_view text, std::size_t count) {
  // decode_next moves `pos` past one character at a time, so the cut falls between characters and
  // not inside a UTF-8 sequence. A text shorter than `count` comes back whole.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count && pos < text.size(); ++i)
    unicode::decode_next(text, pos);
  return text.substr(0, pos);
}

struct NoteFields {
  std::string title;
  std::string plain_text;
  std::vector<std::string> tags;
};

// Shared by save_note and update_note so both clean input alike. The title is derived from the
// trimmed body, so a blank title with a blank body stays empty. Blank tags are dropped; repeated
// ones are kept.
NoteFields note_fields(std::string_view title, std::string_view body,
                       const std::vector<std::string>& tags) {
  NoteFields fields;
  fields.plain_text = std::string(unicode::trim(body));
  fields.title = std::string(unicode::trim(title));
  if (fields.title.empty()) fields.title = derive_title(fields.plain_text);
  for (const auto& tag : tags) {
    const auto trimmed = unicode::trim(tag);
    if (!trimmed.empty()) fields.tags.emplace_back(trimmed);
  }
  return fields;
}

// Times are whole seconds, so ties are likely; the stable sort leaves tied notes in their previous
// order.
void sort_newest_first(std::vector<Note>& notes) {
  std::stable_sort(notes.begin(), notes.end(),
                   [](const Note& a, const Note& b) { return a.updated_at > b.updated_at; });
}

}  // namespace

std::string derive_title(std::string_view text) {
  // Trimming comes before the line is cut, otherwise a leading blank line would give an empty
  // title: "\n\nBuy milk\r\nand eggs" becomes "Buy milk".
  std::string_view line = unicode::trim(text);
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::string title;
  const auto words = unicode::split_white_space(line);
  for (std::size_t i = 0; i < words.size() && i < 6; ++i) {
    if (i > 0) title += ' ';
    title += words[i];
  }
  // The limit counts characters, not bytes, and excludes the dots. Five nine-letter words make 49
  // characters; the first 40 end in the space after the fourth word, trimming leaves 39, and the
  // dots bring the title to 42.
  if (unicode::char_count(title) <= 40) return title;
  return std::string(unicode::trim(prefix_chars(title, 40))) + "...";
}

Result<Note> note_from_json(const json& value) {
  json_fields::FieldReader reader(value);
  Note note;
  reader.required("id", note.id);
  reader.required("title", note.title);
  reader.required("plainText", note.plain_text);
  reader.required("tags", note.tags);
  reader.required("createdAt", note.created_at);
  reader.required("updatedAt", note.updated_at);
  // One check after the last member covers them all; a partly filled note is not returned.
  if (!reader.ok()) return reader.error();
  return note;
}

ordered_json note_to_json(const Note& note) {
  return {{"id", note.id},     {"title", note.title},          {"plainText", note.plain_text},
          {"tags", note.tags}, {"createdAt", note.created_at}, {"updatedAt", note.updated_at}};
}

ordered_json notes_to_json(const std::vector<Note>& notes) {
  ordered_json out = ordered_json::array();
  for (const auto& note : notes)
    out.push_back(note_to_json(note));
  return out;
}

namespace {

// The notes of notes.json by the store's rule, without the welcome note: nothing for a missing
// or unreadable file.
StoreRead<std::vector<Note>> read_notes(const std::filesystem::path& path) {
  auto value = json_file::read_json(path);
  if (!value) return {{}, value.error().text};
  // A missing file gives no reason, unlike a failed read: with a reason set, load_in leaves the
  // file alone.
  if (!*value) return {};
  if (!(*value)->is_array()) return {{}, "not an array of notes"};
  std::vector<Note> notes;
  for (const auto& element : **value) {
    auto note = note_from_json(element);
    // One bad element makes the whole file unreadable, so a later save cannot quietly drop just
    // that note. The size is the index of the failing element, since those before it were all
    // pushed: a bad third element reports "note 2".
    if (!note) return {{}, "note " + std::to_string(notes.size()) + ": " + note.error().text};
    notes.push_back(std::move(*note));
  }
  return {std::move(notes), std::nullopt};
}

}  // namespace

NotesStore::NotesStore(const platform::AppDataDir& data_dir) : data_dir_(data_dir) {}

Result<StoreChange> NotesStore::begin_change() {
  auto path = data_file_path(data_dir_, k_file_name);
  if (!path) return path.error();
  return StoreChange::begin(std::move(*path));
}

std::vector<Note> NotesStore::load_notes() {
  auto path = data_file_path(data_dir_, k_file_name);
  if (!path) return {};
  // The load may write the welcome note, so it holds the file like any change; without the
  // lock (a directory that cannot be written) the notes are still shown.
  auto change = StoreChange::begin(*path);
  // Without the lock the notes come in file order, and no welcome note is added.
  if (!change) return read_notes(*path).value;
  return load_in(*change).value;
}

// The caller holds `change` from here until its own write, so the list it alters is still the one
// in the file.
StoreRead<std::vector<Note>> NotesStore::load_in(StoreChange& change) {
  if (!files::exists(change.path())) {
    // A failed write is ignored because the note can be shown anyway; the next load finds the file
    // still missing and tries again.
    std::vector<Note> first{welcome_note(unix_seconds())};
    (void)change.replace_json(notes_to_json(first), std::nullopt);
    return {std::move(first), std::nullopt};
  }
  auto read = read_notes(change.path());
  auto& notes = read.value;
  const bool has_welcome = std::any_of(
      notes.begin(), notes.end(), [](const Note& note) { return note.id == k_welcome_note_id; });
  const bool add_welcome = !has_welcome && !welcome_dismissed();
  if (add_welcome) {
    std::uint64_t time = unix_seconds();
    // The welcome note is dated just before the oldest time found, so it sorts last: notes with
    // times 500/700 and 300/900 give 299. A zero stays zero, as subtracting would wrap to the
    // largest value and put the note first. With no notes the current time stands.
    if (!notes.empty()) {
      std::uint64_t oldest = notes.front().created_at;
      for (const auto& note : notes)
        oldest = std::min({oldest, note.created_at, note.updated_at});
      time = oldest == 0 ? 0 : oldest - 1;
    }
    notes.push_back(welcome_note(time));
  }
  sort_newest_first(notes);
  // An unreadable file stays as it is until the user saves a note.
  if (add_welcome && !read.unreadable)
    (void)change.replace_json(notes_to_json(notes), std::nullopt);
  return read;
}

Result<void> NotesStore::save_notes(const std::vector<Note>& notes) {
  auto change = begin_change();
  if (!change) return change.error();
  // The current file is read only for its unreadable reason; its notes are replaced, not merged.
  return change->replace_json(notes_to_json(notes), read_notes(change->path()).unreadable);
}

bool NotesStore::welcome_dismissed() {
  auto path = data_file_path(data_dir_, k_dismissed_marker);
  return path && files::exists(*path);
}

Result<Note> NotesStore::save_note(std::string_view title, std::string_view body,
                                   const std::vector<std::string>& tags) {
  const auto now = unix_seconds();
  auto fields = note_fields(title, body, tags);
  Note note{crypto::uuid_v4(),
            std::move(fields.title),
            std::move(fields.plain_text),
            std::move(fields.tags),
            now,
            now};
  auto change = begin_change();
  if (!change) return change.error();
  auto read = load_in(*change);
  auto& notes = read.value;
  // The front is the right place without another sort, since load_in has already put the rest in
  // order.
  notes.insert(notes.begin(), note);
  // The cut falls at the end, on the least recently updated note: with 500 stored, the new one
  // makes 501 and the last goes.
  if (notes.size() > k_max_notes) notes.resize(k_max_notes);
  if (auto saved = change->replace_json(notes_to_json(notes), read.unreadable); !saved) {
    return saved.error();
  }
  return note;
}

Result<Note> NotesStore::update_note(std::string_view id, std::string_view title,
                                     std::string_view body, const std::vector<std::string>& tags) {
  auto change = begin_change();
  if (!change) {
    // A note that cannot be read cannot be found; the change's error is for one that can.
    const auto notes = load_notes();
    const bool known =
        std::any_of(notes.begin(), notes.end(), [&](const Note& n) { return n.id == id; });
    if (!known) return Error{"Note not found"};
    return change.error();
  }
  auto read = load_in(*change);
  auto& notes = read.value;
  const auto now = unix_seconds();
  auto found = std::find_if(notes.begin(), notes.end(), [&](const Note& n) { return n.id == id; });
  if (found == notes.end()) return Error{"Note not found"};
  auto fields = note_fields(title, body, tags);
  found->title = std::move(fields.title);
  found->plain_text = std::move(fields.plain_text);
  found->tags = std::move(fields.tags);
  found->updated_at = now;
  // Copied before the sort, which moves elements and can leave `found` pointing at another note.
  Note changed = *found;
  sort_newest_first(notes);
  if (auto saved = change->replace_json(notes_to_json(notes), read.unreadable); !saved) {
    return saved.error();
  }
  return changed;
}

Result<std::vector<Note>> NotesStore::delete_note(std::string_view id) {
  auto change = begin_change();
  if (!change) return change.error();
  auto read = load_in(*change);
  auto& notes = read.value;
  const bool deletes_welcome = id == k_welcome_note_id &&
                               std::any_of(notes.begin(), notes.end(),
                                           [](const Note& n) { return n.id == k_welcome_note_id; });
  // The marker is written before the list. Stopping between the two leaves the note in the file,
  // whereas the other order could leave it deleted but unmarked, and the next load would bring it
  // back.
  if (deletes_welcome) {
    if (auto marker = data_file_path(data_dir_, k_dismissed_marker)) {
      // Only written under the notes' lock, so a temporary left here is a dead writer's.
      files::remove_stale_temporaries(*marker);
      (void)files::write_file_atomic(*marker, "1");
    }
  }
  // An unknown id removes nothing and is not an error; the list is still written and returned.
  std::erase_if(notes, [&](const Note& note) { return note.id == id; });
  if (auto saved = change->replace_json(notes_to_json(notes), read.unreadable); !saved) {
    return saved.error();
  }
  // `notes` is a reference into `read`, so without the move the whole list would be copied.
  return std::move(notes);
}

}  // namespace quorlet::stores
