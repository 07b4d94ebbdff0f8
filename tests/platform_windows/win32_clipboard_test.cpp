/*
 * Exercises the clipboard class against the real Windows clipboard, which other programs share.
 * One test round-trips texts, one empties the clipboard to get a failed read, and one keeps it
 * open on a second thread to get a failed write.
 */
#include "platform/windows/input/win32_clipboard.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "platform_windows/support/win32_text_window.h"

namespace quorlet::platform {
namespace {

TEST(Win32Clipboard, TextComesBackAsWritten) {
  Win32Clipboard clipboard;
  // The empty text must read back as an empty string, not as a failed read. 😀 is U+1F600, which
  // takes two UTF-16 units (D83D DE00).
  const std::string texts[] = {
      "plain",
      "",
      "Grüße, 你好世界, 안녕하세요",
      "😀 𠀋 beyond the basic plane",
      "two\r\nlines\tand a tab",
      std::string(100000, 'x'),
  };
  for (const auto& text : texts) {
    ASSERT_TRUE(clipboard.write_text(text)) << text.substr(0, 40);
    const auto read = clipboard.read_text();
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, text) << text.substr(0, 40);
  }
}

TEST(Win32Clipboard, AClipboardWithoutTextIsAFailedRead) {
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  ::CloseClipboard();
  const auto read = Win32Clipboard().read_text();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text, "the clipboard holds no text");
}

TEST(Win32Clipboard, FailsWhenTheClipboardStaysOpenElsewhere) {
  // Another program holds the clipboard open through one of its windows.
  testing::TextWindow other(L"clipboard holder");
  std::promise<void> opened;
  std::promise<void> release;
  std::jthread holder([&opened, &other, released = release.get_future()] {
    ASSERT_TRUE(::OpenClipboard(other.window()));
    opened.set_value();
    released.wait();
    ::CloseClipboard();
  });
  opened.get_future().wait();
  const auto written = Win32Clipboard().write_text("blocked");
  // Released before the assertions: a failing ASSERT leaves the test, and the jthread would then
  // join a thread that still waits.
  release.set_value();
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().text.starts_with("cannot open the clipboard"))
      << written.error().text;
}

}  // namespace
}  // namespace quorlet::platform
