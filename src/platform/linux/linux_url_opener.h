#pragma once

#include <string>

#include "platform/url_opener.h"

namespace quorlet::platform {

// Starts `xdg-open URL` directly (no shell ever sees the address); a background thread reaps
// it when it exits.
class LinuxUrlOpener final : public UrlOpener {
 public:
  // `program` is looked up on PATH; tests name a stand-in.
  explicit LinuxUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  Result<void> open_url(std::string_view url) override;

 private:
  std::string program_;
};

}  // namespace quorlet::platform
