/*
 * Decides how hotkeys and pasting work in an X11 or Wayland session, and describes the choice as a
 * line of text and as JSON. Only session_environment reads the process environment; choose_session
 * works purely from its arguments, so any combination can be tried without such a desktop.
 */
#include "program/desktop_session.h"

#include <cstdlib>
#include <string_view>

namespace quorlet::program {

namespace {

// getenv returns null for an unset variable, from which a string must not be built. Unset and
// empty look the same from here on.
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Compares whole entries of a colon-separated list, case included. For "ubuntu:GNOME" the first
// turn compares "ubuntu" and drops seven characters, and the second finds "GNOME"; "GNOME-Classic"
// would not match.
bool lists(std::string_view desktops, std::string_view wanted) {
  while (!desktops.empty()) {
    const auto end = desktops.find(':');
    if (desktops.substr(0, end) == wanted) return true;
    // Must come before the prefix is removed: npos + 1 wraps to 0, so nothing would be removed and
    // the loop would never end.
    if (end == std::string_view::npos) break;
    desktops.remove_prefix(end + 1);
  }
  return false;
}

std::string_view hotkey_way_name(HotkeyWay way) {
  switch (way) {
    case HotkeyWay::Keys:
      return "keys";
    case HotkeyWay::Portal:
      return "portal";
    case HotkeyWay::GnomeShortcuts:
      return "gnome";
    case HotkeyWay::DesktopBindings:
      return "bindings";
  }
  return "keys";
}

}  // namespace

SessionEnvironment session_environment() {
  // The values fill the fields by position, so their order must follow the struct.
  return {variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"),
          variable("XDG_CURRENT_DESKTOP")};
}

bool is_wayland(const SessionEnvironment& environment) {
  // Either sign is enough: a set WAYLAND_DISPLAY counts as Wayland even if the session type says
  // otherwise.
  return !environment.wayland_display.empty() || environment.session_type == "wayland";
}

DesktopSession choose_session(const SessionEnvironment& environment, const PortalOffer& portal) {
  DesktopSession session;
  session.desktop = environment.current_desktop;
  session.wayland = is_wayland(environment);
  // X11 keeps the struct's default hotkey and paste settings, whatever the portal offers.
  if (!session.wayland) return session;
  // The portal is preferred even on GNOME. Without it, "ubuntu:GNOME" gets GNOME shortcuts and any
  // desktop not listing GNOME gets its own bindings, both without hold.
  if (portal.shortcuts) {
    session.hotkeys = HotkeyWay::Portal;
  } else {
    session.hotkeys = lists(environment.current_desktop, "GNOME") ? HotkeyWay::GnomeShortcuts
                                                                  : HotkeyWay::DesktopBindings;
    // A command a shortcut runs says when it is pressed, never when it is let go.
    session.hold_works = false;
  }
  // Independent of the hotkey choice: a portal may offer the keyboard without shortcuts, or the
  // reverse.
  session.automatic_paste = portal.keyboard;
  return session;
}

// GNOME without either portal gives "Wayland session (GNOME); hotkeys: GNOME custom shortcuts
// running quorlet --action (hold toggles); paste: left on the clipboard for Ctrl+V".
std::string describe_session(const DesktopSession& session) {
  std::string line = session.wayland ? "Wayland session" : "X11 session";
  if (!session.desktop.empty()) line += " (" + session.desktop + ")";
  switch (session.hotkeys) {
    case HotkeyWay::Keys:
      line += "; hotkeys: keys watched through XInput 2";
      break;
    case HotkeyWay::Portal:
      line += "; hotkeys: the GlobalShortcuts portal";
      break;
    case HotkeyWay::GnomeShortcuts:
      line += "; hotkeys: GNOME custom shortcuts running quorlet --action";
      break;
    case HotkeyWay::DesktopBindings:
      line += "; hotkeys: the desktop's own bindings running quorlet --action";
      break;
  }
  if (!session.hold_works) line += " (hold toggles)";
  // On X11 the paste method is fixed, so `automatic_paste` is not consulted.
  if (!session.wayland) {
    line += "; paste: XTest";
  } else {
    line += session.automatic_paste ? "; paste: the RemoteDesktop portal"
                                    : "; paste: left on the clipboard for Ctrl+V";
  }
  return line;
}

nlohmann::ordered_json desktop_session_to_json(const DesktopSession& session,
                                               const std::vector<ActionTrigger>& triggers,
                                               bool gnome_shortcuts_added) {
  // Created explicitly as an array, so that no triggers gives [] and not null.
  auto assigned = nlohmann::ordered_json::array();
  for (const auto& trigger : triggers) {
    assigned.push_back(
        {{"action", platform::action_name(trigger.action)}, {"trigger", trigger.trigger}});
  }
  // Also masks `gnome_shortcuts_added`, which is reported as false whenever another hotkey way is
  // in use.
  const bool gnome = session.hotkeys == HotkeyWay::GnomeShortcuts;
  return {{"session", session.wayland ? "wayland" : "x11"},
          {"desktop", session.desktop},
          {"hotkeys", hotkey_way_name(session.hotkeys)},
          {"automaticPaste", session.automatic_paste},
          {"holdWorks", session.hold_works},
          {"gnomeOffer", gnome},
          {"gnomeShortcutsAdded", gnome && gnome_shortcuts_added},
          {"triggers", std::move(assigned)}};
}

}  // namespace quorlet::program
