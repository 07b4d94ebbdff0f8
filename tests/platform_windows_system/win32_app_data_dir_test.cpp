/*
 * Checks the data folder twice: where it normally lies, and after the user's shell folder setting
 * in the registry has been pointed elsewhere for the length of a block.
 */
#include "platform/windows/win32_app_data_dir.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform_windows_system/support/registry.h"

namespace quorlet::platform {
namespace {

constexpr const wchar_t* k_shell_folders =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

TEST(Win32AppDataDir, IsQuorletInTheRoamingApplicationDataFolder) {
  auto path = Win32AppDataDir().path();
  ASSERT_TRUE(path.ok()) << path.error().text;
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->filename(), L"Quorlet");
  EXPECT_EQ(path->parent_path().filename(), L"Roaming");
  EXPECT_TRUE(std::filesystem::is_directory(path->parent_path()));
}

TEST(Win32AppDataDir, FollowsTheFolderWhereTheUserMovedIt) {
  const std::filesystem::path moved(L"C:\\users\\Public\\Donn\u00e9es \u6570\u636e");
  std::filesystem::create_directories(moved);
  {
    // Values under this key may hold variables such as %USERPROFILE%, hence the expandable type,
    // though this path has none.
    testing::ScopedRegistryString redirect(HKEY_CURRENT_USER, k_shell_folders, L"AppData",
                                           moved.wstring(), REG_EXPAND_SZ);
    auto path = Win32AppDataDir().path();
    ASSERT_TRUE(path.ok()) << path.error().text;
    EXPECT_EQ(*path, moved / L"Quorlet");
  }
  // The redirect has ended with its block, so the registry is restored before the folder goes.
  std::filesystem::remove_all(moved);
}

}  // namespace
}  // namespace quorlet::platform
