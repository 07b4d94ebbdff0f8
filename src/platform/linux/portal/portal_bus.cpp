/*
 * Speaks to the desktop portal over a private session bus connection, with one thread running a
 * GLib main loop for its signals. Method calls block the calling thread, while subscriptions are
 * made, delivered and removed on the bus thread through run_on_bus_thread. request joins the two:
 * it subscribes, calls, then sleeps until the Response signal or a timeout. create_session is
 * built on request. The destructor ends the loop and its thread before it releases the connection
 * and the context.
 */
#include "platform/linux/portal/portal_bus.h"

#include <condition_variable>
#include <future>
#include <mutex>

#include "core/crypto.h"

namespace quorlet::platform {

namespace {

constexpr const char* k_request_interface = "org.freedesktop.portal.Request";
// The basename of the desktop file the packages install.
constexpr const char* k_desktop_file_id = "quorlet";

// Takes over `error`, which must not be null, and frees it. Stripping removes the prefix GDBus
// puts before a remote error's own message.
std::string error_text(GError* error) {
  g_dbus_error_strip_remote_error(error);
  std::string text = error->message ? error->message : "unknown D-Bus error";
  g_error_free(error);
  return text;
}

void deliver_signal(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                    GVariant* parameters, gpointer data) {
  (*static_cast<PortalBus::SignalCallback*>(data))(path, parameters);
}

// GLib calls this when a subscription is gone, so the callback lives as long as GLib may still use
// it.
void delete_callback(gpointer data) {
  delete static_cast<PortalBus::SignalCallback*>(data);
}

}  // namespace

// The builder is still open: callers may add entries before they hand it to g_variant_new, which
// closes it.
GVariantBuilder request_options(const char* token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
  return options;
}

Result<std::unique_ptr<PortalBus>> PortalBus::connect(PortalTimeouts timeouts) {
  GError* error = nullptr;
  // A connection of our own: the shared one would end the program when the bus goes away, and
  // it would deliver signals on whichever thread subscribed first.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) return Error{"no session bus: " + error_text(error)};
  // The message bus flag makes GLib say hello to the bus, which gives the connection the unique
  // name the constructor reads.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!connection) return Error{"no session bus: " + error_text(error)};
  std::unique_ptr<PortalBus> bus(new PortalBus(connection, timeouts));
  // Outside a sandbox the portal knows the program only by what it says, before its first
  // call: desktops name it in their dialogs and settings after its desktop file. Portals
  // before 1.20 have no registry, which costs nothing but the refused call.
  (void)bus->call("org.freedesktop.host.portal.Registry", "Register",
                  g_variant_new("(sa{sv})", k_desktop_file_id, nullptr), nullptr);
  return bus;
}

PortalBus::PortalBus(GDBusConnection* connection, PortalTimeouts timeouts)
    : connection_(connection),
      timeouts_(timeouts),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)) {
  // ":1.42" appears in request and session handles as "1_42".
  std::string unique = g_dbus_connection_get_unique_name(connection_);
  if (!unique.empty() && unique.front() == ':') unique.erase(0, 1);
  for (char& c : unique) {
    if (c == '.') c = '_';
  }
  sender_ = std::move(unique);
  // Started last, when the context and loop exist. Making the context this thread's default is
  // what ties the subscriptions made here to it.
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

PortalBus::~PortalBus() {
  // Quit from inside the loop, so a quit cannot come before the loop runs.
  run_on_bus_thread([this] { g_main_loop_quit(loop_); });
  // Joined before the context is drained below, because only one thread at a time can own a
  // context.
  thread_.join();
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
  // Subscriptions released with the connection queue their last clean-ups here.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void PortalBus::run_on_bus_thread(const std::function<void()>& work) {
  // Already on the bus thread, for instance inside a signal callback: queueing the work and
  // waiting for it would block the very loop that has to run it.
  if (g_main_context_is_owner(context_)) {
    work();
    return;
  }
  struct Job {
    const std::function<void()>& work;
    // Lives on this stack frame, and the wait below keeps the frame until the work is done. For
    // the same reason `work` may capture its caller's locals by reference.
    std::promise<void> done;
  } job{work, {}};
  auto finished = job.done.get_future();
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        job->work();
        job->done.set_value();
        return G_SOURCE_REMOVE;
      },
      &job);
  finished.wait();
}

std::optional<unsigned> PortalBus::interface_version(const char* interface) {
  auto reply = call_at(k_portal_path, "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"));
  if (!reply) return std::nullopt;
  GVariant* boxed = nullptr;
  // Get wraps the property in a variant of its own, so the number is one level further in. A
  // failed call and a value of another type both give none.
  g_variant_get(reply->get(), "(v)", &boxed);
  Variant value(boxed);
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(value.get());
}

Result<Variant> PortalBus::call(const char* interface, const char* method, GVariant* arguments,
                                const GVariantType* reply_type) {
  return call_at(k_portal_path, interface, method, arguments, reply_type);
}

Result<Variant> PortalBus::call_at(const std::string& path, const char* interface,
                                   const char* method, GVariant* arguments,
                                   const GVariantType* reply_type) {
  GError* error = nullptr;
  // Blocks only the calling thread; signals still arrive on the bus thread meanwhile. A floating
  // `arguments` is consumed, and a null `reply_type` accepts any reply.
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, k_portal_name, path.c_str(), interface, method, arguments, reply_type,
      G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(timeouts_.call.count()), nullptr, &error);
  if (!reply) return Error{std::string(method) + ": " + error_text(error)};
  return Variant(reply);
}

