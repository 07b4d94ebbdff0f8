#pragma once

// The desktop session the program runs in, chosen once at start, and what it means for the
// hotkeys and for paste. The program's windows are X11 windows in every session (through
// Xwayland on Wayland); only the way keys are seen and sent differs.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/action_source.h"

namespace quorlet::program {

// What the environment says about the session.
struct SessionEnvironment {
  std::string wayland_display;  // WAYLAND_DISPLAY
  std::string session_type;     // XDG_SESSION_TYPE
  std::string current_desktop;  // XDG_CURRENT_DESKTOP, a colon-separated list
};

SessionEnvironment session_environment();

// A Wayland session, whatever started the program in it.
bool is_wayland(const SessionEnvironment& environment);

// What the session's portals offer the program.
struct PortalOffer {
  bool shortcuts = false;  // GlobalShortcuts: presses and releases of bound actions
  bool keyboard = false;   // RemoteDesktop: key presses into the focused window
};

// How the five actions reach the program.
enum class HotkeyWay {
  // The program sees every key itself (XInput 2 on X11).
  Keys,
  // The desktop's shortcut portal reports presses and releases.
  Portal,
  // GNOME without that portal: custom shortcuts running `quorlet --action NAME`, which the
  // Shortcuts page offers to add.
  GnomeShortcuts,
  // Any other Wayland desktop: the person binds `quorlet --action NAME` in its configuration.
  DesktopBindings,
};

struct DesktopSession {
  bool wayland = false;
  std::string desktop;
  HotkeyWay hotkeys = HotkeyWay::Keys;
  // Ctrl+V is pressed for the person; otherwise the text waits on the clipboard.
  bool automatic_paste = true;
  // The hold action records while held; otherwise it toggles.
  bool hold_works = true;
};

DesktopSession choose_session(const SessionEnvironment& environment, const PortalOffer& portal);

// One line for the log.
std::string describe_session(const DesktopSession& session);

// A trigger the desktop assigned to an action, as the desktop describes it.
struct ActionTrigger {
  platform::DesktopAction action;
  std::string trigger;
};

// The pages' `DesktopSession`; `gnome_shortcuts_added` only counts where GNOME's are offered.
nlohmann::ordered_json desktop_session_to_json(const DesktopSession& session,
                                               const std::vector<ActionTrigger>& triggers,
                                               bool gnome_shortcuts_added);

}  // namespace quorlet::program
