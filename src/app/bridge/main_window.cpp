/*
 * Makes three shell calls in a row and drops their results, reporting no failure.
 */
#include "app/bridge/main_window.h"

namespace quorlet::app {

void open_main_window(platform::Shell& shell) {
  (void)shell.unminimize(k_main_window);
  (void)shell.show(k_main_window);
  (void)shell.focus(k_main_window);
}

}  // namespace quorlet::app
