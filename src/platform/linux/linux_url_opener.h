#pragma once

#include "platform/url_opener.h"

namespace quorlet::platform {

// Starts xdg-open with the URL as its only argument, without a shell, and does not wait.
class LinuxUrlOpener final : public UrlOpener {
 public:
  Result<void> open(std::string_view url) override;
};

}  // namespace quorlet::platform
