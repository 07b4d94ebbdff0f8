/*
 * Runs the package installer on copies of the test program. The fixture copies the program under a
 * chosen name, describes it by size and SHA-256, and hands it to install(); the started copy
 * appends its command line to the record file, which the tests read back. Environment variables,
 * inherited by the copy, choose its exit status and whether it tries to change its own file.
 */
#include "platform/windows/win32_package_installer.h"

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "platform_windows_system/support/stand_in.h"
#include "support/temp_dir.h"

namespace quorlet::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// A copy of the test program stands in for the downloaded installer; it records how it was
// started and ends with the status the test names.
class StandInInstaller : public ::testing::Test {
 protected:
  // copy_file throws when the target exists, so a test can use each name once.
  std::filesystem::path copy(const std::filesystem::path& name) {
    const auto package = dir.path() / name;
    std::filesystem::copy_file(testing::this_program(), package);
    return package;
  }

  // The package with the size and SHA-256 it has now.
  static SignedPackage as_signed(const std::filesystem::path& package) {
    const auto bytes = testing::read_text(package);
    const auto digest = crypto::sha256(bytes);
    return {package, package.parent_path() / "signed-manifest.json", bytes.size(),
            crypto::hex_encode(
                std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()))};
  }

  // Members are initialized in this order: record needs dir, and recording needs record.
  TempDir dir;
  std::filesystem::path record = dir.path() / "installer.txt";
  ScopedEnv recording{testing::k_record_variable, record.string()};
};

TEST_F(StandInInstaller, RunsTheInstallerSilentlyAndWaitsForIt) {
  // Spaces and an accented letter test the quoting, and the capital extension must still count as
  // a program.
  const auto package = copy(L"Quorlet Setup 1.2.0 \u00e9.EXE");
  ASSERT_TRUE(Win32PackageInstaller().install(as_signed(package)).ok());
  // Finished by now: the record is there without waiting.
  const auto starts = testing::recorded_starts(record);
  ASSERT_EQ(starts.size(), 1u);
  // The path must arrive as one argument despite its spaces, followed by the silent switch.
  EXPECT_EQ(starts[0], (std::vector<std::wstring>{package.wstring(), L"/S"}));
}

TEST_F(StandInInstaller, RunsOnlyTheCheckedBytesAndKeepsThemFromChangeUntilTheEnd) {
  const auto package = copy("quorlet-1.2.0.exe");
  auto changed = as_signed(package);
  // The right length for a SHA-256 in hex, 32 bytes at two digits each, but not this file's
  // digest.
  changed.sha256 = std::string(64, '0');
  auto refused = Win32PackageInstaller().install(changed);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text,
            "Update install failed: the package changed after it was checked.");
  EXPECT_TRUE(testing::recorded_starts(record).empty());

  const auto tampering = dir.path() / "tampering.txt";
  // From here on the started copy also tries to overwrite, rename and delete itself while
  // install() waits for it.
  ScopedEnv tamper{testing::k_tamper_variable, tampering.string()};
  ASSERT_TRUE(Win32PackageInstaller().install(as_signed(package)).ok());
  // One start proves that the copy ran, so the empty tampering file means that its attempts
  // failed, not that it made none.
  EXPECT_EQ(testing::recorded_starts(record).size(), 1u);
  EXPECT_EQ(testing::read_text(tampering), "");
}

TEST_F(StandInInstaller, AFailingInstallerFailsTheInstallWithItsStatus) {
  const auto package = copy("quorlet-1.2.0.exe");
  struct Case {
    const char* status;
    const char* text;
  };
  // Status 2 has a text of its own; other failures name the number. One package serves all three
  // cases.
  for (const Case& c :
       {Case{"2", "Update install failed: the installer stopped with an error."},
        Case{"1", "Update install failed: the installer ended with status 1."},
        Case{"1603", "Update install failed: the installer ended with status 1603."}}) {
    ScopedEnv status(testing::k_status_variable, c.status);
    auto installed = Win32PackageInstaller().install(as_signed(package));
    ASSERT_FALSE(installed.ok()) << c.status;
    EXPECT_EQ(installed.error().text, c.text);
  }
}

TEST_F(StandInInstaller, OnlyProgramsAreRun) {
  // Each copy is a working program with a matching digest, so only its name can cause the refusal.
  for (const char* name : {"quorlet-1.2.0.bat", "quorlet-1.2.0.cmd", "quorlet-1.2.0.msi",
                           "quorlet-1.2.0.deb", "quorlet-1.2.0"}) {
    auto installed = Win32PackageInstaller().install(as_signed(copy(name)));
    ASSERT_FALSE(installed.ok()) << name;
    EXPECT_EQ(installed.error().text,
              "Update install failed: the package is not a Windows installer.");
  }
  EXPECT_TRUE(testing::recorded_starts(record).empty());
}

TEST_F(StandInInstaller, AnInstallerThatCannotStartFailsWithTheSystemsText) {
  const auto missing = Win32PackageInstaller().install({dir.path() / "missing.exe", {}, 0, {}});
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().text.starts_with("Update install failed: ")) << missing.error().text;
  // Longer than the prefix plus a full stop, so some text from the system must stand between them.
  EXPECT_GT(missing.error().text.size(), std::string("Update install failed: .").size());

  const auto not_a_program = dir.path() / "truncated.exe";
  // Windows programs begin with "MZ", but nothing runnable follows. Size and digest are right, so
  // it is the start that has to fail.
  testing::write_text(not_a_program, "MZ but nothing else");
  const auto broken = Win32PackageInstaller().install(as_signed(not_a_program));
  ASSERT_FALSE(broken.ok());
  EXPECT_TRUE(broken.error().text.starts_with("Update install failed: ")) << broken.error().text;
}

}  // namespace
}  // namespace quorlet::platform
