// A desktop portal backend for the tests: the GlobalShortcuts and RemoteDesktop backend
// interfaces (org.freedesktop.impl.portal.*) as the published interface files describe them,
// found by the real xdg-desktop-portal through a .portal file. With --frontend it instead owns
// org.freedesktop.portal.Desktop and answers the RemoteDesktop portal itself, in its version 2
// (persist_mode and restore tokens), and the registry of host programs: neither is in Debian
// 12's frontend.
//
// It asks nobody: a "dialog" is granted unless the test set a refusal. It records what it was
// asked and is driven through its own interface, app.quorlet.test.PortalControl on
// /app/quorlet/test. It prints "ready" once its name is owned.
//
// Usage: quorlet-test-portal-backend --backend BUS_NAME | --frontend

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Both roles export their portal interfaces on this path, and the handles made by handle_from
// start with it.
constexpr const char* k_desktop_path = "/org/freedesktop/portal/desktop";
constexpr const char* k_control_path = "/app/quorlet/test";
// The keyboard's bit in the portal's mask of device types, and the only device offered here.
constexpr guint32 k_keyboard = 1;

// Exported in both roles. GDBus checks calls and replies against these signatures, so the format
// strings in on_control_call have to change together with them.
constexpr const char* k_control_xml = R"xml(
<node>
  <interface name="app.quorlet.test.PortalControl">
    <method name="SetResponse">
      <arg type="s" name="method" direction="in"/>
      <arg type="u" name="response" direction="in"/>
    </method>
    <method name="AssignTrigger">
      <arg type="s" name="id" direction="in"/>
      <arg type="s" name="trigger_description" direction="in"/>
    </method>
    <method name="Activate">
      <arg type="s" name="id" direction="in"/>
      <arg type="b" name="pressed" direction="in"/>
    </method>
    <method name="Shortcuts">
      <arg type="u" name="binds" direction="out"/>
      <arg type="a(sss)" name="shortcuts" direction="out"/>
    </method>
    <method name="Consent">
      <arg type="u" name="dialogs" direction="out"/>
      <arg type="as" name="restore_tokens" direction="out"/>
    </method>
    <method name="Keys">
      <arg type="a(iu)" name="keys" direction="out"/>
    </method>
    <method name="Registered">
      <arg type="s" name="app_id" direction="out"/>
    </method>
    <method name="RefuseKey">
      <arg type="i" name="keysym" direction="in"/>
      <arg type="u" name="state" direction="in"/>
    </method>
  </interface>
</node>)xml";

// The registry of portals from 1.20 on, where a program outside a sandbox names itself.
constexpr const char* k_registry_xml = R"xml(
<node>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

struct Shortcut {
  std::string id;
  std::string description;
  // What the application asked for. It is reported as the trigger until AssignTrigger names
  // another one for the same id.
  std::string preferred_trigger;
};

// The defaults stand for options that SelectDevices left out: a keyboard, nothing to persist and
// no token to restore.
struct RemoteSession {
  guint32 types = k_keyboard;
  guint32 persist_mode = 0;
  std::string restore_token;
  // Set by a granted Start. Until then notify_keysym turns every key away.
  bool started = false;
};

// The whole state of the process. The D-Bus handlers and the idle callback all run from the main
// loop's thread, so none of it is locked.
struct Backend {
  GDBusConnection* bus = nullptr;
  bool as_frontend = false;
  std::map<std::string, guint32> responses;  // by method: what its dialog answers
  // Trigger descriptions by shortcut id. They are kept apart from the bound list, so they outlast
  // a new bind and may be set before the first one.
  std::map<std::string, std::string> assigned;
  // GlobalShortcuts
  unsigned binds = 0;
  // The session whose bind was granted last. Empty means that nothing is bound, and Activate then
  // fails.
  std::string bound_session;
  std::vector<Shortcut> bound;
  // RemoteDesktop
  std::map<std::string, RemoteSession> remote_sessions;
  // Counts the dialogs a user would have seen, refused ones included. A start by restore token
  // adds nothing.
  unsigned dialogs = 0;
  unsigned issued_tokens = 0;
  // Tokens given out and not used yet. received_tokens, by contrast, keeps every token a caller
  // sent, known or not.
  std::set<std::string> valid_tokens;
  std::vector<std::string> received_tokens;
  std::vector<std::pair<gint32, guint32>> keys;
  // A keysym and state to turn away once; notify_keysym clears it when it matches.
  std::optional<std::pair<gint32, guint32>> refused_key;
  // What each peer registered as, and the peers that called a portal method before.
  std::map<std::string, std::string> registered;
  // Peers that have called the RemoteDesktop portal. on_registry_call refuses them, since
  // registration has to come first.
  std::set<std::string> callers;
  std::string last_caller;
  // Exported session and request objects by path.
  std::map<std::string, guint> objects;
  // Backend calls not answered yet, by request handle.
  std::map<std::string, GDBusMethodInvocation*> pending;
};

