/*
 * Runs paste_text, capture_selection and the X11 clipboard, keyboard and foreground classes
 * against a real X server, with a text window as the target. The fixture starts a server for each
 * test and opens the three objects on it. The tests then compare what the window reports, where
 * the focus is and what other clipboard readers receive. Without GTK or Xvfb they are skipped.
 */
#include <gtest/gtest.h>
// After GoogleTest: X.h defines None, a name GoogleTest uses.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "output/text_output.h"
#include "platform/linux/x11/x11_clipboard.h"
#include "platform/linux/x11/x11_foreground.h"
#include "platform/linux/x11/x11_keyboard.h"
#include "support/text_window.h"
#include "support/x_server.h"

namespace quorlet::output {
namespace {

using platform::X11Clipboard;
using platform::X11Foreground;
using platform::X11Keyboard;
using testing::ChildProcess;
using testing::TextWindow;

class X11TextOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef QUORLET_TEXT_WINDOW
    GTEST_SKIP() << "needs GTK 3 for the target window";
#else
    // The server comes first: the three objects opened below, and later the windows, need it to
    // connect to.
    x_server_ = testing::XServer::start();
    if (!x_server_) GTEST_SKIP() << "needs Xvfb";
    clipboard_ = open_or_fail(X11Clipboard::open());
    keyboard_ = open_or_fail(X11Keyboard::open());
    foreground_ = open_or_fail(X11Foreground::open());
#endif
  }

  // An ASSERT macro cannot be used in a function that returns a value, so the error is recorded as
  // a failure and null is returned.
  template <class T>
  static std::unique_ptr<T> open_or_fail(Result<std::unique_ptr<T>> opened) {
    if (!opened) ADD_FAILURE() << opened.error().text;
    return opened ? std::move(*opened) : nullptr;
  }

  std::unique_ptr<TextWindow> focused_window(const std::string& text, const std::string& mode) {
#ifdef QUORLET_TEXT_WINDOW
    auto window = TextWindow::open(QUORLET_TEXT_WINDOW, text, mode);
    if (!window) return nullptr;
    foreground_->set_foreground_window(window->id());
    return window;
#else
    return nullptr;
#endif
  }

  // What another application finds on the clipboard, asked through the X server.
  static Result<std::string> clipboard_seen_from_outside() {
    auto other = X11Clipboard::open();
    if (!other) return other.error();
    return (*other)->read_text();
  }

  // Declared first so that it is destroyed last: the three objects go away while the server still
  // runs.
  std::unique_ptr<testing::XServer> x_server_;
  std::unique_ptr<X11Clipboard> clipboard_;
  std::unique_ptr<X11Keyboard> keyboard_;
  std::unique_ptr<X11Foreground> foreground_;
};

TEST_F(X11TextOutputTest, TheFocusedWindowIsTheForegroundWindow) {
  EXPECT_EQ(foreground_->foreground_window(), std::nullopt);
  auto window = focused_window("", "caret");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(foreground_->foreground_window(), window->id());
}

TEST_F(X11TextOutputTest, FocusReachesTheWindowWhenTheWindowManagerIgnoresTheRequest) {
  auto first = focused_window("first", "caret");
  auto second = focused_window("second", "caret");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // A window manager that announces the active window but never acts on requests to change it.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  // Xlib takes format 32 data as an array of long, so the id is held in a Window, which is as
  // wide.
  const auto announced = static_cast<Window>(second->id());
  XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&announced), 1);
  // Xlib buffers requests; the property must have reached the server before foreground_ is asked
  // to change the focus.
  XSync(display, False);

  foreground_->set_foreground_window(first->id());
  Window focus = None;
  int revert_to = 0;
  XGetInputFocus(display, &focus, &revert_to);
  XCloseDisplay(display);
  EXPECT_EQ(static_cast<platform::WindowId>(focus), first->id());
}

