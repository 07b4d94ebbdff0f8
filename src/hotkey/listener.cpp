/*
 * Decides which action a key press or a desktop report stands for, and calls it. Key events enter
 * through handle and are matched against freshly read bindings; desktop actions enter through
 * handle_action and need no matching. Both choose a callback while holding mutex_ and call it
 * after the lock is released. Modifier flags set by earlier events decide whether a later key
 * matches, so events must arrive in the order they happened.
 */
#include "hotkey/listener.h"

#include <array>

#include "core/log.h"

namespace quorlet::hotkey {

namespace {

bool ascii_case_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A binding without modifiers on a typing key would take that key away from the user.
bool is_function_key(std::string_view key) {
  static constexpr std::array<std::string_view, 12> k_keys = {
      "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
  for (const auto& candidate : k_keys) {
    if (candidate == key) return true;
  }
  return false;
}

// The modifier flag a key drives, if it is one. The Windows (meta) keys are not modifiers.
bool* modifier_flag(HotkeyState& state, std::string_view name) {
  if (name == "Alt" || name == "AltGr") return &state.alt;
  if (name == "ControlLeft" || name == "ControlRight") return &state.ctrl;
  if (name == "ShiftLeft" || name == "ShiftRight") return &state.shift;
  return nullptr;
}

}  // namespace

bool match_binding(HotkeyState& state, const Hotkey& binding, std::string_view name) {
  if (!ascii_case_equal(name, binding.key)) return false;
  if (state.ctrl != binding.ctrl || state.alt != binding.alt || state.shift != binding.shift) {
    return false;
  }
  if (!binding.ctrl && !binding.alt && !binding.shift && !is_function_key(binding.key)) {
    return false;
  }
  // Must stay last: a press turned down above leaves no mark, so it cannot block a later match. A
  // repeat from a key held down finds its name already present and yields false.
  return state.pressed.emplace(name).second;
}

HotkeyListener::HotkeyListener(std::function<Bindings()> read_bindings, HotkeyActions actions)
    : read_bindings_(std::move(read_bindings)), actions_(std::move(actions)) {}

void HotkeyListener::handle(const platform::KeyEvent& event) {
  if (event.pressed) {
    press(event.name);
  } else {
    release(event.name);
  }
}

void HotkeyListener::press(const std::string& name) {
  // Points into actions_, which is not changed after construction, so it stays valid once the lock
  // is gone.
  const std::function<void()>* action = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (bool* flag = modifier_flag(state_, name)) {
      *flag = true;
      return;
    }
    // Runs under mutex_, which is not recursive: read_bindings_ must not call back into this
    // listener, or it would deadlock.
    const Bindings bindings = read_bindings_();
    // The first match wins, so of two equal bindings only the earlier one in this chain fires.
    if (match_binding(state_, bindings.transcribe, name)) {
      action = &actions_.toggle_dictation;
    } else if (match_binding(state_, bindings.translate, name)) {
      action = &actions_.toggle_translation;
    } else if (match_binding(state_, bindings.hold, name)) {
      // Recorded before start_hold runs, so that the release finds it and calls stop_hold.
      state_.held.insert(name);
      action = &actions_.start_hold;
    } else if (match_binding(state_, bindings.notes, name)) {
      action = &actions_.toggle_note;
    } else if (match_binding(state_, bindings.ask, name)) {
      action = &actions_.toggle_ask;
    }
  }
  // An unset action is skipped, as calling an empty std::function throws.
  if (action && *action) (*action)();
}

void HotkeyListener::release(const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    if (bool* flag = modifier_flag(state_, name)) {
      *flag = false;
      return;
    }
    // Lets the next press of this key fire again.
    state_.pressed.erase(name);
    // The settings are not read here: a hold key rebound while held still ends its recording.
    if (state_.held.erase(name) == 0) return;
  }
  if (actions_.stop_hold) actions_.stop_hold();
}

void HotkeyListener::handle_action(platform::DesktopAction action, bool pressed, bool releases) {
  using platform::DesktopAction;
  const std::function<void()>* run = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!pressed) {
      // The order of the tests matters: the erase must run for every released action, not just
      // Hold, or a toggle would stay marked as down and its next press would be ignored.
      if (!releases || actions_down_.erase(action) == 0 || action != DesktopAction::Hold) return;
      run = &actions_.stop_hold;
    } else if (releases && !actions_down_.insert(action).second) {
      return;
    }
  }
  // Still null only for an accepted press; a release that got this far has already chosen
  // stop_hold.
  if (!run) {
    switch (action) {
      case DesktopAction::Transcribe:
        run = &actions_.toggle_dictation;
        break;
      case DesktopAction::Translate:
        run = &actions_.toggle_translation;
        break;
      case DesktopAction::Hold:
        run = releases ? &actions_.start_hold : &actions_.toggle_dictation;
        break;
      case DesktopAction::Notes:
        run = &actions_.toggle_note;
        break;
      case DesktopAction::Ask:
        run = &actions_.toggle_ask;
        break;
    }
  }
  if (run && *run) (*run)();
}

bool start_listening(platform::KeySource& source, HotkeyListener& listener) {
  auto started =
      source.start([&listener](const platform::KeyEvent& event) { listener.handle(event); });
  if (!started) {
    log::error(log::k_hotkey, "the hotkeys are inactive: {}", started.error().text);
    return false;
  }
  return true;
}

bool start_listening(platform::ActionSource& source, HotkeyListener& listener) {
  // Asked once before the start and copied into the callback, so all reports are treated alike.
  const bool releases = source.reports_releases();
  auto started = source.start([&listener, releases](platform::DesktopAction action, bool pressed) {
    listener.handle_action(action, pressed, releases);
  });
  if (!started) {
    log::error(log::k_hotkey, "the desktop's actions are not taken: {}", started.error().text);
    return false;
  }
  return true;
}

}  // namespace quorlet::hotkey