Backend backend;

// A method with no entry is granted, which is response 0. Only BindShortcuts and Start ask here,
// so a response set for another method has no effect.
guint32 response_of(const std::string& method) {
  const auto found = backend.responses.find(method);
  return found == backend.responses.end() ? 0 : found->second;
}

// An array of {sv} entries is an a{sv}, the type the portal methods declare for their results.
GVariant* empty_results() {
  return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
}

// Reads the interface from its published XML file, so calls are checked against the real
// signatures. A file that cannot be read ends the process with status 2.
GDBusInterfaceInfo* interface_from_file(const std::string& name) {
  const std::string file = std::string(QUORLET_PORTAL_INTERFACES) + "/" + name + ".xml";
  gchar* xml = nullptr;
  if (!g_file_get_contents(file.c_str(), &xml, nullptr, nullptr)) {
    g_printerr("cannot read %s\n", file.c_str());
    std::exit(2);
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  g_free(xml);
  GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node, name.c_str());
  // The interface belongs to the node. Without a reference of its own it would be freed with the
  // node just below.
  g_dbus_interface_info_ref(info);
  g_dbus_node_info_unref(node);
  return info;
}

// An unknown path is ignored. That matters for a request closed early: its Close handler removes
// the object, and the idle callback of answer_later comes by again for the same path.
void unexport(const std::string& path) {
  const auto found = backend.objects.find(path);
  if (found == backend.objects.end()) return;
  g_dbus_connection_unregister_object(backend.bus, found->second);
  backend.objects.erase(found);
}

// ---- Sessions and requests ------------------------------------------------------------------

void on_session_call(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                     const gchar* method, GVariant*, GDBusMethodInvocation* invocation, gpointer) {
  if (std::strcmp(method, "Close") == 0) {
    backend.remote_sessions.erase(path);
    // The list of shortcuts stays, so the control interface can still report it, but Activate and
    // ListShortcuts now treat them as unbound.
    if (backend.bound_session == path) backend.bound_session.clear();
    unexport(path);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* get_session_version(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GError**, gpointer) {
  return g_variant_new_uint32(1);
}

void export_session(const std::string& path) {
  // Both files are read when the first session is exported, whichever role is running, so both
  // have to be present. Later sessions share the parsed descriptions.
  static GDBusInterfaceInfo* impl = interface_from_file("org.freedesktop.impl.portal.Session");
  static GDBusInterfaceInfo* portal = interface_from_file("org.freedesktop.portal.Session");
  static const GDBusInterfaceVTable vtable = {on_session_call, get_session_version, nullptr, {}};
  // The registration id is kept under the path because unexport needs it to take the object off
  // the bus again.
  backend.objects[path] = g_dbus_connection_register_object(backend.bus, path.c_str(),
                                                            backend.as_frontend ? portal : impl,
                                                            &vtable, nullptr, nullptr, nullptr);
}

void answer(GDBusMethodInvocation* invocation, guint32 response, GVariant* results) {
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@a{sv})", response, results));
}

// The frontend may close a request whose dialog is still open: it answers "ended".
void on_request_call(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                     GVariant*, GDBusMethodInvocation* invocation, gpointer) {
  // Taking the entry out of pending tells the idle callback that the call has been answered. An
  // invocation may be answered only once, so whichever of the two comes first does it.
  const auto found = backend.pending.find(path);
  if (found != backend.pending.end()) {
    answer(found->second, 2, empty_results());
    backend.pending.erase(found);
  }
  unexport(path);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// A backend call stands for a dialog: its Request object lives until the answer, which comes
// from the main loop as a person's would.
void answer_later(GDBusMethodInvocation* invocation, const std::string& handle, guint32 response,
                  GVariant* results) {
  static GDBusInterfaceInfo* info = interface_from_file("org.freedesktop.impl.portal.Request");
  static const GDBusInterfaceVTable vtable = {on_request_call, nullptr, nullptr, {}};
  // The object is exported before the call is answered, so the frontend has something to send
  // Close to while the dialog counts as open.
  backend.objects[handle] = g_dbus_connection_register_object(backend.bus, handle.c_str(), info,
                                                              &vtable, nullptr, nullptr, nullptr);
  backend.pending[handle] = invocation;
  // Carries the answer over to the idle callback. The handle is a copy, because callers pass
  // strings borrowed from the message, which may be gone by then.
  struct Later {
    std::string handle;
    guint32 response;
    GVariant* results;
  };
  // The callback cannot run before the current handler has returned to the main loop, so the
  // answer comes after the call's own processing is over.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* later = static_cast<Later*>(data);
        // Looked up again instead of keeping the invocation in Later: a Close in the meantime has
        // answered it and erased the entry.
        const auto found = backend.pending.find(later->handle);
        if (found != backend.pending.end()) {
          answer(found->second, later->response, later->results);
          backend.pending.erase(found);
        } else {
          // The request was closed first, so the prepared results are dropped, giving back the
          // reference taken when the callback was queued.
          g_variant_unref(later->results);
        }
        unexport(later->handle);
        delete later;
        // Keeps the callback from running a second time, when later would already be deleted.
        return G_SOURCE_REMOVE;
      },
      new Later{handle, response, g_variant_ref_sink(results)});
}

