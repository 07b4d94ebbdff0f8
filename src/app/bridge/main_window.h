#pragma once

#include "platform/shell.h"

namespace quorlet::app {

inline constexpr std::string_view k_main_window = "main";

// Un-minimises, shows and focuses the main window, in that order; a failing step does not stop
// the next one.
void open_main_window(platform::Shell& shell);

}  // namespace quorlet::app
