#pragma once

#include <string>
#include <vector>

#include "program/profile.h"

namespace quorlet::cli {

// `quorlet-cli serve-ui [OPTIONS]`: the pages in a web browser against the real core, through
// the desktop program's own command bridge. Runs until SIGINT or SIGTERM; returns the exit
// status.
int serve_ui(std::vector<std::string> args, const program::Profile& profile);

}  // namespace quorlet::cli
