/*
 * Checks that a name can be claimed by one holder at a time, within a process and across
 * processes, and is free again once the holder is destroyed or killed. The cross-process test uses
 * a child copy of this program as the holder.
 */
#include "platform/windows/win32_single_instance.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform_windows_system/support/stand_in.h"

namespace quorlet::platform {
namespace {

// A name of this test process alone, so that a running program is never disturbed.
std::wstring test_name(const wchar_t* what) {
  return std::wstring(L"Local\\Quorlet.Test.") + what + L"." +
         std::to_wstring(::GetCurrentProcessId());
}

TEST(Win32SingleInstance, SecondClaimFailsWhileTheFirstIsHeld) {
  const auto name = test_name(L"held");
  Win32SingleInstance first(name);
  ASSERT_TRUE(first.acquire());
  EXPECT_TRUE(first.acquire());  // asking again keeps the claim
  // Both objects live on one thread, which could take the same Windows mutex twice, so the claim
  // has to belong to the object.
  Win32SingleInstance second(name);
  EXPECT_FALSE(second.acquire());
  Win32SingleInstance other(test_name(L"other"));
  EXPECT_TRUE(other.acquire());
}

TEST(Win32SingleInstance, ClaimIsFreeAgainOnceTheHolderIsGone) {
  const auto name = test_name(L"released");
  {
    Win32SingleInstance first(name);
    ASSERT_TRUE(first.acquire());
  }
  Win32SingleInstance next(name);
  EXPECT_TRUE(next.acquire());
}

TEST(Win32SingleInstance, TheProgramsOwnNameIsHeldAcrossProcessesAndFreedWhenKilled) {
  const std::wstring name = Win32SingleInstance::k_name;
  const std::wstring ready_name = name + L".ready";
  // Created before the child starts, so both sides use one event. It is manual-reset and stays
  // signalled even if the child sets it before the wait begins.
  HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
  ASSERT_NE(ready, nullptr);
  // This text must equal k_name: the child builds its event name from it, and a difference would
  // let the wait below run out after 30 seconds.
  testing::ChildProcess holder(testing::k_hold_variable, "Global\\Quorlet.Windows.SingleInstance");
  ASSERT_EQ(::WaitForSingleObject(ready, 30000), WAIT_OBJECT_0);
  ::CloseHandle(ready);

  Win32SingleInstance blocked;
  EXPECT_FALSE(blocked.acquire());
  // kill() returns only once the process has ended, so the next claim does not race with it.
  holder.kill();
  Win32SingleInstance next;
  EXPECT_TRUE(next.acquire());
}

TEST(Win32SingleInstance, ANameTheSystemRefusesIsNoClaim) {
  // Backslashes other than the namespace's are not allowed in a mutex name.
  Win32SingleInstance refused(L"Local\\Quorlet\\Test");
  EXPECT_FALSE(refused.acquire());
}

}  // namespace
}  // namespace quorlet::platform
