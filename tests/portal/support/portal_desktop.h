#pragma once

// A private session bus with a desktop portal on it: the real xdg-desktop-portal with the test
// backend behind it, the test backend answering as the portal itself, or no portal at all. The
// bus lists no services, so nothing starts on demand.

#include <gio/gio.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/error.h"
#include "support/child_process.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"

namespace quorlet::testing {

class PortalDesktop {
 public:
  enum class Portal {
    // /usr/libexec/xdg-desktop-portal, finding the test backend through a .portal file.
    Real,
    // The test backend owns the portal's name and answers RemoteDesktop in its version 2.
    BackendAsPortal,
    // Nothing owns the portal's name.
    None,
  };

  static Result<std::unique_ptr<PortalDesktop>> start(Portal portal);
  ~PortalDesktop();

  // What the backend's dialog for a method ("BindShortcuts", "Start") answers from now on:
  // 0 granted, 1 cancelled, 2 ended otherwise.
  void set_response(const std::string& method, unsigned response);
  // The trigger the desktop assigns to a shortcut instead of the preferred one.
  void assign_trigger(const std::string& id, const std::string& trigger);
  // The desktop reports a shortcut's press or release.
  Result<void> activate(const std::string& id, bool pressed);
  // The shortcuts of the last bind, as (id, description, preferred trigger), and the count of
  // binds.
  struct Bound {
    unsigned binds = 0;
    std::vector<std::array<std::string, 3>> shortcuts;
  };
  Bound bound();
  // How often the desktop showed its remote-desktop dialog, and the restore tokens it was
  // given.
  struct Consent {
    unsigned dialogs = 0;
    std::vector<std::string> restore_tokens;
  };
  Consent consent();
  // The key events the desktop took, as (keysym, 1 pressed / 0 released).
  std::vector<std::pair<int, unsigned>> keys();
  // The desktop file id the latest caller of a portal method registered as before its first
  // call; empty when it did not.
  std::string registered_app();
  // The next event of this keysym and state is refused.
  void refuse_key(int keysym, unsigned state);

 private:
  PortalDesktop() = default;
  Result<GVariant*> control(const char* method, GVariant* arguments, const char* reply_type);

  TempDir dir_;
  std::unique_ptr<SessionBus> bus_;
  std::unique_ptr<ChildProcess> backend_;
  std::unique_ptr<ChildProcess> frontend_;
  GDBusConnection* connection_ = nullptr;
  std::string backend_name_;
};

namespace portal_desktop_detail {

// Whatever sends or owns anything; the daemon's own policy would refuse our names.
inline constexpr const char* k_bus_config = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

inline constexpr const char* k_desktop = "quorlettest";
inline constexpr const char* k_backend_name = "org.freedesktop.impl.portal.desktop.quorlettest";
inline constexpr const char* k_frontend = "/usr/libexec/xdg-desktop-portal";

}  // namespace portal_desktop_detail

inline Result<std::unique_ptr<PortalDesktop>> PortalDesktop::start(Portal portal) {
  using namespace portal_desktop_detail;
  std::unique_ptr<PortalDesktop> desktop(new PortalDesktop());
  const auto config = desktop->dir_.path() / "bus.conf";
  write_text(config, k_bus_config);
  desktop->bus_ = SessionBus::start(config);
  if (!desktop->bus_) return Error{"no private session bus (dbus-daemon)"};
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  desktop->connection_ =
      address
          ? g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error)
          : nullptr;
  g_free(address);
  if (!desktop->connection_) {
    std::string text = error->message;
    g_error_free(error);
    return Error{"cannot reach the private bus: " + text};
  }
  if (portal == Portal::None) return desktop;

  const bool as_portal = portal == Portal::BackendAsPortal;
  desktop->backend_name_ = as_portal ? "org.freedesktop.portal.Desktop" : k_backend_name;
  desktop->backend_ = ChildProcess::start(
      as_portal
          ? std::vector<std::string>{QUORLET_TEST_PORTAL_BACKEND, "--frontend"}
          : std::vector<std::string>{QUORLET_TEST_PORTAL_BACKEND, "--backend", k_backend_name},
      {.capture_stdout = true});
  if (!desktop->backend_ ||
      desktop->backend_->read_stdout_line(std::chrono::seconds(10)) != "ready") {
    return Error{"the test portal backend did not start"};
  }
  if (as_portal) return desktop;

