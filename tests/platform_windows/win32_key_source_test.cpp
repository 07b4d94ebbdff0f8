/*
 * Injects real keystrokes and checks what the key source reports. Keys travel from SendInput
 * through the system to the source, which calls the handler, and on to the focused window. The
 * recorder collects the events under a lock because the tests read them while more may arrive. The
 * fixture brings its window to the front before any key is sent.
 */
#include "platform/windows/input/win32_key_source.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/windows/input/win32_foreground.h"
#include "platform_windows/support/win32_text_window.h"

namespace quorlet::platform {
namespace {

using testing::eventually;
using testing::TextWindow;

// SendInput returns how many events it inserted, so 1 means this one went in. A failed ASSERT
// leaves only this helper, not the calling test.
void send(WORD virtual_key, bool pressed) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.dwFlags = pressed ? 0 : KEYEVENTF_KEYUP;
  ASSERT_EQ(::SendInput(1, &input, sizeof input), 1u);
}

void tap(WORD virtual_key) {
  send(virtual_key, true);
  send(virtual_key, false);
}

// The events a source delivered, and whether a handler ever started while another ran.
class Recorder {
 public:
  // The returned handler keeps a pointer to this recorder, so the recorder must outlive the
  // source; the tests declare it first. A call that finds running_ already true has started inside
  // another one, and overlapped_ then stays set.
  KeySource::Handler handler(std::chrono::milliseconds delay = {}) {
    return [this, delay](const KeyEvent& event) {
      if (running_.exchange(true)) overlapped_ = true;
      // Sleeping between the two changes of running_ widens the span in which an overlap shows.
      // The lock is not held meanwhile, so events() can still read.
      std::this_thread::sleep_for(delay);
      {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
      }
      running_ = false;
    };
  }
  std::vector<KeyEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::size_t count() const { return events().size(); }
  bool overlapped() const { return overlapped_; }

 private:
  mutable std::mutex mutex_;
  std::vector<KeyEvent> events_;
  std::atomic<bool> running_{false};
  std::atomic<bool> overlapped_{false};
};

class Win32KeySourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Injected keys go to the foreground window, so no test may type before this one is in front.
    Win32Foreground().set_foreground_window(window_.id());
    ASSERT_TRUE(eventually([&] { return ::GetForegroundWindow() == window_.window(); }));
  }

  TextWindow window_{L"key target"};
};

TEST_F(Win32KeySourceTest, ReportsEveryPressAndReleaseInOrderAndPassesThemOn) {
  Recorder recorder;
  Win32KeySource source;
  // A slow handler: later events wait for it instead of overtaking it.
  ASSERT_TRUE(source.start(recorder.handler(std::chrono::milliseconds(20))));

  tap('A');
  // Checked before the other keys are sent, since those could add text of their own.
  EXPECT_TRUE(eventually([&] { return window_.text() == "a"; })) << window_.text();

  send(VK_LCONTROL, true);
  send(VK_LSHIFT, true);
  tap(VK_SPACE);
  send(VK_LSHIFT, false);
  send(VK_LCONTROL, false);
  tap(VK_F6);
  tap(VK_RMENU);
  tap(VK_NUMPAD5);
  tap(VK_F13);
  const std::vector<KeyEvent> expected{
      {"KeyA", true},  {"KeyA", false},  {"ControlLeft", true},  {"ShiftLeft", true},
      {"Space", true}, {"Space", false}, {"ShiftLeft", false},   {"ControlLeft", false},
      {"F6", true},    {"F6", false},    {"AltGr", true},        {"AltGr", false},
      {"Kp5", true},   {"Kp5", false},   {"Unknown(124)", true}, {"Unknown(124)", false},
  };
  // Waiting for at least the expected 16 events takes 320 ms or more at 20 ms each. The comparison
  // below then catches extra, missing or swapped ones.
  EXPECT_TRUE(eventually([&] { return recorder.count() >= expected.size(); }));
  EXPECT_EQ(recorder.events(), expected);
  EXPECT_FALSE(recorder.overlapped());
}

TEST_F(Win32KeySourceTest, StopWaitsForTheRunningHandlerAndEndsTheDelivery) {
  Recorder recorder;
  std::atomic<bool> entered{false};
  std::atomic<bool> finished{false};
  std::atomic<int> calls{0};
  Win32KeySource source;
  ASSERT_TRUE(source.start([&](const KeyEvent&) {
    ++calls;
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    finished = true;
  }));
  tap(VK_F7);
  // Makes sure stop() meets a handler that is inside its 300 ms sleep; finished can then be true
  // right after stop() only if it waited.
  ASSERT_TRUE(eventually([&] { return entered.load(); }));
  source.stop();
  EXPECT_TRUE(finished);

  // Taken after the stop instead of assumed to be 1, because the release of F7 may or may not have
  // been delivered.
  const int calls_at_stop = calls;
  tap(VK_F8);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(calls, calls_at_stop);

  // Started again, it reports again.
  ASSERT_TRUE(source.start(recorder.handler()));
  tap(VK_F9);
  // One tap gives two events, the press and the release.
  EXPECT_TRUE(eventually([&] { return recorder.count() == 2; }));
  source.stop();
}

}  // namespace
}  // namespace quorlet::platform