// ---- GlobalShortcuts ------------------------------------------------------------------------

GVariant* shortcuts_variant() {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  for (const auto& shortcut : backend.bound) {
    // If the test assigned "F9" to an id, F9 is reported whatever the application preferred; with
    // no assignment the preference counts as granted.
    const auto assigned = backend.assigned.find(shortcut.id);
    const std::string trigger =
        assigned != backend.assigned.end() ? assigned->second : shortcut.preferred_trigger;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description",
                          g_variant_new_string(shortcut.description.c_str()));
    g_variant_builder_add(&properties, "{sv}", "trigger_description",
                          g_variant_new_string(trigger.c_str()));
    // The a{sv} in the format takes the builder itself and ends it, so properties needs no
    // g_variant_builder_end.
    g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &properties);
  }
  return g_variant_builder_end(&list);
}

GVariant* results_with_shortcuts() {
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&results, "{sv}", "shortcuts", shortcuts_variant());
  return g_variant_builder_end(&results);
}

// Plays the GlobalShortcuts backend. The three supported methods reply through answer_later, so
// the frontend sees a pending request each time. Other methods get an error at once, since a call
// left without a reply would keep its caller waiting until a timeout.
void on_shortcuts_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer) {
  const char* handle = nullptr;
  const char* session = nullptr;
  if (std::strcmp(method, "CreateSession") == 0) {
    // The & forms borrow strings from parameters without copying, and a nullptr skips the value in
    // that position.
    g_variant_get(parameters, "(&o&o&s@a{sv})", &handle, &session, nullptr, nullptr);
    export_session(session);
    // Debian 12's frontend passes "shortcuts" on and fails without it.
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "session_id", g_variant_new_string(session));
    g_variant_builder_add(&results, "{sv}", "shortcuts",
                          g_variant_new_array(G_VARIANT_TYPE("(sa{sv})"), nullptr, 0));
    answer_later(invocation, handle, 0, g_variant_builder_end(&results));
  } else if (std::strcmp(method, "BindShortcuts") == 0) {
    GVariantIter* shortcuts = nullptr;
    g_variant_get(parameters, "(&o&oa(sa{sv})&s@a{sv})", &handle, &session, &shortcuts, nullptr,
                  nullptr);
    // Counted before the response is looked up, so a refused bind counts as well.
    ++backend.binds;
    // A bind replaces the earlier list instead of adding to it.
    backend.bound.clear();
    const char* id = nullptr;
    GVariant* properties = nullptr;
    // The loop call releases properties before each next round, so everything needed from it is
    // copied into the Shortcut. Leaving the loop early would leave the last one unreleased.
    while (g_variant_iter_loop(shortcuts, "(&s@a{sv})", &id, &properties)) {
      Shortcut shortcut{id, "", ""};
      const char* text = nullptr;
      // A missing description, or one that is not a string, leaves text untouched and the field
      // empty.
      if (g_variant_lookup(properties, "description", "&s", &text)) shortcut.description = text;
      if (g_variant_lookup(properties, "preferred_trigger", "&s", &text)) {
        shortcut.preferred_trigger = text;
      }
      backend.bound.push_back(std::move(shortcut));
    }
    g_variant_iter_free(shortcuts);
    const guint32 response = response_of("BindShortcuts");
    // A refusal also ends an earlier binding. The list in bound still shows what was asked for,
    // which a test can read through Shortcuts.
    backend.bound_session = response == 0 ? session : "";
    answer_later(invocation, handle, response,
                 response == 0 ? results_with_shortcuts() : empty_results());
  } else if (std::strcmp(method, "ListShortcuts") == 0) {
    g_variant_get(parameters, "(&o&o)", &handle, &session);
    // Only the session that holds the current binding gets the list; any other gets empty results,
    // not an error.
    answer_later(invocation, handle, 0,
                 backend.bound_session == session ? results_with_shortcuts() : empty_results());
  } else {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.NotSupported", "not in the test portal");
  }
}

