#include <gtest/gtest.h>
// After GoogleTest: X.h defines None, a name GoogleTest uses.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/x11/x11_key_source.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace quorlet::platform {
namespace {

// The key source on a private X server, and a connection that types through XTest.
class X11KeySourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x_server_ = testing::XServer::start();
    if (!x_server_) GTEST_SKIP() << "needs Xvfb";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    auto started = source_.start([this](const KeyEvent& event) {
      std::lock_guard lock(mutex_);
      seen_.push_back((event.pressed ? "+" : "-") + event.name);
      arrived_.notify_all();
    });
    ASSERT_TRUE(started.ok()) << started.error().text;
  }
  void TearDown() override {
    source_.stop();
    if (display_) XCloseDisplay(display_);
  }

  // Types the X key codes ("+92" presses 92, "-92" releases it) and returns the events seen
  // for them, once as many have arrived.
  std::vector<std::string> type(const std::vector<std::string>& strokes) {
    {
      std::lock_guard lock(mutex_);
      seen_.clear();
    }
    for (const auto& stroke : strokes) {
      XTestFakeKeyEvent(display_, static_cast<unsigned>(std::stoi(stroke.substr(1))),
                        stroke.front() == '+' ? True : False, CurrentTime);
    }
    XSync(display_, False);
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(5),
                      [&] { return seen_.size() >= strokes.size(); });
    return seen_;
  }

  // Runs setxkbmap with the arguments on the private server.
  static bool set_layouts(std::vector<std::string> arguments) {
    const auto program = testing::find_program("setxkbmap");
    if (!program) return false;
    arguments.insert(arguments.begin(), *program);
    auto process = testing::ChildProcess::start(arguments, {.quiet = true});
    return process && process->wait() == 0;
  }

  std::unique_ptr<testing::XServer> x_server_;
  Display* display_ = nullptr;
  X11KeySource source_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> seen_;
};

// Key codes of the server's default (evdev) key map.
constexpr const char* k_shift_down = "+50";
constexpr const char* k_shift_up = "-50";

TEST_F(X11KeySourceTest, NamesKeysByTheirUnshiftedSymbol) {
  EXPECT_EQ(type({k_shift_down, "+10", "-10", k_shift_up}),
            (std::vector<std::string>{"+ShiftLeft", "+Num1", "-Num1", "-ShiftLeft"}));
  EXPECT_EQ(type({"+37", "+65", "-65", "-37"}),
            (std::vector<std::string>{"+ControlLeft", "+Space", "-Space", "-ControlLeft"}));
  EXPECT_EQ(type({"+92", "-92", "+108", "-108", "+64", "-64"}),
            (std::vector<std::string>{"+AltGr", "-AltGr", "+AltGr", "-AltGr", "+Alt", "-Alt"}));
  EXPECT_EQ(type({"+72", "-72", "+191", "-191"}),
            (std::vector<std::string>{"+F6", "-F6", "+Unknown(191)", "-Unknown(191)"}));
}

TEST_F(X11KeySourceTest, KeypadFollowsNumLock) {
  constexpr const char* k_keypad_7 = "+79";
  EXPECT_EQ(type({k_keypad_7, "-79"}), (std::vector<std::string>{"+Home", "-Home"}));
  // Num Lock on, by its own key.
  EXPECT_EQ(type({"+77", "-77", k_keypad_7, "-79"}),
            (std::vector<std::string>{"+NumLock", "-NumLock", "+Kp7", "-Kp7"}));
}

TEST_F(X11KeySourceTest, NamesFollowTheLayoutInUse) {
  if (!set_layouts({"-layout", "us,de,ru"})) GTEST_SKIP() << "needs setxkbmap";
  // The key right of T: Y in the US layout, Z in the German one; in the Russian layout it
  // types a Cyrillic letter, which is named after the first layout.
  constexpr const char* k_key = "+29";
  const std::vector<std::pair<unsigned, std::string>> layouts = {
      {1, "KeyZ"}, {2, "KeyY"}, {0, "KeyY"}};
  for (const auto& [group, name] : layouts) {
    ASSERT_TRUE(XkbLockGroup(display_, XkbUseCoreKbd, group));
    XSync(display_, False);
    EXPECT_EQ(type({k_key, "-29"}), (std::vector<std::string>{"+" + name, "-" + name}))
        << "layout " << group;
  }
}

TEST(X11KeySource, WithoutAnXServerItFailsAndUnderWaylandItWarns) {
  testing::LogCapture log("warn");
  testing::ScopedEnv no_display("DISPLAY", std::nullopt);
  testing::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
  X11KeySource source;
  auto started = source.start([](const KeyEvent&) {});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().text, "cannot open the X display");
  EXPECT_TRUE(testing::has_log_line(log.text(), "quorlet_lib::hotkey",
                                    "hotkeys fire only while an X11 window has the focus"))
      << log.text();
}

}  // namespace
}  // namespace quorlet::platform
