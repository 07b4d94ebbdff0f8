/*
 * Sends Ctrl+V and Ctrl+C through the keyboard class to a real focused window, then checks the
 * window's text and the clipboard.
 */
#include "platform/windows/input/win32_keyboard.h"

#include <gtest/gtest.h>

#include "platform/windows/input/win32_clipboard.h"
#include "platform/windows/input/win32_foreground.h"
#include "platform_windows/support/win32_text_window.h"

namespace quorlet::platform {
namespace {

using testing::eventually;
using testing::TextWindow;

// Control goes down first and comes up last, so the key falls inside the chord. Left down, Control
// would turn later keys into shortcuts.
void send_ctrl(Keyboard& keyboard, VirtualKey key) {
  ASSERT_EQ(keyboard.send_key(VirtualKey::Control, true), 1u);
  ASSERT_EQ(keyboard.send_key(key, true), 1u);
  ASSERT_EQ(keyboard.send_key(key, false), 1u);
  ASSERT_EQ(keyboard.send_key(VirtualKey::Control, false), 1u);
}

TEST(Win32Keyboard, CtrlVPastesTheClipboardIntoTheFocusedWindow) {
  TextWindow window(L"paste target");
  Win32Foreground().set_foreground_window(window.id());
  ASSERT_TRUE(eventually([&] { return ::GetForegroundWindow() == window.window(); }));

  Win32Clipboard clipboard;
  Win32Keyboard keyboard;
  const std::string text = "Grüße 你好 😀";
  ASSERT_TRUE(clipboard.write_text(text));
  send_ctrl(keyboard, VirtualKey::V);
  EXPECT_TRUE(eventually([&] { return window.text() == text; })) << window.text();

  // Ctrl+C copies the selection back: select all first, as a user would.
  ::SendMessageW(::GetWindow(window.window(), GW_CHILD), EM_SETSEL, 0, -1);
  // The clipboard still holds the pasted text, so without this overwrite the last check would pass
  // even if Ctrl+C did nothing.
  ASSERT_TRUE(clipboard.write_text("sentinel"));
  send_ctrl(keyboard, VirtualKey::C);
  EXPECT_TRUE(eventually([&] { return clipboard.read_text().value() == text; }));
}

}  // namespace
}  // namespace quorlet::platform