  const auto portals = desktop->dir_.path() / "portals";
  std::filesystem::create_directories(portals);
  write_text(portals / "test.portal",
             std::string("[portal]\nDBusName=") + k_backend_name +
                 "\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts;"
                 "org.freedesktop.impl.portal.RemoteDesktop;\nUseIn=" +
                 k_desktop + "\n");
  if (::access(k_frontend, X_OK) != 0) return Error{"needs xdg-desktop-portal"};
  desktop->frontend_ = ChildProcess::start(
      {k_frontend}, {.environment = {{"XDG_DESKTOP_PORTAL_DIR", portals.string()},
                                     {"XDG_CURRENT_DESKTOP", k_desktop},
                                     {"GSETTINGS_BACKEND", "memory"}},
                     .quiet = true});
  if (!desktop->frontend_) return Error{"xdg-desktop-portal did not start"};
  // It takes its name once every portal is in place.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    GVariant* owned = g_dbus_connection_call_sync(
        desktop->connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.portal.Desktop"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean has_owner = FALSE;
    if (owned) {
      g_variant_get(owned, "(b)", &has_owner);
      g_variant_unref(owned);
    }
    if (has_owner) return desktop;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Error{"xdg-desktop-portal did not take its name"};
}

inline PortalDesktop::~PortalDesktop() {
  if (connection_) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
}

inline Result<GVariant*> PortalDesktop::control(const char* method, GVariant* arguments,
                                                const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, backend_name_.c_str(), "/app/quorlet/test", "app.quorlet.test.PortalControl",
      method, arguments, reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, &error);
  if (!reply) {
    std::string text = error->message;
    g_error_free(error);
    return Error{text};
  }
  return reply;
}

inline void PortalDesktop::set_response(const std::string& method, unsigned response) {
  if (auto reply =
          control("SetResponse", g_variant_new("(su)", method.c_str(), response), nullptr)) {
    g_variant_unref(*reply);
  }
}

inline void PortalDesktop::assign_trigger(const std::string& id, const std::string& trigger) {
  if (auto reply =
          control("AssignTrigger", g_variant_new("(ss)", id.c_str(), trigger.c_str()), nullptr)) {
    g_variant_unref(*reply);
  }
}

inline Result<void> PortalDesktop::activate(const std::string& id, bool pressed) {
  auto reply = control("Activate", g_variant_new("(sb)", id.c_str(), pressed), nullptr);
  if (!reply) return reply.error();
  g_variant_unref(*reply);
  return success();
}

inline PortalDesktop::Bound PortalDesktop::bound() {
  Bound bound;
  auto reply = control("Shortcuts", nullptr, "(ua(sss))");
  if (!reply) return bound;
  GVariantIter* shortcuts = nullptr;
  g_variant_get(*reply, "(ua(sss))", &bound.binds, &shortcuts);
  const char* id = nullptr;
  const char* description = nullptr;
  const char* trigger = nullptr;
  while (g_variant_iter_next(shortcuts, "(&s&s&s)", &id, &description, &trigger)) {
    bound.shortcuts.push_back({id, description, trigger});
  }
  g_variant_iter_free(shortcuts);
  g_variant_unref(*reply);
  return bound;
}

inline PortalDesktop::Consent PortalDesktop::consent() {
  Consent consent;
  auto reply = control("Consent", nullptr, "(uas)");
  if (!reply) return consent;
  GVariantIter* tokens = nullptr;
  g_variant_get(*reply, "(uas)", &consent.dialogs, &tokens);
  const char* token = nullptr;
  while (g_variant_iter_next(tokens, "&s", &token)) {
    consent.restore_tokens.emplace_back(token);
  }
  g_variant_iter_free(tokens);
  g_variant_unref(*reply);
  return consent;
}

inline std::vector<std::pair<int, unsigned>> PortalDesktop::keys() {
  std::vector<std::pair<int, unsigned>> keys;
  auto reply = control("Keys", nullptr, "(a(iu))");
  if (!reply) return keys;
  GVariantIter* events = nullptr;
  g_variant_get(*reply, "(a(iu))", &events);
  gint32 keysym = 0;
  guint32 state = 0;
  while (g_variant_iter_next(events, "(iu)", &keysym, &state)) {
    keys.emplace_back(keysym, state);
  }
  g_variant_iter_free(events);
  g_variant_unref(*reply);
  return keys;
}

inline std::string PortalDesktop::registered_app() {
  auto reply = control("Registered", nullptr, "(s)");
  if (!reply) return {};
  const char* app_id = nullptr;
  g_variant_get(*reply, "(&s)", &app_id);
  std::string registered = app_id;
  g_variant_unref(*reply);
  return registered;
}

inline void PortalDesktop::refuse_key(int keysym, unsigned state) {
  if (auto reply = control("RefuseKey", g_variant_new("(iu)", keysym, state), nullptr)) {
    g_variant_unref(*reply);
  }
}

}  // namespace quorlet::testing
