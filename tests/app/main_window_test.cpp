#include "app/bridge/main_window.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_shell.h"

namespace quorlet::app {
namespace {

TEST(OpenMainWindow, UnminimisesShowsAndFocusesInThatOrder) {
  platform::FakeShell shell;
  (void)shell.hide("main");
  shell.clear_calls();
  open_main_window(shell);
  EXPECT_EQ(shell.calls(),
            (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
  EXPECT_TRUE(shell.is_visible("main"));
}

TEST(OpenMainWindow, TriesEveryStepWhenOneFails) {
  platform::FakeShell shell;
  shell.fail_window("main", "window system gone");
  open_main_window(shell);
  EXPECT_EQ(shell.calls(),
            (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
}

}  // namespace
}  // namespace quorlet::app
