/*
 * Drives a Win32Tray without a user, by sending its window the messages that the menu and the
 * notification area would send. The three actions only note their names in a list, so each test
 * can compare what ran, and in which order.
 */
#include "app/win32/win32_tray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlet::app {
namespace {

class TrayTest : public testing::Test {
 protected:
  TrayTest()
      : tray_({.open = [this] { ran_.push_back("open"); },
               .toggle_recording = [this] { ran_.push_back("record"); },
               .quit = [this] { ran_.push_back("quit"); }},
              ::LoadIconW(nullptr, IDI_APPLICATION)) {}

  // Declared before the tray, so it is built first and destroyed last: the actions write to it and
  // may be called at any time in the tray's life.
  std::vector<std::string> ran_;
  Win32Tray tray_;
};

TEST_F(TrayTest, HasTheThreeItemsInOrderAlwaysEnabledWithoutMarks) {
  ASSERT_NE(tray_.menu(), nullptr);
  ASSERT_EQ(::GetMenuItemCount(tray_.menu()), 3);
  const struct {
    UINT id;
    const wchar_t* text;
  } items[] = {{Win32Tray::k_open, L"Open Quorlet"},
               {Win32Tray::k_record, L"Start / stop recording"},
               {Win32Tray::k_quit, L"Quit Quorlet"}};
  for (int position = 0; position < 3; ++position) {
    wchar_t text[64] = {};
    // Filled in afresh for each item, because the call replaces cch with the length of the text it
    // copied, which would shorten the room for the next one.
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = std::size(text);
    ASSERT_TRUE(::GetMenuItemInfoW(tray_.menu(), position, TRUE, &info));
    EXPECT_EQ(info.wID, items[position].id);
    EXPECT_STREQ(text, items[position].text);
    EXPECT_EQ(info.fType & MFT_SEPARATOR, 0u);
    EXPECT_EQ(info.fState & (MFS_DISABLED | MFS_CHECKED), 0u);
  }
}

// The items are sent in an order other than the menu's, so each must find its own action. The
// number 99 belongs to none of them and must run nothing.
TEST_F(TrayTest, EachItemRunsItsAction) {
  for (UINT id :
       {UINT{Win32Tray::k_record}, UINT{Win32Tray::k_open}, UINT{Win32Tray::k_quit}, 99u}) {
    ::SendMessageW(tray_.window(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
  }
  EXPECT_EQ(ran_, (std::vector<std::string>{"record", "open", "quit"}));
}

TEST_F(TrayTest, ALeftClickOpensOnItsRelease) {
  // None of these may open the window, not even the press or the double click. Only the left
  // button's release does, so one click opens once.
  for (UINT mouse : {WM_LBUTTONDOWN, WM_MBUTTONUP, WM_MOUSEMOVE, WM_LBUTTONDBLCLK}) {
    ::SendMessageW(tray_.window(), Win32Tray::k_icon_message, 1, mouse);
  }
  EXPECT_TRUE(ran_.empty());
  ::SendMessageW(tray_.window(), Win32Tray::k_icon_message, 1, WM_LBUTTONUP);
  EXPECT_EQ(ran_, std::vector<std::string>{"open"});
}

TEST_F(TrayTest, ARightClickShowsTheMenuAndOpensNothing) {
  // The menu runs a loop of its own until it closes; a timer closes it from inside.
  static bool menu_shown = false;
  // Static because the timer takes a plain function, so the lambda cannot capture a local
  // variable. It is reset here since it keeps its value when the test is repeated.
  menu_shown = false;
  // The timer must be set before the click is sent, since SendMessage does not return while the
  // menu is open.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    // The thread's menu mode is what proves that a menu was open. Calling EndMenu alone would not
    // show it.
    if (::GetGUIThreadInfo(::GetCurrentThreadId(), &info) && (info.flags & GUI_INMENUMODE)) {
      menu_shown = true;
    }
    ::EndMenu();
  });
  ::SendMessageW(tray_.window(), Win32Tray::k_icon_message, 1, WM_RBUTTONUP);
  ::KillTimer(nullptr, timer);
  EXPECT_TRUE(menu_shown);
  EXPECT_TRUE(ran_.empty());
}

TEST_F(TrayTest, IsInTheNotificationArea) {
  EXPECT_TRUE(tray_.added()) << tray_.added().error().text;
}

}  // namespace
}  // namespace quorlet::app