// Must not be called on the bus thread: the wait would hold up the loop that delivers the answer,
// and the call would always time out.
Result<PortalResponse> PortalBus::request(
    const char* interface, const char* method,
    const std::function<GVariant*(const char* token)>& make_arguments) {
  struct Waiting {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<PortalResponse> response;
  };
  // Shared with the copies of the callback, which GLib frees in its own time, perhaps after this
  // function has returned.
  auto waiting = std::make_shared<Waiting>();
  auto on_response = [waiting](const std::string&, GVariant* parameters) {
    // A signal of another shape is ignored and the wait goes on.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 code = 2;
    GVariant* results = nullptr;
    // "@a{sv}" hands over a reference to the whole dictionary, which the response then keeps.
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    std::lock_guard lock(waiting->mutex);
    waiting->response = PortalResponse{code, Variant(results)};
    waiting->answered.notify_all();
  };
  // Listening before the call: the answer may come before the call returns.
  const std::string token = new_token();
  // For sender "1_42" the path ends in "/request/1_42/" and the token. The portal builds the same
  // path from the handle_token option, so `make_arguments` has to pass the token on.
  const std::string expected = std::string(k_portal_path) + "/request/" + sender_ + "/" + token;
  const unsigned expected_id = subscribe(k_request_interface, "Response", expected, on_response);
  // Returns the request's handle, not the user's answer, so the shorter call timeout applies here
  // and the dialog timeout to the wait.
  auto handle = call(interface, method, make_arguments(token.c_str()), G_VARIANT_TYPE("(o)"));
  if (!handle) {
    unsubscribe(expected_id);
    return handle.error();
  }
  const char* path = nullptr;
  // "&o" lends the text inside `handle`, which therefore has to stay alive until the last use of
  // `path`.
  g_variant_get(handle->get(), "(&o)", &path);
  // Portals older than the handle token choose the handle themselves.
  const unsigned other_id =
      path == expected ? 0 : subscribe(k_request_interface, "Response", path, on_response);
  std::optional<PortalResponse> response;
  {
    std::unique_lock lock(waiting->mutex);
    // The predicate is tested before sleeping, so an answer that came during the call is not
    // missed.
    waiting->answered.wait_for(lock, timeouts_.dialog,
                               [&] { return waiting->response.has_value(); });
    response = std::move(waiting->response);
  }
  // Done after the lock is released: unsubscribing waits for the bus thread, which may itself be
  // waiting for this mutex in on_response.
  unsubscribe(expected_id);
  if (other_id) unsubscribe(other_id);
  // Nobody listens for the answer any more, so the portal is asked to end the request.
  if (!response) {
    (void)call_at(path, k_request_interface, "Close", nullptr, nullptr);
    return Error{std::string(method) + ": the desktop portal did not answer"};
  }
  // Any response code counts as an answer, even a refusal; the caller has to look at it.
  return std::move(*response);
}

std::string PortalBus::new_token() {
  // 8 bytes give 16 hex digits, 24 characters with the prefix. Letters, digits and underscores are
  // all that an object path element may hold.
  const auto bytes = crypto::random_bytes(8);
  return "quorlet_" +
         crypto::hex_encode({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

Result<std::string> PortalBus::create_session(const char* interface, const Error& refused) {
  // Separate from the request's token: one names the short-lived request, the other the session
  // that outlives it.
  const std::string session_token = new_token();
  auto created = request(interface, "CreateSession", [&session_token](const char* token) {
    GVariantBuilder options = request_options(token);
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(session_token.c_str()));
    return g_variant_new("(a{sv})", &options);
  });
  if (!created) return created.error();
  // Any code but 0 means that no session was made, and the caller's own error is returned for it.
  if (created->code != 0) return refused;
  // The specification says an object path; Debian 12's portal sends a string.
  std::string session = std::string(k_portal_path) + "/session/" + sender_ + "/" + session_token;
  if (GVariant* handle =
          g_variant_lookup_value(created->results.get(), "session_handle", nullptr)) {
    if (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH)) {
      // Copied before the reference that owns the text is released.
      session = g_variant_get_string(handle, nullptr);
    }
    g_variant_unref(handle);
  }
  return session;
}

// The outcome is ignored: a session that is already gone needs no closing.
void PortalBus::close_session(const std::string& handle) {
  (void)call_at(handle, "org.freedesktop.portal.Session", "Close", nullptr, nullptr);
}

unsigned PortalBus::subscribe(const char* interface, const char* signal, const std::string& path,
                              SignalCallback callback) {
  unsigned id = 0;
  // On the heap, because GLib holds it until delete_callback runs. An empty `path` below becomes
  // null, which matches signals from every object.
  auto* owned = new SignalCallback(std::move(callback));
  // Callbacks run in the main context that is the thread's default when subscribing.
  run_on_bus_thread([&] {
    id = g_dbus_connection_signal_subscribe(
        connection_, k_portal_name, interface, signal, path.empty() ? nullptr : path.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, deliver_signal, owned, delete_callback);
  });
  return id;
}

// Removed on the thread that delivers, so the callback cannot be running in parallel and is not
// called again once this returns.
void PortalBus::unsubscribe(unsigned id) {
  run_on_bus_thread([&] { g_dbus_connection_signal_unsubscribe(connection_, id); });
}

}  // namespace quorlet::platform
