/*
 * Moves the foreground between two real windows and checks after each request that the reported id
 * follows.
 */
#include "platform/windows/input/win32_foreground.h"

#include <gtest/gtest.h>

#include "platform_windows/support/win32_text_window.h"

namespace quorlet::platform {
namespace {

using testing::eventually;
using testing::TextWindow;

TEST(Win32Foreground, BringsEachOfTwoWindowsForwardInTurn) {
  TextWindow first(L"first");
  TextWindow second(L"second");
  Win32Foreground foreground;
  // The first window comes up twice, so returning to a window that has lost the foreground is
  // covered too.
  for (const TextWindow* window : {&first, &second, &first}) {
    foreground.set_foreground_window(window->id());
    EXPECT_TRUE(eventually([&] { return foreground.foreground_window() == window->id(); }))
        << "foreground " << foreground.foreground_window().value_or(0);
  }
}

}  // namespace
}  // namespace quorlet::platform
