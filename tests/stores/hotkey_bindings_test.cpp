/*
 * Tests that one HotkeyBindingsFile object, kept alive across reads, gives the default bindings
 * when the settings file is absent or broken, and picks up a new version of the file at its next
 * read. Each change case follows one path: a file holding F6 is written and read twice, one of the
 * writers puts F9 in its place, and the same reader must then answer F9. Nothing tells the reader
 * about the write, so it has to find out from the file itself.
 */
#include "stores/hotkey_bindings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_secret_protector.h"
#include "stores/settings.h"
#include "support/temp_dir.h"

namespace quorlet::stores {
namespace {

using testing::TempDir;
using testing::write_text;

// Both key codes have three digits (117 and 120) and both names two characters, which is what
// keeps the two texts equally long. A key such as F10 would let a size check alone notice the
// change and weaken the same-size cases.
const hotkey::Hotkey k_f6{117, 0, false, false, false, "F6"};
const hotkey::Hotkey k_f9{120, 0, false, false, false, "F9"};

// The settings file's text with the hold binding on the key; F6 and F9 give texts of one size.
std::string settings_text_holding(const hotkey::Hotkey& hold) {
  Settings settings = default_settings();
  settings.hold_hotkey = hold;
  return json_file::serialize_json(settings_to_json(settings));
}

// Member order matters: data_dir, file and bindings are initialised from members declared above
// them, and the directory is destroyed last.
struct Profile {
  TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  std::filesystem::path file = dir.path() / k_settings_file_name;
  HotkeyBindingsFile bindings{data_dir};
};

TEST(HotkeyBindingsFile, WithoutAReadableFileGivesTheDefaultsAndWritesNothing) {
  Profile profile;
  EXPECT_EQ(profile.bindings.read().hold, default_settings().hold_hotkey);
  EXPECT_FALSE(std::filesystem::exists(profile.file));

  // JSON that stops after the colon. The reader has already met a missing file, so this also
  // covers going from no file to a broken one.
  write_text(profile.file, "{\"holdHotkey\": ");
  EXPECT_EQ(profile.bindings.read().hold, default_settings().hold_hotkey);

  platform::FakeAppDataDir nowhere(std::nullopt);
  EXPECT_EQ(HotkeyBindingsFile(nowhere).read().hold, default_settings().hold_hotkey);
}

// How the second version of the file is written after the first was read; `first_written` is
// the first version's modification time.
using WriteSecondVersion = std::function<void(Profile&, std::filesystem::file_time_type)>;

struct ChangeCase {
  const char* name;
  WriteSecondVersion write;
};

class HotkeyBindingsChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(HotkeyBindingsChange, IsSeenAtTheNextRead) {
  Profile profile;
  write_text(profile.file, settings_text_holding(k_f6));
  // Taken before the reads so that a writer can set this exact time, or one just after it, on the
  // second version.
  const auto first_written = std::filesystem::last_write_time(profile.file);
  ASSERT_EQ(profile.bindings.read().hold, k_f6);
  // The second read of an unchanged file lets a reader that remembers its last result do so; the
  // write below must then make it drop that result.
  ASSERT_EQ(profile.bindings.read().hold, k_f6);

  // A failed ASSERT inside a writer leaves only the writer, so the read below still runs.
  GetParam().write(profile, first_written);
  EXPECT_EQ(profile.bindings.read().hold, k_f9);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, HotkeyBindingsChange,
    ::testing::Values(
        ChangeCase{"SavedByTheSettingsStore",
                   [](Profile& profile, std::filesystem::file_time_type) {
                     platform::FakeSecretProtector protector;
                     platform::FakeAutostart autostart;
                     // A separate store on the same directory, with no link to profile.bindings
                     // except the file.
                     SettingsStore store(profile.data_dir, protector, autostart);
                     auto settings = store.load_settings();
                     ASSERT_TRUE(settings.ok()) << settings.error().text;
                     settings->hold_hotkey = k_f9;
                     ASSERT_TRUE(store.save_settings(*settings).ok());
                   }},
        // A replacement by rename is another file even when its size and time are equal.
        ChangeCase{"RenamedOverWithTheSameSizeAndTime",
                   [](Profile& profile, std::filesystem::file_time_type first_written) {
                     const auto next = profile.dir.path() / "settings.json.next";
                     write_text(next, settings_text_holding(k_f9));
                     // The time is set before the rename, which keeps it, so the new file never
                     // appears under the final name with a different time.
                     std::filesystem::last_write_time(next, first_written);
                     std::filesystem::rename(next, profile.file);
                   }},
        // The same file, rewritten within the same second.
        ChangeCase{"RewrittenInPlaceWithTheSameSizeAMicrosecondLater",
                   [](Profile& profile, std::filesystem::file_time_type first_written) {
                     write_text(profile.file, settings_text_holding(k_f9));
                     // Writing gave the file the current time; this sets it to one microsecond
                     // after the first version, a step that a comparison in whole seconds would
                     // miss.
                     std::filesystem::last_write_time(profile.file,
                                                      first_written + std::chrono::microseconds(1));
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlet::stores
