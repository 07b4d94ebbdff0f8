#pragma once

#include "platform/clipboard.h"

namespace quorlet::platform {

// The Windows clipboard as CF_UNICODETEXT. Another program may hold the clipboard open for a
// moment, so opening it is tried a few times before it counts as failed.
class Win32Clipboard : public Clipboard {
 public:
  Result<std::string> read_text() override;
  Result<void> write_text(std::string_view text) override;
};

}  // namespace quorlet::platform
