/*
 * Adds, finds and removes the program's shortcuts in GNOME's settings, where a list of paths names
 * the entries and each entry holds a name, a command and a binding. Every public method first
 * calls open_list(), which confirms that both schemas exist, and then picks out the program's
 * paths by their common beginning. add() and remove() read the whole list, change only those paths
 * and write it back, so entries made by others survive.
 */
#include "platform/linux/gnome_shortcuts.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

namespace quorlet::platform {

namespace {

constexpr const char* k_list_schema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* k_list_key = "custom-keybindings";
constexpr const char* k_entry_schema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr std::string_view k_folder =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

struct Unref {
  void operator()(GSettings* settings) const { g_object_unref(settings); }
};
using Settings = std::unique_ptr<GSettings, Unref>;

// GSettings aborts the process on a schema it does not know: ask first.
Result<Settings> open_list() {
  // Null when no schemas can be found at all, which is then reported like a missing schema.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  for (const char* schema : {k_list_schema, k_entry_schema}) {
    GSettingsSchema* found =
        source ? g_settings_schema_source_lookup(source, schema, TRUE) : nullptr;
    if (!found)
      return Error{"GNOME's shortcut settings are not installed (no " + std::string(schema) + ")"};
    // The lookup returns a reference that the caller owns; only the schema's existence matters
    // here.
    g_settings_schema_unref(found);
  }
  return Settings(g_settings_new(k_list_schema));
}

std::vector<std::string> read_list(GSettings* list) {
  gchar** paths = g_settings_get_strv(list, k_list_key);
  std::vector<std::string> result;
  for (gchar** path = paths; path && *path; ++path)
    result.emplace_back(*path);
  g_strfreev(paths);
  return result;
}

Result<void> write_list(GSettings* list, const std::vector<std::string>& paths) {
  std::vector<const gchar*> texts;
  for (const auto& path : paths)
    texts.push_back(path.c_str());
  // GSettings reads the array up to a null pointer. The other pointers borrow from `paths`, which
  // outlives the call.
  texts.push_back(nullptr);
  if (!g_settings_set_strv(list, k_list_key, texts.data())) {
    return Error{"GNOME's shortcut list cannot be written"};
  }
  // GSettings writes in the background; without waiting here, a process that exits soon afterwards
  // could lose the change.
  g_settings_sync();
  return success();
}

void clear_entry(const std::string& path) {
  // The entry schema is relocatable and has no path of its own, so the path has to be given.
  // Resetting the keys removes the stored values, which dropping the path from the list would
  // leave behind.
  Settings entry(g_settings_new_with_path(k_entry_schema, path.c_str()));
  for (const char* key : {"name", "command", "binding"})
    g_settings_reset(entry.get(), key);
}

}  // namespace

GnomeShortcuts::GnomeShortcuts(std::string prefix) : prefix_(std::move(prefix)) {}

Result<bool> GnomeShortcuts::added() {
  auto list = open_list();
  if (!list) return list.error();
  const auto paths = read_list(list->get());
  const std::string ours = std::string(k_folder) + prefix_;
  return std::any_of(paths.begin(), paths.end(),
                     [&](const std::string& path) { return path.starts_with(ours); });
}

Result<void> GnomeShortcuts::add(const std::vector<DesktopShortcut>& shortcuts) {
  auto list = open_list();
  if (!list) return list.error();
  const std::string ours = std::string(k_folder) + prefix_;
  std::vector<std::string> wanted;
  for (const auto& shortcut : shortcuts) {
    // GSettings requires a path to end in a slash. With the prefix "quorlet-", the id "ask" gives
    // a last folder "quorlet-ask/".
    const std::string path = ours + shortcut.id + "/";
    // Entries are filled in before the list names them, so a path newly listed already has its
    // values.
    Settings entry(g_settings_new_with_path(k_entry_schema, path.c_str()));
    g_settings_set_string(entry.get(), "name", shortcut.name.c_str());
    g_settings_set_string(entry.get(), "command", shortcut.command.c_str());
    g_settings_set_string(entry.get(), "binding", shortcut.binding.c_str());
    wanted.push_back(path);
  }
  // The person's entries keep their places; ours that are no longer wanted go.
  std::vector<std::string> paths;
  for (auto& path : read_list(list->get())) {
    const bool mine = path.starts_with(ours);
    // If the list holds quorlet-a and quorlet-b and only quorlet-b is wanted, quorlet-a is cleared
    // and skipped while quorlet-b keeps its place.
    if (mine && std::find(wanted.begin(), wanted.end(), path) == wanted.end()) {
      clear_entry(path);
      continue;
    }
    paths.push_back(std::move(path));
  }
  for (const auto& path : wanted) {
    // Only paths not yet listed are appended, so adding the same shortcuts again does not
    // duplicate them.
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  }
  return write_list(list->get(), paths);
}

Result<void> GnomeShortcuts::remove() {
  auto list = open_list();
  if (!list) return list.error();
  const std::string ours = std::string(k_folder) + prefix_;
  std::vector<std::string> kept;
  for (auto& path : read_list(list->get())) {
    if (path.starts_with(ours)) {
      clear_entry(path);
    } else {
      kept.push_back(std::move(path));
    }
  }
  return write_list(list->get(), kept);
}

}  // namespace quorlet::platform
