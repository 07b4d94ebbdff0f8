#pragma once

#include <string_view>

#include "core/error.h"

namespace quorlet::platform {

// Opens a URL with the user's default browser (or the handler of its scheme).
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual Result<void> open(std::string_view url) = 0;
};

}  // namespace quorlet::platform
