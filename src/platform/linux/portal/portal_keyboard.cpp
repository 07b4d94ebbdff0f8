/*
 * Opens a keyboard-only session on the desktop portal and sends key events through it. `start`
 * creates the session, selects the device with any kept restore token, starts it, stores the token
 * that comes back and publishes the handle in `session_` last. `send_key` takes that handle for
 * each event and reports 0 when it is empty. `end_session` and the Closed signal both clear the
 * handle, so `session_mutex_` guards it between callers and the bus thread.
 */
#include "platform/linux/portal/portal_keyboard.h"

#include "core/log.h"
#include "platform/linux/portal/portal_bus.h"

namespace quorlet::platform {

namespace {

constexpr const char* k_interface = "org.freedesktop.portal.RemoteDesktop";
constexpr guint32 k_keyboard_device = 1;
// Kept until the person revokes it, across restarts of the program and the desktop.
constexpr guint32 k_persist_until_revoked = 2;

// X keysyms (keysymdef.h): the portal takes symbols, so the layout finds the keys itself.
std::int32_t keysym_of(VirtualKey key) {
  // No default label, so a compiler that checks enum switches can point out a newly added key; V
  // leaves the switch for the final return.
  switch (key) {
    case VirtualKey::Control:
      return 0xffe3;  // Control_L
    case VirtualKey::C:
      return 0x63;  // c
    case VirtualKey::V:
      break;
  }
  return 0x76;  // v
}

Error refused() {
  return Error{"The desktop refused keyboard access, so Quorlet cannot paste by itself"};
}

}  // namespace

PortalKeyboard::PortalKeyboard(const AppDataDir& data_dir, SecretProtector& protector,
                               PortalTimeouts timeouts)
    : token_file_(data_dir, protector), timeouts_(timeouts) {}

// Members are destroyed in reverse order, `session_` and its mutex before `bus_`, so the Closed
// callback that uses them must be gone first.
PortalKeyboard::~PortalKeyboard() {
  end_session();
}

std::optional<unsigned> PortalKeyboard::available(PortalTimeouts timeouts) {
  auto bus = PortalBus::connect(timeouts);
  if (!bus) return std::nullopt;
  return (*bus)->interface_version(k_interface);
}

bool PortalKeyboard::consent_kept() {
  return token_file_.read().has_value();
}

Result<void> PortalKeyboard::start() {
  end_session();
  // The connection outlives a session: a later start reuses it and replaces only the session.
  if (!bus_) {
    auto bus = PortalBus::connect(timeouts_);
    if (!bus) return bus.error();
    bus_ = std::move(*bus);
  }
  auto session = bus_->create_session(k_interface, refused());
  if (!session) return session.error();
  // Read before the requests, so that `fail` knows whether this attempt offered a token.
  const auto kept = token_file_.read();
  auto fail = [&](const Error& error) -> Result<void> {
    bus_->close_session(*session);
    // A token the desktop did not honour is spent; the next start asks again.
    if (kept) token_file_.remove();
    return error;
  };
  auto selected = bus_->request(k_interface, "SelectDevices", [&](const char* token) {
    GVariantBuilder options = request_options(token);
    g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(k_keyboard_device));
    // Portals before version 2 drop both and ask every time.
    g_variant_builder_add(&options, "{sv}", "persist_mode",
                          g_variant_new_uint32(k_persist_until_revoked));
    if (kept) {
      g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(kept->c_str()));
    }
    return g_variant_new("(oa{sv})", session->c_str(), &options);
  });
  if (!selected) return fail(selected.error());
  if (selected->code != 0) return fail(refused());
  auto started = bus_->request(k_interface, "Start", [&](const char* token) {
    GVariantBuilder options = request_options(token);
    return g_variant_new("(osa{sv})", session->c_str(), "", &options);
  });
  if (!started) return fail(started.error());
  if (started->code != 0) return fail(refused());
  // Stays 0 when the answer has no "devices", which then counts as no keyboard. The value is a bit
  // mask: 3 & 1 is 1 and passes, 2 & 1 is 0 and fails.
  guint32 devices = 0;
  g_variant_lookup(started->results.get(), "devices", "u", &devices);
  if ((devices & k_keyboard_device) == 0) return fail(Error{"The desktop granted no keyboard"});
  const char* restore_token = nullptr;
  // "&s" borrows the text from `started->results`, so it is used while `started` lives. A failed
  // write is only logged, because the session itself already works.
  if (g_variant_lookup(started->results.get(), "restore_token", "&s", &restore_token)) {
    if (auto kept_now = token_file_.write(restore_token); !kept_now) {
      log::warn(log::k_lib, "the desktop will ask again at the next start: {}",
                kept_now.error().text);
    }
  }
  closed_ = bus_->subscribe("org.freedesktop.portal.Session", "Closed", *session,
                            [this](const std::string& path, GVariant*) {
                              std::lock_guard lock(session_mutex_);
                              if (session_ == path) session_.clear();
                            });
  std::lock_guard lock(session_mutex_);
  session_ = *session;
  return success();
}

void PortalKeyboard::end_session() {
  if (!bus_) return;
  // Done without holding `session_mutex_`: unsubscribing waits for a running callback, and that
  // callback takes the same mutex.
  if (closed_) bus_->unsubscribe(closed_);
  closed_ = 0;
  std::string session;
  {
    std::lock_guard lock(session_mutex_);
    // Emptied under the lock and closed outside it, so `send_key` sees no session at once and
    // nobody waits for the bus call.
    session.swap(session_);
  }
  if (!session.empty()) {
    bus_->close_session(session);
  }
}

unsigned PortalKeyboard::send_key(VirtualKey key, bool pressed) {
  std::string session;
  {
    std::lock_guard lock(session_mutex_);
    session = session_;
  }
  // This also covers a null `bus_`, since a handle is stored only after the bus is connected.
  if (session.empty()) return 0;
  // The null builder gives an empty options array. The state is 1 for a press and 0 for a release.
  auto sent = bus_->call(
      k_interface, "NotifyKeyboardKeysym",
      g_variant_new("(oa{sv}iu)", session.c_str(), nullptr, keysym_of(key), pressed ? 1u : 0u),
      nullptr);
  return sent ? 1 : 0;
}

}  // namespace quorlet::platform
