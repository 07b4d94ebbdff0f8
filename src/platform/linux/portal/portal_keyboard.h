#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/error.h"
#include "platform/keyboard.h"
#include "platform/linux/portal/portal_timeouts.h"
#include "platform/linux/portal/restore_token_file.h"

namespace quorlet::platform {

class PortalBus;

// Key events through the desktop's RemoteDesktop portal, keyboard only: the Wayland way to paste
// into any window. The desktop asks the person once; the restore token it gives back is kept, so
// later starts ask nothing where the desktop honours it.
class PortalKeyboard final : public Keyboard {
 public:
  PortalKeyboard(const AppDataDir& data_dir, SecretProtector& protector,
                 PortalTimeouts timeouts = {});
  ~PortalKeyboard() override;

  // The version of the portal's RemoteDesktop interface on the session bus; none when nothing
  // offers it. Waits at most one call's timeout.
  static std::optional<unsigned> available(PortalTimeouts timeouts = {});

  // Whether a restore token is kept, so that `start` should not show the desktop's dialog.
  bool consent_kept();
  // Opens and starts a keyboard session. Errors: no session bus or portal, "The desktop refused
  // keyboard access" when the person or the desktop declines, or no keyboard granted.
  Result<void> start();

  // 0 while no session runs (never started, refused, or ended by the desktop).
  unsigned send_key(VirtualKey key, bool pressed) override;
  std::string_view mechanism() const override { return "RemoteDesktop portal"; }

 private:
  void end_session();

  RestoreTokenFile token_file_;
  PortalTimeouts timeouts_;
  std::unique_ptr<PortalBus> bus_;
  unsigned closed_ = 0;
  std::mutex session_mutex_;
  std::string session_;  // the started session's handle; empty while none runs
};

}  // namespace quorlet::platform
