#pragma once

// What the desktop program's command line asks for. Arguments it does not know are ignored, as
// a launcher may pass its own; `--action` with a name it does not know is an error.

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/action_source.h"

namespace quorlet::program {

struct StartArguments {
  enum class Kind { Run, Help, Action };
  Kind kind = Kind::Run;
  std::optional<platform::DesktopAction> action;
};

Result<StartArguments> parse_start_arguments(const std::vector<std::string>& arguments);

// The usage text, which names the actions.
std::string start_usage();

}  // namespace quorlet::program
