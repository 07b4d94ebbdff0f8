#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace quorlet::platform {

// The system clipboard, as Unicode text.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // An error when the clipboard holds no text or cannot be read.
  virtual Result<std::string> read_text() = 0;
  // Replaces the whole content of the clipboard.
  virtual Result<void> write_text(std::string_view text) = 0;
};

}  // namespace quorlet::platform
