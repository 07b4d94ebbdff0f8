#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/error.h"
#include "hotkey/listener.h"
#include "platform/action_source.h"
#include "platform/linux/portal/portal_timeouts.h"

namespace quorlet::platform {

class PortalBus;

// The five actions as shortcuts of the desktop's GlobalShortcuts portal (KDE Plasma, GNOME 48+,
// Hyprland): the desktop watches the keys and reports each action's press and release.
class PortalShortcuts final : public ActionSource {
 public:
  // What the desktop shows for each action's trigger, by action; empty where it assigned none.
  using AssignedTriggers = std::array<std::string, k_action_names.size()>;

  // `read_bindings` gives the settings' bindings, asked for as the preferred triggers each time
  // the actions are bound.
  explicit PortalShortcuts(std::function<hotkey::Bindings()> read_bindings,
                           PortalTimeouts timeouts = {});
  ~PortalShortcuts() override;

  // The version of the portal's GlobalShortcuts interface on the session bus; none when nothing
  // offers it. Waits at most one call's timeout.
  static std::optional<unsigned> available(PortalTimeouts timeouts = {});

  // Opens a shortcuts session and binds the five actions; the desktop may ask the person to
  // confirm. Errors: no session bus or portal, and "The desktop refused Quorlet's shortcuts"
  // when the person or the desktop declines.
  Result<void> start(Handler handler) override;
  void stop() override;
  bool reports_releases() const override { return true; }

  // Binds the five actions again with the bindings of now (the Shortcuts page changed them).
  // A session binds once, so this opens a new one; the old one ends. The triggers assigned.
  Result<AssignedTriggers> rebind();
  // The triggers the desktop has assigned, as it lists them now.
  Result<AssignedTriggers> assigned_triggers();

 private:
  Result<AssignedTriggers> open_and_bind();
  void deliver(const std::string& session, const std::string& shortcut, bool pressed);
  void close_session();

  std::function<hotkey::Bindings()> read_bindings_;
  PortalTimeouts timeouts_;
  std::unique_ptr<PortalBus> bus_;
  Handler handler_;
  unsigned activated_ = 0;
  unsigned deactivated_ = 0;
  std::mutex session_mutex_;
  std::string session_;  // the bound session's handle; empty while none is
};

}  // namespace quorlet::platform