TEST_F(X11TextOutputTest, PastesIntoTheFocusedField) {
  auto window = focused_window("", "caret");
  ASSERT_NE(window, nullptr);
  // Each paste must reach the field, including after the clipboard changed hands once.
  const std::vector<std::string> pastes = {"Grüße — 世界 ✓ naïve", " zweite Zeile", " 🎙️"};
  // The caret stays behind the inserted text, so the field grows: after two pastes it holds the
  // first text followed by the second. A stale clipboard would insert the first text twice.
  std::string expected;
  for (const auto& text : pastes) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(paste_text(*clipboard_, *keyboard_, text));
    expected += text;
    // The window handles the keys in its own time, so its report has to be waited for.
    EXPECT_EQ(window->wait_for_text(expected), expected);
    const auto left_on_clipboard = clipboard_seen_from_outside();
    ASSERT_TRUE(left_on_clipboard.ok()) << left_on_clipboard.error().text;
    EXPECT_EQ(*left_on_clipboard, text);
  }
}

TEST_F(X11TextOutputTest, CapturesTheSelectionAndRestoresTheClipboard) {
  struct Case {
    std::string name;
    std::string field;
    std::string mode;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"selected text", "select me ✓ 选择", "select", "select me ✓ 选择"},
      {"nothing selected", "only a caret here", "caret", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = focused_window(c.field, c.mode);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(clipboard_->write_text("kept by the user ✓"));

    EXPECT_EQ(capture_selection(*clipboard_, *keyboard_, *foreground_, window->id()), c.expected);
    const auto after = clipboard_seen_from_outside();
    ASSERT_TRUE(after.ok()) << after.error().text;
    EXPECT_EQ(*after, "kept by the user ✓");
  }
}

// A new server has no clipboard owner. Reading then gives an error, not an empty text.
TEST_F(X11TextOutputTest, AClipboardWithoutOwnerHasNoText) {
  EXPECT_FALSE(clipboard_seen_from_outside().ok());
}

// Numbered lines make a lost, repeated or swapped part show up. The size is tested before each
// line, so the result has at least 1,500,000 bytes and ends with a line break.
std::string large_text() {
  std::string text;
  for (int i = 0; text.size() < 1'500'000; ++i)
    text += "Zeile " + std::to_string(i) + " ✓ 世界\n";
  return text;
}

TEST_F(X11TextOutputTest, LargeTextsTravelInParts) {
  const std::string text = large_text();
  ASSERT_TRUE(clipboard_->write_text(text));
  const auto seen = clipboard_seen_from_outside();
  ASSERT_TRUE(seen.ok()) << seen.error().text;
  EXPECT_EQ(seen->size(), text.size());
  // Compared as a bool, so a failure does not print both texts in full.
  EXPECT_TRUE(*seen == text);

  // Another program reads the same text, and hands a large one back.
  const auto xclip = testing::find_program("xclip");
  if (!xclip) GTEST_SKIP() << "xclip is missing for the cross-check";
  // The test waits for xclip's output while clipboard_ owns the text, so the clipboard has to
  // answer without the test's thread.
  auto reader = ChildProcess::start({*xclip, "-selection", "clipboard", "-o"},
                                    {.capture_stdout = true, .quiet = true});
  ASSERT_NE(reader, nullptr);
  std::string read_back;
  // Each line comes without its break, so one is added back; as the text ends with a break, the
  // sum is exact.
  while (auto line = reader->read_stdout_line(std::chrono::seconds(5)))
    read_back += *line + "\n";
  EXPECT_EQ(reader->wait(), 0);
  EXPECT_TRUE(read_back == text) << read_back.size() << " of " << text.size() << " bytes";

  testing::TempDir dir;
  const std::string theirs = "fremd " + text;
  testing::write_text(dir.path() / "theirs.txt", theirs);
  // With -quiet xclip stays in the foreground, so the child process itself remains the owner of
  // the text.
  auto owner = ChildProcess::start(
      {*xclip, "-selection", "clipboard", "-i", "-quiet", (dir.path() / "theirs.txt").string()},
      {.quiet = true});
  ASSERT_NE(owner, nullptr);
  std::optional<std::string> taken;
  // xclip takes the clipboard some time after it starts, and until then a read can still give the
  // old text. 50 tries with pauses of 50 ms allow at least 2.5 seconds; a failed read leaves taken
  // as it was.
  for (int attempt = 0; attempt < 50 && taken != theirs; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto current = clipboard_->read_text();
    if (current) taken = *current;
  }
  ASSERT_TRUE(taken.has_value());
  EXPECT_TRUE(*taken == theirs) << taken->size() << " of " << theirs.size() << " bytes";
}

}  // namespace
}  // namespace quorlet::output
