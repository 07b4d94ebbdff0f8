#pragma once

#include <span>
#include <string_view>

namespace quorlet {

// A file compiled into the executable at build time.
struct EmbeddedFile {
  std::string_view name;
  std::string_view content;
};

}  // namespace quorlet
