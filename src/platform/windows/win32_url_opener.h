#pragma once

#include "platform/url_opener.h"

namespace quorlet::platform {

// Hands an http or https address to the user's default browser (ShellExecuteW). Anything else
// is refused before the system sees it: the shell would run a program or open a file for a
// path or another scheme, and a quotation mark or a space could add arguments to the browser's
// command line.
class Win32UrlOpener final : public UrlOpener {
 public:
  Result<void> open_url(std::string_view url) override;
};

}  // namespace quorlet::platform
