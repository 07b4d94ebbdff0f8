#pragma once

#include <memory>
#include <mutex>

#include "core/error.h"
#include "platform/keyboard.h"

namespace quorlet::platform {

class XConnection;

// Key events through the XTEST extension, on a connection of its own.
class X11Keyboard : public Keyboard {
 public:
  static Result<std::unique_ptr<X11Keyboard>> open();
  ~X11Keyboard() override;
  unsigned send_key(VirtualKey key, bool pressed) override;
  std::string_view mechanism() const override { return "XTest"; }

 private:
  explicit X11Keyboard(std::unique_ptr<XConnection> connection);
  std::mutex mutex_;
  std::unique_ptr<XConnection> connection_;
};

}  // namespace quorlet::platform
