#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace quorlet::platform {

// Records the addresses it is asked to open and hands each to `on_open` (a test's browser);
// can be made to fail with a chosen text.
class FakeUrlOpener final : public UrlOpener {
 public:
  Result<void> open_url(std::string_view url) override {
    opened.emplace_back(url);
    if (failure) return Error{*failure};
    if (on_open) on_open(std::string(url));
    return success();
  }

  std::vector<std::string> opened;
  std::optional<std::string> failure;
  std::function<void(const std::string&)> on_open;
};

}  // namespace quorlet::platform
