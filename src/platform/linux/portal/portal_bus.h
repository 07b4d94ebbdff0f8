#pragma once

// One connection to the desktop portal (org.freedesktop.portal.Desktop) on the session bus. Calls
// may come from any thread; signal callbacks run on a thread of the connection, one at a time.
// Every wait is bounded, so a missing or stuck portal never hangs the program.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/error.h"
#include "platform/linux/portal/portal_timeouts.h"

namespace quorlet::platform {

inline constexpr const char* k_portal_name = "org.freedesktop.portal.Desktop";
inline constexpr const char* k_portal_path = "/org/freedesktop/portal/desktop";

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The Response of a request: 0 success, 1 cancelled by the person, 2 ended otherwise.
struct PortalResponse {
  unsigned code = 2;
  Variant results;  // a{sv}
};

// The options of a request: its handle token, to which the caller adds its own.
GVariantBuilder request_options(const char* token);

class PortalBus {
 public:
  // An error when there is no session bus.
  static Result<std::unique_ptr<PortalBus>> connect(PortalTimeouts timeouts);
  ~PortalBus();
  PortalBus(const PortalBus&) = delete;
  PortalBus& operator=(const PortalBus&) = delete;

  // The `version` property of a portal interface; none when the portal or the interface is
  // missing.
  std::optional<unsigned> interface_version(const char* interface);

  // A method of the portal object; `arguments` is consumed when floating. The reply, or the
  // bus's error text.
  Result<Variant> call(const char* interface, const char* method, GVariant* arguments,
                       const GVariantType* reply_type);
  // A method on another object of the portal (a session).
  Result<Variant> call_at(const std::string& path, const char* interface, const char* method,
                          GVariant* arguments, const GVariantType* reply_type);

  // The portal's request pattern: `make_arguments` builds the call's arguments around the
  // handle token it is given (for the options' "handle_token"); the call returns a request
  // handle, and the answer comes as that request's Response signal.
  Result<PortalResponse> request(const char* interface, const char* method,
                                 const std::function<GVariant*(const char* token)>& make_arguments);

  // Opens a session of the interface's portal: its handle, or `refused` when the portal
  // declines.
  Result<std::string> create_session(const char* interface, const Error& refused);
  // Ends a session; nothing is reported.
  void close_session(const std::string& handle);

  // Delivers the portal's signal to `callback` on the connection's thread until
  // `unsubscribe`. `path` empty: any object.
  using SignalCallback = std::function<void(const std::string& path, GVariant* parameters)>;
  unsigned subscribe(const char* interface, const char* signal, const std::string& path,
                     SignalCallback callback);
  // Returns once the callback no longer runs (at once when called from the callback itself).
  void unsubscribe(unsigned id);

 private:
  PortalBus(GDBusConnection* connection, PortalTimeouts timeouts);
  void run_on_bus_thread(const std::function<void()>& work);
  static std::string new_token();

  GDBusConnection* connection_;
  PortalTimeouts timeouts_;
  std::string sender_;  // the unique name as object paths spell it
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
};

}  // namespace quorlet::platform