GVariant* get_version_one(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GError**, gpointer) {
  return g_variant_new_uint32(1);
}

// ---- RemoteDesktop --------------------------------------------------------------------------

void select_devices(const std::string& session, GVariant* options) {
  // An unknown session gets a fresh entry with the defaults. The lookups below write only when the
  // option is present with the right type, so an omitted one keeps its earlier value.
  auto& remote = backend.remote_sessions[session];
  g_variant_lookup(options, "types", "u", &remote.types);
  g_variant_lookup(options, "persist_mode", "u", &remote.persist_mode);
  const char* token = nullptr;
  if (g_variant_lookup(options, "restore_token", "&s", &token)) {
    remote.restore_token = token;
    // Recorded before anything checks it, so tests also see tokens that turn out to be unknown or
    // spent.
    backend.received_tokens.push_back(token);
  }
}

// A known restore token starts the session without a dialog, once; a session that persists
// gets a new token.
std::pair<guint32, GVariant*> start_session(const std::string& session) {
  auto& remote = backend.remote_sessions[session];
  // erase returns 1 for a known token and spends it in the same step. It returns 0 for no token,
  // an unknown one or one already used, and then a dialog is counted. So a persisting session gets
  // "restore-1", the next one that passes it starts without a dialog and gets "restore-2", and
  // passing "restore-1" again opens a dialog.
  if (backend.valid_tokens.erase(remote.restore_token) == 0) {
    ++backend.dialogs;
    const guint32 response = response_of("Start");
    // A refusal returns before started is set, and no token is issued.
    if (response != 0) return {response, empty_results()};
  }
  remote.started = true;
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  // The requested types are cut down to the keyboard: a request of 3 is granted as 1, and a
  // request of 2 as 0, which leaves the session unable to send keys.
  g_variant_builder_add(&results, "{sv}", "devices",
                        g_variant_new_uint32(remote.types & k_keyboard));
  if (remote.persist_mode != 0) {
    const std::string token = "restore-" + std::to_string(++backend.issued_tokens);
    backend.valid_tokens.insert(token);
    g_variant_builder_add(&results, "{sv}", "restore_token", g_variant_new_string(token.c_str()));
  }
  return {0, g_variant_builder_end(&results)};
}

