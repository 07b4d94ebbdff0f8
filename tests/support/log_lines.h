#pragma once

// Whether a captured log holds a line of `target` that contains `message`, whatever the layout
// of the line.

#include <sstream>
#include <string>
#include <string_view>

namespace quorlet::testing {

inline bool has_log_line(const std::string& log, std::string_view target,
                         std::string_view message) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(target);
    if (at == std::string::npos) continue;
    // The target is followed by a delimiter, not by a longer target.
    const auto after = at + target.size();
    if (after < line.size() && line[after] == ':') continue;
    if (line.find(message) != std::string::npos) return true;
  }
  return false;
}

}  // namespace quorlet::testing
