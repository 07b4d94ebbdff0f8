#pragma once

#include <string_view>

#include "core/error.h"

namespace quorlet::platform {

// Opens a web address in the user's default browser.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Success once the opening program has been started (it is not waited for), or the system's
  // error text when it cannot be started.
  virtual Result<void> open_url(std::string_view url) = 0;
};

}  // namespace quorlet::platform
