#pragma once

// Turns the desktop's key events into the five hotkey actions. It only watches: every event
// reaches the focused application as well. Where the desktop watches the keys itself, the
// actions it reports take the same way.

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "hotkey/hotkey.h"
#include "platform/action_source.h"
#include "platform/key_source.h"

namespace quorlet::hotkey {

// The five bindings of the settings, in the order they are tried.
struct Bindings {
  Hotkey transcribe;
  Hotkey translate;
  Hotkey hold;
  Hotkey notes;
  Hotkey ask;
};

struct HotkeyActions {
  std::function<void()> toggle_dictation = {};
  std::function<void()> toggle_translation = {};
  // The hold key went down; its release calls `stop_hold`.
  std::function<void()> start_hold = {};
  std::function<void()> stop_hold = {};
  std::function<void()> toggle_note = {};
  std::function<void()> toggle_ask = {};
};

// What the listener knows of the keyboard, from the events it has seen.
struct HotkeyState {
  // Keys whose press triggered a binding and whose release has not been seen.
  std::set<std::string, std::less<>> pressed;
  // Keys pressed as the hold hotkey and not released yet.
  std::set<std::string, std::less<>> held;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
};

// Whether a press of `name` fires `binding`: the key (ASCII case ignored), exactly the
// binding's modifiers, F1 to F12 only when it has none, and only the first press of a key
// held down. A match is remembered in `state.pressed`.
bool match_binding(HotkeyState& state, const Hotkey& binding, std::string_view name);

class HotkeyListener {
 public:
  // `read_bindings` is called for every press of a key that is not a modifier, never for a
  // release; it must not fail (the defaults stand in for unreadable settings).
  HotkeyListener(std::function<Bindings()> read_bindings, HotkeyActions actions);

  // One event from the key source. Actions run on the caller's thread, without the lock.
  void handle(const platform::KeyEvent& event);
  // One action the desktop reported, doing what its key would. From a source without releases
  // (`releases` false) the hold action toggles dictation, as nothing would end it; from one
  // with releases, a press of an action already down is ignored.
  void handle_action(platform::DesktopAction action, bool pressed, bool releases);

 private:
  void press(const std::string& name);
  void release(const std::string& name);

  std::function<Bindings()> read_bindings_;
  HotkeyActions actions_;
  std::mutex mutex_;
  HotkeyState state_;
  // Actions of a source with releases whose release has not come yet.
  std::set<platform::DesktopAction> actions_down_;
};

// Starts delivering the source's events to the listener; when the source cannot start, the
// error is logged and the hotkeys stay inactive. True when they are active.
bool start_listening(platform::KeySource& source, HotkeyListener& listener);
bool start_listening(platform::ActionSource& source, HotkeyListener& listener);

}  // namespace quorlet::hotkey