// Accepts a key only in a session that exists, was started and includes the keyboard. Accepted
// keys are appended in order of arrival, so Keys shows presses and releases as they came.
void notify_keysym(GDBusMethodInvocation* invocation, const std::string& session, gint32 keysym,
                   guint32 state) {
  const auto remote = backend.remote_sessions.find(session);
  const std::pair key{keysym, state};
  if (remote == backend.remote_sessions.end() || !remote->second.started ||
      (remote->second.types & k_keyboard) == 0) {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.AccessDenied", "no keyboard in this session");
  } else if (backend.refused_key == key) {
    // Cleared before replying, so the same key succeeds at the next attempt. The refused attempt
    // does not appear in keys.
    backend.refused_key.reset();
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               "the test refused this key");
  } else {
    backend.keys.push_back(key);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// Plays the RemoteDesktop backend, and also takes the methods that on_remote_portal_call does not
// handle itself. That caller passes null for the connection, path and interface, so those
// parameters have to stay unused here.
void on_remote_impl_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer) {
  const char* handle = nullptr;
  const char* session = nullptr;
  if (std::strcmp(method, "CreateSession") == 0) {
    g_variant_get(parameters, "(&o&o&s@a{sv})", &handle, &session, nullptr, nullptr);
    export_session(session);
    // Starts from the defaults even when the handle was used before, so no token or started flag
    // carries over.
    backend.remote_sessions[session] = {};
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "session_id", g_variant_new_string(session));
    answer_later(invocation, handle, 0, g_variant_builder_end(&results));
  } else if (std::strcmp(method, "SelectDevices") == 0) {
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&o&o&s@a{sv})", &handle, &session, nullptr, &options);
    select_devices(session, options);
    // The @ form hands over a reference of its own. select_devices has copied what it needs, so it
    // can go now.
    g_variant_unref(options);
    answer_later(invocation, handle, 0, empty_results());
  } else if (std::strcmp(method, "Start") == 0) {
    g_variant_get(parameters, "(&o&o&s&s@a{sv})", &handle, &session, nullptr, nullptr, nullptr);
    const auto [response, results] = start_session(session);
    answer_later(invocation, handle, response, results);
  } else if (std::strcmp(method, "NotifyKeyboardKeysym") == 0) {
    gint32 keysym = 0;
    guint32 state = 0;
    // This method has no request handle, only the session, so it is answered directly and not
    // through answer_later.
    g_variant_get(parameters, "(&o@a{sv}iu)", &session, nullptr, &keysym, &state);
    notify_keysym(invocation, session, keysym, state);
  } else {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.NotSupported", "keyboard only");
  }
}

GVariant* get_remote_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* property, GError**, gpointer) {
  if (std::strcmp(property, "AvailableDeviceTypes") == 0) return g_variant_new_uint32(k_keyboard);
  // Any property but AvailableDeviceTypes gets the version: 2 as the frontend, where restore
  // tokens are part of the interface, and 1 as the backend.
  return g_variant_new_uint32(backend.as_frontend ? 2 : 1);
}

// ---- RemoteDesktop as the frontend answers it -----------------------------------------------

std::string path_element(const char* sender) {
  // Turns a bus name into a legal element of an object path: ":1.42" becomes "1_42".
  std::string element = sender[0] == ':' ? sender + 1 : sender;
  for (char& c : element) {
    if (c == '.') c = '_';
  }
  return element;
}

// Builds the path that a client can work out beforehand from its own bus name and token. For
// ":1.42" with no token given, a request is /org/freedesktop/portal/desktop/request/1_42/t.
std::string handle_from(const char* sender, GVariant* options, const char* key, const char* kind) {
  const char* token = "t";
  g_variant_lookup(options, key, "&s", &token);
  return std::string(k_desktop_path) + "/" + kind + "/" + path_element(sender) + "/" + token;
}

// Returns the request handle, then sends its Response, as the frontend does.
void respond(GDBusMethodInvocation* invocation, const char* sender, const std::string& request,
             guint32 response, GVariant* results) {
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
  // Sent to the caller alone. The request path exists only as the signal's origin; no object is
  // exported there, because the answer is already complete.
  g_dbus_connection_emit_signal(backend.bus, sender, request.c_str(),
                                "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(u@a{sv})", response, results), nullptr);
}

