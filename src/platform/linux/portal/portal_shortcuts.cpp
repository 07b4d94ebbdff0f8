/*
 * Binds the program's actions as desktop shortcuts and passes their presses and releases to one
 * handler. `start` connects, subscribes to both signals and then has `open_and_bind` create a
 * session and bind the current bindings to it. Signals arrive on the bus thread in `deliver`,
 * which compares a press with `session_` under `session_mutex_`. `rebind` swaps only the session
 * and keeps the connection and subscriptions, while `stop` takes everything down.
 */
#include "platform/linux/portal/portal_shortcuts.h"

#include "platform/linux/portal/portal_bus.h"
#include "platform/linux/portal/shortcut_trigger.h"

namespace quorlet::platform {

namespace {

constexpr const char* k_interface = "org.freedesktop.portal.GlobalShortcuts";

// What the desktop's dialog and settings show for each action, in the order of the actions.
constexpr std::array<const char*, k_action_names.size()> k_descriptions = {
    "Start or stop a dictation", "Start or stop a translated dictation",
    "Dictate while the keys are held", "Start or stop a voice note", "Ask Quorlet"};

// Ask leaves the switch and shares the final return, so a value outside the enumeration would get
// the Ask binding too.
const hotkey::Hotkey& binding_of(const hotkey::Bindings& bindings, DesktopAction action) {
  switch (action) {
    case DesktopAction::Transcribe:
      return bindings.transcribe;
    case DesktopAction::Translate:
      return bindings.translate;
    case DesktopAction::Hold:
      return bindings.hold;
    case DesktopAction::Notes:
      return bindings.notes;
    case DesktopAction::Ask:
      break;
  }
  return bindings.ask;
}

// Returns a floating variant, which the "@a(sa{sv})" in the BindShortcuts arguments takes over, so
// the caller frees nothing.
GVariant* shortcuts_argument(const hotkey::Bindings& bindings) {
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  for (std::size_t i = 0; i < k_action_names.size(); ++i) {
    const auto action = static_cast<DesktopAction>(i);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description",
                          g_variant_new_string(k_descriptions[i]));
    // Without a trigger the entry is left out, and the action is still offered by its name and
    // description.
    if (const auto trigger = shortcut_trigger(binding_of(bindings, action))) {
      g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                            g_variant_new_string(trigger->c_str()));
    }
    // The "a{sv}" in the format ends `properties` and frees its contents, so each pass initializes
    // a new builder. The temporary string lives until the call returns, long enough for its text
    // to be copied.
    g_variant_builder_add(&shortcuts, "(sa{sv})", std::string(action_name(action)).c_str(),
                          &properties);
  }
  return g_variant_builder_end(&shortcuts);
}

// The "shortcuts" of a BindShortcuts or ListShortcuts answer.
PortalShortcuts::AssignedTriggers assigned_in(GVariant* results) {
  // All entries start empty and stay so for actions that the answer omits or lists without a
  // trigger description.
  PortalShortcuts::AssignedTriggers triggers;
  GVariantIter* shortcuts = nullptr;
  if (!results || !g_variant_lookup(results, "shortcuts", "a(sa{sv})", &shortcuts)) {
    return triggers;
  }
  const char* id = nullptr;
  GVariant* properties = nullptr;
  // The loop call releases the previous `properties` on each pass and after the last one. Leaving
  // early with a break would leak the current one.
  while (g_variant_iter_loop(shortcuts, "(&s@a{sv})", &id, &properties)) {
    // An id that names no action is skipped, as it has no index in the array.
    const auto action = action_named(id);
    const char* trigger = nullptr;
    if (action && g_variant_lookup(properties, "trigger_description", "&s", &trigger)) {
      triggers[static_cast<std::size_t>(*action)] = trigger;
    }
  }
  g_variant_iter_free(shortcuts);
  return triggers;
}

// Only code 1 mentions the dialog. `open_and_bind` passes 2 for a session that was declined, so
// that error gets the general text.
Error refused(unsigned code) {
  return Error{code == 1 ? "The desktop refused Quorlet's shortcuts: the dialog was cancelled"
                         : "The desktop refused Quorlet's shortcuts"};
}

}  // namespace

PortalShortcuts::PortalShortcuts(std::function<hotkey::Bindings()> read_bindings,
                                 PortalTimeouts timeouts)
    : read_bindings_(std::move(read_bindings)), timeouts_(timeouts) {}

// The signal callbacks use `handler_`, `session_` and the mutex, which are destroyed before
// `bus_`, so they must be unsubscribed first.
PortalShortcuts::~PortalShortcuts() {
  stop();
}

std::optional<unsigned> PortalShortcuts::available(PortalTimeouts timeouts) {
  auto bus = PortalBus::connect(timeouts);
  if (!bus) return std::nullopt;
  return (*bus)->interface_version(k_interface);
}

