#pragma once

// A whole desktop (see desktop_dictation.h) whose hotkeys are live: the Ask flow is plugged
// into the session, the hotkey listener runs on the real X11 key source, and the test presses
// keys through XTest like a user. The backend stand-in's transcription answers the text the
// test sets, and its chat function is a provider inside the test.

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ask/ask_flow.h"
#include "hotkey/listener.h"
#include "platform/linux/x11/x11_key_source.h"
#include "program/hotkey_actions.h"
#include "program/support/xtest_keys.h"
#include "stores/hotkey_bindings.h"
#include "support/chat_provider.h"
#include "support/desktop_dictation.h"
#include "support/http_peer.h"
#include "support/overlay_events.h"

namespace quorlet::testing {

// The transcription service the stand-in forwards to: it hears whatever the test says it does.
class ScriptedTranscriber {
 public:
  void will_hear(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  std::string base_url() const { return peer_.url("/v1"); }

 private:
  std::mutex mutex_;
  std::string text_;
  HttpPeer peer_{[this](httplib::Server& server) {
    server.Post("/v1/audio/transcriptions",
                [this](const httplib::Request&, httplib::Response& res) {
                  std::lock_guard lock(mutex_);
                  res.set_content(nlohmann::json{{"text", text_}}.dump(), "application/json");
                });
  }};
};

class DesktopHotkeys {
 public:
  // The error names the part that did not come up.
  static Result<std::unique_ptr<DesktopHotkeys>> start(const std::string& window_text = "",
                                                       const std::string& window_mode = "caret") {
    std::unique_ptr<DesktopHotkeys> desk(new DesktopHotkeys());
    const std::string config =
        nlohmann::json{
            {"transcription", {{"base_url", desk->transcriber.base_url()}, {"model", "scripted"}}},
            {"chat", {{"base_url", desk->chat.base_url()}, {"model", "test-model"}}}}
            .dump();
    auto started = DesktopDictation::start(config, window_text, window_mode);
    if (!started) return started.error();
    desk->desktop = std::move(*started);
    auto& d = *desk->desktop;
    desk->ask_services = std::make_unique<ask::AskServices>(
        ask::AskServices{desk->ask_state, d.shell(), d.clipboard(), d.keyboard(), d.foreground(),
                         d.settings(), d.history(), d.tokens(), d.backend()});
    d.ask_flow = ask::ask_flow(*desk->ask_services);
    desk->bindings = std::make_unique<stores::HotkeyBindingsFile>(d.data_dir());
    desk->listener = std::make_unique<hotkey::HotkeyListener>(
        [bindings = desk->bindings.get()] { return bindings->read(); },
        program::hotkey_actions(d.shared_coordinator(), *desk->ask_services));
    if (auto listening =
            desk->source.start([listener = desk->listener.get()](const platform::KeyEvent& event) {
              listener->handle(event);
            });
        !listening) {
      return listening.error();
    }
    desk->keys = XTestKeys::open();
    if (!desk->keys) return Error{"XTest keys cannot reach the display"};
    return desk;
  }

  DesktopHotkeys(const DesktopHotkeys&) = delete;
  DesktopHotkeys& operator=(const DesktopHotkeys&) = delete;
  ~DesktopHotkeys() { source.stop(); }

  coordinator::Coordinator& coordinator() { return desktop->coordinator(); }

  // False when the phase did not come within the timeout.
  bool wait_for_phase(coordinator::RecordingPhase phase, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (coordinator().phase() != phase) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // False when no new recording state (sent once the microphone runs) came within the timeout;
  // `seen` is the number of recording states before the key was pressed.
  bool wait_for_capture(std::size_t seen, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (recording_states() <= seen) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::size_t recording_states() const {
    const auto states = overlay_states(desktop->shell());
    return static_cast<std::size_t>(std::count(states.begin(), states.end(), "recording"));
  }

  ScriptedTranscriber transcriber;
  ChatProvider chat;
  ask::AskState ask_state;
  std::unique_ptr<ask::AskServices> ask_services;
  std::unique_ptr<stores::HotkeyBindingsFile> bindings;
  std::unique_ptr<hotkey::HotkeyListener> listener;
  // Goes before the services above: its flows still running are waited for.
  std::unique_ptr<DesktopDictation> desktop;
  // Stopped before anything its actions use goes away.
  platform::X11KeySource source;
  std::unique_ptr<XTestKeys> keys;

 private:
  DesktopHotkeys() = default;
};

}  // namespace quorlet::testing
