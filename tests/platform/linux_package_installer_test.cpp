/*
 * Runs LinuxPackageInstaller with a small shell script in place of the program that asks for
 * permission and installs. The script notes the arguments it got and then ends in the way a test
 * chose. The tests compare those arguments, and the texts made from exit statuses, signals and
 * error output.
 */
#include "platform/linux/linux_package_installer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace quorlet::platform {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

class LinuxPackageInstallerTest : public ::testing::Test {
 protected:
  // A stand-in for pkexec: records its arguments, then runs the given shell lines.
  std::filesystem::path stand_in(const std::string& lines) {
    // The name is the same on each call, so a new script replaces the last one and only one can be
    // in use at a time.
    const auto program = dir.path() / "installer";
    // Writes one argument per line. The given lines run last, so their exit status is the script's
    // own.
    write_text(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (dir.path() / "args").string() +
                            "\"\n" + lines + "\n");
    ::chmod(program.c_str(), 0755);
    return program;
  }

  TempDir dir;
  // The file names hold spaces, so an argument split on the way would show. Neither file is
  // created; only their paths are passed on.
  SignedPackage package{dir.path() / "quorlet 1.1.0.deb", dir.path() / "signed manifest.json", 3,
                        std::string(64, 'a')};
};

TEST_F(LinuxPackageInstallerTest, PassesThePackageAndItsManifestAsArgumentsWithoutAShell) {
  // The first string is the program and the rest are its leading arguments; the package and its
  // manifest come after them.
  LinuxPackageInstaller installer({stand_in("exit 0").string(), "/usr/libexec/helper"});
  auto installed = installer.install(package);
  ASSERT_TRUE(installed.ok()) << installed.error().text;
  EXPECT_EQ(read_text(dir.path() / "args"), "/usr/libexec/helper\n" + package.file.string() + "\n" +
                                                package.signed_manifest.string() + "\n");
}

TEST_F(LinuxPackageInstallerTest, FailuresBecomeTextsAPersonCanRead) {
  struct Case {
    const char* lines;
    const char* text;
  };
  // Statuses 126 and 127 have texts of their own, and others are given by number. Of the two lines
  // echoed to stderr only the last appears, in parentheses; "exit 3" prints nothing and gets no
  // parentheses. A script that kills itself has no exit status to report.
  for (const auto& [lines, text] : std::vector<Case>{
           {"exit 126", "Update install failed: permission to install was not given."},
           {"exit 127", "Update install failed: this account may not install software."},
           {"echo 'Reading package lists...' >&2; echo 'E: Sub-process /usr/bin/dpkg returned an "
            "error code (1)' >&2; exit 100",
            "Update install failed: the package manager ended with status 100 (E: Sub-process "
            "/usr/bin/dpkg returned an error code (1))."},
           {"exit 3", "Update install failed: the package manager ended with status 3."},
           {"kill -9 $$", "Update install failed: the installer was stopped."},
       }) {
    LinuxPackageInstaller installer({stand_in(lines).string()});
    auto installed = installer.install(package);
    ASSERT_FALSE(installed.ok()) << lines;
    EXPECT_EQ(installed.error().text, text);
  }
}

TEST_F(LinuxPackageInstallerTest, AMissingProgramIsNamed) {
  LinuxPackageInstaller installer({(dir.path() / "no-such-pkexec").string()});
  auto installed = installer.install(package);
  ASSERT_FALSE(installed.ok());
  // Only the program's name is looked for, so the rest of the wording is free to change.
  EXPECT_NE(installed.error().text.find("no-such-pkexec"), std::string::npos);
}

}  // namespace
}  // namespace quorlet::platform
