/*
 * Checks the launch-at-login entry by switching it through the autostart class and reading the
 * registry directly. The fixture clears the value before each test and restores it afterwards, so
 * the tests neither depend on an existing entry nor leave one behind.
 */
#include "platform/windows/win32_autostart.h"

#include <gtest/gtest.h>

#include "platform_windows_system/support/registry.h"
#include "platform_windows_system/support/stand_in.h"

namespace quorlet::platform {
namespace {

using testing::registry_string;

// The Run value as it stands; none when there is none.
std::optional<testing::RegistryString> run_value() {
  return registry_string(HKEY_CURRENT_USER, Win32Autostart::k_run_key,
                         Win32Autostart::k_value_name);
}

// Passing no value makes the scoped string delete the entry, so each test starts with autostart
// off.
class RunValue : public ::testing::Test {
 protected:
  // Whatever the prefix held before is put back.
  testing::ScopedRegistryString restore{HKEY_CURRENT_USER, Win32Autostart::k_run_key,
                                        Win32Autostart::k_value_name, std::nullopt};
};

TEST_F(RunValue, OnWritesTheQuotedRunningExecutableAndOffRemovesIt) {
  Win32Autostart autostart;
  ASSERT_TRUE(autostart.apply_launch_at_login(true).ok());
  const auto value = run_value();
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(value->data, L"\"" + testing::this_program().wstring() + L"\"");
  // The size counts the terminating zero.
  EXPECT_EQ(value->size, (value->data.size() + 1) * sizeof(wchar_t));

  ASSERT_TRUE(autostart.apply_launch_at_login(false).ok());
  EXPECT_FALSE(run_value().has_value());
  // Off again, with nothing to remove, is fine.
  EXPECT_TRUE(autostart.apply_launch_at_login(false).ok());
}

TEST_F(RunValue, ANamedProgramIsRegisteredQuotedWhateverItsPathHolds) {
  for (const std::filesystem::path& program :
       {std::filesystem::path(L"C:\\Program Files\\Quorlet\\quorlet.exe"),
        std::filesystem::path(
            L"C:\\Users\\Zo\u00eb \u674e\\AppData\\Local\\Quorlet\\quorlet.exe")}) {
    ASSERT_TRUE(Win32Autostart(program).apply_launch_at_login(true).ok());
    const auto value = run_value();
    ASSERT_TRUE(value.has_value());
    // Without the quotes, C:\Program Files\... could be taken as the program C:\Program with
    // arguments.
    EXPECT_EQ(value->data, L"\"" + program.wstring() + L"\"");
  }
}

// Both calls write the same value name, so the later one must overwrite the entry; a leftover
// would still start the old place.
TEST_F(RunValue, OnAgainReplacesAValueThatNamesAnotherPlace) {
  const std::filesystem::path old_place(L"C:\\Old Place\\quorlet.exe");
  ASSERT_TRUE(Win32Autostart(old_place).apply_launch_at_login(true).ok());
  ASSERT_TRUE(Win32Autostart().apply_launch_at_login(true).ok());
  ASSERT_TRUE(run_value().has_value());
  EXPECT_EQ(run_value()->data, L"\"" + testing::this_program().wstring() + L"\"");
}

}  // namespace
}  // namespace quorlet::platform
