#pragma once

#include <memory>

#include "core/error.h"
#include "platform/clipboard.h"

namespace quorlet::platform {

// The CLIPBOARD selection. Written text is owned by a hidden window whose own thread and
// connection keep answering requests for as long as this object lives: an application
// asks for the text only after it has received Ctrl+V, and may ask again later. Large texts
// go out and come in by incremental transfer.
class X11Clipboard : public Clipboard {
 public:
  static Result<std::unique_ptr<X11Clipboard>> open();
  ~X11Clipboard() override;
  Result<std::string> read_text() override;
  Result<void> write_text(std::string_view text) override;

  struct Owner;

 private:
  explicit X11Clipboard(std::unique_ptr<Owner> owner);
  std::unique_ptr<Owner> owner_;
};

}  // namespace quorlet::platform
