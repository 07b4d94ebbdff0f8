// GNOME's custom shortcuts through GSettings, with GNOME's schemas and GSettings' memory
// backend: nothing reaches the machine's own settings.

#include "platform/linux/gnome_shortcuts.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlet::platform {
namespace {

// The slash at the end is required: GSettings only takes paths that begin and end with one, and
// the tests append names such as "custom0/" directly to this.
constexpr const char* k_folder =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
// A relocatable schema, which has no path of its own. Its settings can only be opened together
// with an entry's path, as entry() and set_entry() do.
constexpr const char* k_entry_schema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";

// The memory backend lives as long as the process, so values written by one test are still there
// for the next. SetUp() writes the list afresh each time, but it resets none of the entries under
// our own prefix.
class GnomeShortcutsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before GSettings picks its backend, which it does once per process.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  }

  void SetUp() override {
    // The lookup answers null for a schema that is not installed, whereas g_settings_new() would
    // abort the whole test program.
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(g_settings_schema_source_get_default(),
                                        "org.gnome.settings-daemon.plugins.media-keys", TRUE);
    // Skipping returns from SetUp() with list_ still null. TearDown() runs even then, which is why
    // it checks the pointer.
    if (!schema) GTEST_SKIP() << "GNOME's schemas (gnome-settings-daemon-common) are missing";
    g_settings_schema_unref(schema);
    list_ = g_settings_new("org.gnome.settings-daemon.plugins.media-keys");
    // The person's own shortcut, and the list as they left it.
    set_entry(person_, "Terminal", "gnome-terminal", "<Super>t");
    set_list({person_});
  }

  void TearDown() override {
    if (list_) g_object_unref(list_);
  }

  std::vector<std::string> list() {
    // GSettings hands over a newly allocated array that ends with a null pointer. The paths are
    // copied out before g_strfreev() frees the array and its strings.
    gchar** paths = g_settings_get_strv(list_, "custom-keybindings");
    std::vector<std::string> result;
    for (gchar** path = paths; *path; ++path)
      result.emplace_back(*path);
    g_strfreev(paths);
    return result;
  }

  void set_list(const std::vector<std::string>& paths) {
    std::vector<const gchar*> texts;
    for (const auto& path : paths)
      texts.push_back(path.c_str());
    // GSettings finds the end of the array by this null, so an empty vector becomes an empty list.
    // The other pointers borrow from paths, which outlives the call.
    texts.push_back(nullptr);
    g_settings_set_strv(list_, "custom-keybindings", texts.data());
  }

  // Opens the entry anew for each read, so the answer comes from the backend. A key that was never
  // set, or was reset, reads as the schema's default.
  static std::string entry(const std::string& path, const char* key) {
    GSettings* settings = g_settings_new_with_path(k_entry_schema, path.c_str());
    gchar* value = g_settings_get_string(settings, key);
    std::string text = value;
    g_free(value);
    g_object_unref(settings);
    return text;
  }

  static void set_entry(const std::string& path, const char* name, const char* command,
                        const char* binding) {
    GSettings* settings = g_settings_new_with_path(k_entry_schema, path.c_str());
    g_settings_set_string(settings, "name", name);
    g_settings_set_string(settings, "command", command);
    g_settings_set_string(settings, "binding", binding);
    // The object can go at once: the values are kept in the backend under the path, not in the
    // object.
    g_object_unref(settings);
  }

  const std::string person_ = std::string(k_folder) + "custom0/";
  // A prefix, not a whole path: an id and a slash complete it, so "hold/" gives
  // ".../custom-keybindings/quorlet-hold/".
  const std::string ours_ = std::string(k_folder) + "quorlet-";
  GSettings* list_ = nullptr;
  GnomeShortcuts shortcuts_;
  // Each holds an id, a name, a command and a binding. The order matters, since the test of add()
  // expects the paths to be listed in this same order.
  const std::vector<DesktopShortcut> five_ = {
      {"transcribe", "Quorlet: transcribe", "'/usr/bin/quorlet' --action transcribe",
       "<Control><Shift>space"},
      {"translate", "Quorlet: translate", "'/usr/bin/quorlet' --action translate",
       "<Control><Alt><Shift>space"},
      {"hold", "Quorlet: hold", "'/usr/bin/quorlet' --action hold", "F6"},
      {"notes", "Quorlet: note", "'/usr/bin/quorlet' --action notes", "F7"},
      {"ask", "Quorlet: Ask", "'/usr/bin/quorlet' --action ask", "F8"}};
};