void on_registry_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar*, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer) {
  // As the portal: once per peer, and before the peer's first portal call.
  if (backend.registered.contains(sender) || backend.callers.contains(sender)) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               "registered too late");
    return;
  }
  // Borrowed from parameters, so it is stored as a copy under the peer's unique bus name.
  // Registering does not make the peer a caller.
  const char* app_id = nullptr;
  g_variant_get(parameters, "(&s@a{sv})", &app_id, nullptr);
  backend.registered[sender] = app_id;
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_remote_portal_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer) {
  // Noted before the method is looked at, so even a call that fails makes a later Register too
  // late. last_caller is the peer that Registered reports on.
  backend.callers.insert(sender);
  backend.last_caller = sender;
  const char* session = nullptr;
  GVariant* options = nullptr;
  if (std::strcmp(method, "CreateSession") == 0) {
    g_variant_get(parameters, "(@a{sv})", &options);
    // A session request carries two tokens: session_handle_token names the session that lives on,
    // and handle_token the request that ends with its Response.
    const std::string created = handle_from(sender, options, "session_handle_token", "session");
    export_session(created);
    backend.remote_sessions[created] = {};
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "session_handle",
                          g_variant_new_string(created.c_str()));
    respond(invocation, sender, handle_from(sender, options, "handle_token", "request"), 0,
            g_variant_builder_end(&results));
  } else if (std::strcmp(method, "SelectDevices") == 0) {
    g_variant_get(parameters, "(&o@a{sv})", &session, &options);
    select_devices(session, options);
    respond(invocation, sender, handle_from(sender, options, "handle_token", "request"), 0,
            empty_results());
  } else if (std::strcmp(method, "Start") == 0) {
    g_variant_get(parameters, "(&o&s@a{sv})", &session, nullptr, &options);
    const auto [response, results] = start_session(session);
    respond(invocation, sender, handle_from(sender, options, "handle_token", "request"), response,
            results);
  } else {
    // Keys are handled the same way in both roles, and so is the error for unsupported methods.
    // options stays null on this path, which is why the release below is guarded.
    on_remote_impl_call(nullptr, sender, nullptr, nullptr, method, parameters, invocation, nullptr);
  }
  if (options) g_variant_unref(options);
}

// ---- Control --------------------------------------------------------------------------------