Result<void> PortalShortcuts::start(Handler handler) {
  stop();
  auto bus = PortalBus::connect(timeouts_);
  if (!bus) return bus.error();
  bus_ = std::move(*bus);
  handler_ = std::move(handler);
  auto subscribe = [this](const char* signal, bool pressed) {
    return bus_->subscribe(k_interface, signal, k_portal_path,
                           [this, pressed](const std::string&, GVariant* parameters) {
                             // Checked first because `g_variant_get` requires a format that
                             // matches the value's type, and the signal's content comes from
                             // another process.
                             if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
                               return;
                             }
                             const char* session = nullptr;
                             const char* shortcut = nullptr;
                             // "&" borrows both strings from `parameters`; the nulls skip the
                             // timestamp and the options. `deliver` receives its own string
                             // copies.
                             g_variant_get(parameters, "(&o&sta{sv})", &session, &shortcut, nullptr,
                                           nullptr);
                             deliver(session, shortcut, pressed);
                           });
  };
  // Subscribed before binding, so that a press right after the bind is not missed.
  activated_ = subscribe("Activated", true);
  deactivated_ = subscribe("Deactivated", false);
  if (auto bound = open_and_bind(); !bound) {
    // Drops the two subscriptions and the connection, leaving the object as it was before `start`.
    stop();
    return bound.error();
  }
  return success();
}

void PortalShortcuts::stop() {
  if (!bus_) return;
  // Unsubscribing waits for a running `deliver`, so `handler_` can be cleared below without a call
  // in progress on another thread. The session is closed before `bus_` goes, since closing it
  // needs the connection.
  bus_->unsubscribe(activated_);
  bus_->unsubscribe(deactivated_);
  close_session();
  bus_.reset();
  handler_ = nullptr;
}

Result<PortalShortcuts::AssignedTriggers> PortalShortcuts::rebind() {
  if (!bus_) return Error{"the desktop's shortcuts are not in use"};
  // If the new bind fails, no session remains but the bus and the subscriptions do, so `rebind`
  // can be called again.
  close_session();
  return open_and_bind();
}

Result<PortalShortcuts::AssignedTriggers> PortalShortcuts::assigned_triggers() {
  std::string session;
  {
    std::lock_guard lock(session_mutex_);
    // Copied so that the lock is not held during the request; a press arriving meanwhile needs it
    // in `deliver`.
    session = session_;
  }
  if (!bus_ || session.empty()) return Error{"the desktop's shortcuts are not in use"};
  auto listed = bus_->request(k_interface, "ListShortcuts", [&session](const char* token) {
    GVariantBuilder options = request_options(token);
    return g_variant_new("(oa{sv})", session.c_str(), &options);
  });
  if (!listed) return listed.error();
  if (listed->code != 0) return Error{"the desktop did not list Quorlet's shortcuts"};
  return assigned_in(listed->results.get());
}

Result<PortalShortcuts::AssignedTriggers> PortalShortcuts::open_and_bind() {
  auto created = bus_->create_session(k_interface, refused(2));
  if (!created) return created.error();
  const std::string session = *created;
  // Activations may come as soon as the desktop has bound the shortcuts.
  {
    std::lock_guard lock(session_mutex_);
    session_ = session;
  }
  // Read anew for each bind, which is how `rebind` picks up changed settings.
  const hotkey::Bindings bindings = read_bindings_();
  auto bound = bus_->request(k_interface, "BindShortcuts", [&](const char* token) {
    GVariantBuilder options = request_options(token);
    return g_variant_new("(o@a(sa{sv})sa{sv})", session.c_str(), shortcuts_argument(bindings), "",
                         &options);
  });
  // A bus error and a refusal both end the new session first, so `session_` is empty whenever this
  // method fails.
  if (!bound || bound->code != 0) {
    close_session();
    if (!bound) return bound.error();
    return refused(bound->code);
  }
  return assigned_in(bound->results.get());
}

void PortalShortcuts::deliver(const std::string& session, const std::string& shortcut,
                              bool pressed) {
  // The lock ends with this block, before the handler runs. After a rebind from session A to B, a
  // press from A is dropped but a release from A still reaches the handler.
  if (pressed) {
    std::lock_guard lock(session_mutex_);
    // A replaced session's presses are stale; its releases still end a held key.
    if (session != session_) return;
  }
  if (const auto action = action_named(shortcut)) handler_(*action, pressed);
}

void PortalShortcuts::close_session() {
  std::string session;
  {
    std::lock_guard lock(session_mutex_);
    // The swap leaves `session_` empty, so a second call closes nothing, and presses still on
    // their way no longer match.
    session.swap(session_);
  }
  if (!session.empty()) {
    bus_->close_session(session);
  }
}

}  // namespace quorlet::platform