TEST_F(GnomeShortcutsTest, AddsTheFiveBesideThePersonsOwn) {
  EXPECT_EQ(shortcuts_.added().value(), false);
  ASSERT_TRUE(shortcuts_.add(five_));
  EXPECT_EQ(shortcuts_.added().value(), true);
  // The person's path keeps its place at the front and the five follow it in the order they were
  // given.
  const std::vector<std::string> expected = {
      person_,         ours_ + "transcribe/", ours_ + "translate/",
      ours_ + "hold/", ours_ + "notes/",      ours_ + "ask/"};
  EXPECT_EQ(list(), expected);
  EXPECT_EQ(entry(ours_ + "transcribe/", "binding"), "<Control><Shift>space");
  EXPECT_EQ(entry(ours_ + "ask/", "command"), "'/usr/bin/quorlet' --action ask");
  EXPECT_EQ(entry(ours_ + "hold/", "name"), "Quorlet: hold");
  EXPECT_EQ(entry(person_, "command"), "gnome-terminal");

  // Adding again (a binding changed) updates in place: nothing is listed twice.
  auto changed = five_;
  // Index 2 is "hold", whose binding goes from F6 to <Control>F9. Its id stays the same, and so
  // does its path.
  changed[2].binding = "<Control>F9";
  ASSERT_TRUE(shortcuts_.add(changed));
  EXPECT_EQ(list(), expected);
  EXPECT_EQ(entry(ours_ + "hold/", "binding"), "<Control>F9");
}

TEST_F(GnomeShortcutsTest, RemovesExactlyWhatItAdded) {
  ASSERT_TRUE(shortcuts_.add(five_));
  // The person adds another shortcut after ours, and one that merely looks alike.
  const std::string later = std::string(k_folder) + "custom1/";
  // Holds "quorlet-notes/" but does not begin with the prefix after the folder, so matching by a
  // mere substring would take it away too.
  const std::string lookalike = std::string(k_folder) + "my-quorlet-notes/";
  set_entry(later, "Files", "nautilus", "<Super>e");
  auto paths = list();
  paths.push_back(later);
  // After add() the person's path is at 0 and "transcribe" at 1, so index 2 puts the lookalike
  // between two of ours. Of the eight paths, three must survive the removal in their order, though
  // they are not neighbours.
  paths.insert(paths.begin() + 2, lookalike);
  set_list(paths);

  ASSERT_TRUE(shortcuts_.remove());
  EXPECT_EQ(list(), (std::vector<std::string>{person_, lookalike, later}));
  EXPECT_EQ(shortcuts_.added().value(), false);
  // Taking a path off the list does not clear the keys stored under it. The first and the last of
  // the five show that remove() resets those as well.
  for (const char* id : {"transcribe/", "ask/"}) {
    EXPECT_EQ(entry(ours_ + id, "command"), "") << "left behind: " << id;
  }
  EXPECT_EQ(entry(person_, "binding"), "<Super>t");
  EXPECT_EQ(entry(later, "command"), "nautilus");

  // Removing with nothing of ours there changes nothing.
  ASSERT_TRUE(shortcuts_.remove());
  EXPECT_EQ(list(), (std::vector<std::string>{person_, lookalike, later}));
}

}  // namespace
}  // namespace quorlet::platform