void on_control_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer) {
  // The control methods answer straight away, so when a test's call returns, its change is in
  // force for the next portal call.
  if (std::strcmp(method, "SetResponse") == 0) {
    const char* name = nullptr;
    guint32 response = 0;
    g_variant_get(parameters, "(&su)", &name, &response);
    backend.responses[name] = response;
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (std::strcmp(method, "AssignTrigger") == 0) {
    const char* id = nullptr;
    const char* trigger = nullptr;
    g_variant_get(parameters, "(&s&s)", &id, &trigger);
    // Nothing is signalled. The new description shows up in the next answer that lists the
    // shortcuts.
    backend.assigned[id] = trigger;
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (std::strcmp(method, "Activate") == 0) {
    const char* id = nullptr;
    gboolean pressed = FALSE;
    g_variant_get(parameters, "(&sb)", &id, &pressed);
    // The signal carries the session as an object path, and an empty string is not a valid one.
    if (backend.bound_session.empty()) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "no shortcuts are bound");
      return;
    }
    // With no destination the signal goes to every subscriber on the bus. It is sent ahead of the
    // reply, and the id is passed on without a check against the bound list.
    g_dbus_connection_emit_signal(
        backend.bus, nullptr, k_desktop_path, "org.freedesktop.impl.portal.GlobalShortcuts",
        pressed ? "Activated" : "Deactivated",
        g_variant_new("(ost@a{sv})", backend.bound_session.c_str(), id,
                      static_cast<guint64>(g_get_real_time()), empty_results()),
        nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (std::strcmp(method, "Shortcuts") == 0) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sss)"));
    // Reports the trigger that the application preferred, even when AssignTrigger has replaced it
    // in the portal's own answers.
    for (const auto& shortcut : backend.bound) {
      g_variant_builder_add(&list, "(sss)", shortcut.id.c_str(), shortcut.description.c_str(),
                            shortcut.preferred_trigger.c_str());
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ua(sss))", backend.binds, &list));
  } else if (std::strcmp(method, "Consent") == 0) {
    GVariantBuilder tokens;
    g_variant_builder_init(&tokens, G_VARIANT_TYPE("as"));
    for (const auto& token : backend.received_tokens) {
      g_variant_builder_add(&tokens, "s", token.c_str());
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(uas)", backend.dialogs, &tokens));
  } else if (std::strcmp(method, "Keys") == 0) {
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("a(iu)"));
    for (const auto& [keysym, state] : backend.keys) {
      g_variant_builder_add(&keys, "(iu)", keysym, state);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(iu))", &keys));
  } else if (std::strcmp(method, "Registered") == 0) {
    // Empty if the peer that last called the portal never registered, and also before the first
    // call.
    const auto found = backend.registered.find(backend.last_caller);
    const std::string app_id = found == backend.registered.end() ? "" : found->second;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", app_id.c_str()));
  } else if (std::strcmp(method, "RefuseKey") == 0) {
    gint32 keysym = 0;
    guint32 state = 0;
    g_variant_get(parameters, "(iu)", &keysym, &state);
    backend.refused_key = std::pair{keysym, state};
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// Registration returns 0 on failure. The process then ends with status 2 before it prints "ready",
// so a test does not go on with half the interfaces.
void register_or_die(const char* path, GDBusInterfaceInfo* info,
                     const GDBusInterfaceVTable* vtable) {
  GError* error = nullptr;
  if (!g_dbus_connection_register_object(backend.bus, path, info, vtable, nullptr, nullptr,
                                         &error)) {
    g_printerr("cannot export %s: %s\n", info->name, error->message);
    std::exit(2);
  }
}

}  // namespace

// Connects, exports the objects, claims the name and only then reports "ready". Problems on the
// way end with status 2 and a message on stderr.
int main(int argc, char** argv) {
  std::string name;
  if (argc == 3 && std::strcmp(argv[1], "--backend") == 0) {
    name = argv[2];
  } else if (argc == 2 && std::strcmp(argv[1], "--frontend") == 0) {
    name = "org.freedesktop.portal.Desktop";
    backend.as_frontend = true;
  } else {
    g_printerr("usage: %s --backend BUS_NAME | --frontend\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  backend.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!backend.bus) {
    g_printerr("no session bus: %s\n", error->message);
    return 2;
  }
  // The test ends the bus with the backend: that is no error.
  g_dbus_connection_set_exit_on_close(backend.bus, TRUE);

  static const GDBusInterfaceVTable shortcuts = {on_shortcuts_call, get_version_one, nullptr, {}};
  static const GDBusInterfaceVTable remote_impl = {
      on_remote_impl_call, get_remote_property, nullptr, {}};
  static const GDBusInterfaceVTable remote_portal = {
      on_remote_portal_call, get_remote_property, nullptr, {}};
  static const GDBusInterfaceVTable control = {on_control_call, nullptr, nullptr, {}};
  // As the frontend it offers no GlobalShortcuts, so nothing can be bound in that role and
  // Activate fails.
  if (backend.as_frontend) {
    register_or_die(k_desktop_path, interface_from_file("org.freedesktop.portal.RemoteDesktop"),
                    &remote_portal);
    static const GDBusInterfaceVTable registry = {on_registry_call, get_version_one, nullptr, {}};
    register_or_die(k_desktop_path,
                    g_dbus_node_info_new_for_xml(k_registry_xml, nullptr)->interfaces[0],
                    &registry);
  } else {
    register_or_die(k_desktop_path,
                    interface_from_file("org.freedesktop.impl.portal.GlobalShortcuts"), &shortcuts);
    register_or_die(k_desktop_path,
                    interface_from_file("org.freedesktop.impl.portal.RemoteDesktop"), &remote_impl);
  }
  GDBusNodeInfo* control_node = g_dbus_node_info_new_for_xml(k_control_xml, nullptr);
  register_or_die(k_control_path, control_node->interfaces[0], &control);

  // The objects are exported by now, so a peer that sees the name appear can call them at once.
  // DO_NOT_QUEUE makes a taken name fail here instead of waiting for its owner to leave.
  GVariant* owned = g_dbus_connection_call_sync(
      backend.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name.c_str(), 4u /* DO_NOT_QUEUE */),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  // Stays 0 when the call itself failed, so the one check below covers both a failed call and a
  // name owned by someone else.
  guint32 result = 0;
  if (owned) g_variant_get(owned, "(u)", &result);
  if (result != 1 /* PRIMARY_OWNER */) {
    g_printerr("cannot own %s\n", name.c_str());
    return 2;
  }
  g_variant_unref(owned);
  std::printf("ready\n");
  // Output to a pipe is buffered in blocks, and without the flush a test reading "ready" from one
  // would keep waiting.
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // No handler quits the loop; the process ends when the bus connection closes or when it is
  // killed.
  g_main_loop_run(loop);
  return 0;
}
