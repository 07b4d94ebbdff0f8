/*
 * Checks the desktop entry that starts the program at login, first as text and then as a file. The
 * text is read back through GLib's key file and shell parsers, so the tests compare the program
 * that would start and not the exact quoting. The tests on disk point XDG_CONFIG_HOME into a
 * temporary directory, switch launch at login on or off and look at the entry or at the error
 * text.
 */
#include "platform/linux/linux_autostart.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorlet::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// The executable a desktop session would start for the entry: the key file's string escapes,
// then the shell-like quoting of Exec, then the field codes ("%%" is a literal "%").
std::optional<std::string> started_program(const std::string& entry) {
  GKeyFile* file = g_key_file_new();
  std::optional<std::string> program;
  if (g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
    // Reading the value as a string already undoes the key file's backslash escapes, so the shell
    // parser sees only the quoting of Exec.
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gint argc = 0;
    gchar** argv = nullptr;
    // Exactly one argument is accepted. If "/opt/My Apps/quorlet" were written without quotes it
    // would split into two, and the result would be none.
    if (exec && g_shell_parse_argv(exec, &argc, &argv, nullptr) && argc == 1) {
      std::string arg = argv[0];
      // Drops one "%" of each pair and searches on behind the one that stays, so that it is not
      // paired again: "/tmp/100%%/q" becomes "/tmp/100%/q", and "%%%%" becomes "%%".
      for (std::size_t at = arg.find("%%"); at != std::string::npos; at = arg.find("%%", at + 1)) {
        arg.erase(at, 1);
      }
      program = arg;
    }
    // Both pointers may still be null here, when the key is missing or the parsing failed; the two
    // GLib functions accept that.
    g_strfreev(argv);
    g_free(exec);
  }
  g_key_file_free(file);
  return program;
}

class DesktopEntryExec : public ::testing::TestWithParam<const char*> {};

TEST_P(DesktopEntryExec, StartsExactlyTheExecutable) {
  const std::string path = GetParam();
  const auto entry = autostart_desktop_entry(path);
  EXPECT_TRUE(entry.starts_with("[Desktop Entry]\nType=Application\n"));
  EXPECT_EQ(started_program(entry), path);
}

// Apart from the plain first path, each holds something the entry must carry unharmed: a space, a
// double quote, a dollar sign with backticks, a backslash, a percent sign, or letters outside
// ASCII.
INSTANTIATE_TEST_SUITE_P(Paths, DesktopEntryExec,
                         ::testing::Values("/usr/bin/quorlet", "/opt/My Apps/quorlet",
                                           "/home/a\"b/quorlet", "/tmp/$HOME/`x`/q",
                                           "/tmp/back\\slash/q", "/tmp/100%/q",
                                           "/tmp/caf\u00e9 \u4f60\u597d/quorlet"));

class AutostartOnDisk : public ::testing::Test {
 protected:
  // Declared first because the two members below are built from its path.
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  std::filesystem::path entry = dir.path() / "config" / "autostart" / "quorlet.desktop";
};

TEST_F(AutostartOnDisk, OnWritesTheRunningExecutableAndOffRemovesIt) {
  LinuxAutostart autostart;
  ASSERT_TRUE(autostart.apply_launch_at_login(true).ok());
  // With no program given, the entry has to name the running executable, here the test program
  // itself.
  EXPECT_EQ(started_program(testing::read_text(entry)),
            std::filesystem::read_symlink("/proc/self/exe").string());
  // No temporary file may be left beside the finished entry.
  EXPECT_EQ(testing::names_starting_with(entry.parent_path(), "quorlet.desktop.tmp"),
            std::vector<std::string>{});

  ASSERT_TRUE(autostart.apply_launch_at_login(false).ok());
  EXPECT_FALSE(std::filesystem::exists(entry));
  // Off again, with nothing to remove, is fine.
  EXPECT_TRUE(autostart.apply_launch_at_login(false).ok());
}

TEST_F(AutostartOnDisk, ANamedProgramIsStartedInsteadOfTheRunningOne) {
  const std::filesystem::path program = "/opt/Quorlet Desktop/quorlet";
  ASSERT_TRUE(LinuxAutostart(program).apply_launch_at_login(true).ok());
  EXPECT_EQ(started_program(testing::read_text(entry)), program.string());
}

TEST_F(AutostartOnDisk, UnusableDirectoryFailsWithItsText) {
  // With a plain file at "config", no "autostart" directory can exist below it. Switching off
  // fails too, unlike the case where only the entry is missing.
  testing::write_text(dir.path() / "config", "a file where the directory should be");
  for (bool enabled : {true, false}) {
    auto applied = LinuxAutostart().apply_launch_at_login(enabled);
    ASSERT_FALSE(applied.ok());
    EXPECT_EQ(applied.error().text, "open autostart directory");
  }
}

TEST_F(AutostartOnDisk, WriteFailureIsEnableLaunchAtLogin) {
  // This creates the parent directory as well, so opening it succeeds and the failure comes from
  // writing the entry, which has a text of its own.
  std::filesystem::create_directories(entry);  // a directory cannot be replaced by the entry
  auto applied = LinuxAutostart().apply_launch_at_login(true);
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error().text, "enable launch at login");
}

// Does without the fixture, which would set XDG_CONFIG_HOME. With HOME unset as well there is
// nothing to derive the directory from.
TEST(AutostartWithoutHome, FailsToOpenTheDirectory) {
  ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  auto applied = LinuxAutostart().apply_launch_at_login(true);
  ASSERT_FALSE(applied.ok());
  EXPECT_EQ(applied.error().text, "open autostart directory");
}

}  // namespace
}  // namespace quorlet::platform
