#pragma once

// An Ask session from the hotkey to the answer: the start (sign-in, the user's window, the
// microphone, the selection) and the request once the recording has been transcribed.

#include <cstdint>
#include <functional>
#include <string_view>

#include "ask/ask_engine.h"
#include "ask/ask_state.h"
#include "coordinator/coordinator.h"
#include "platform/clipboard.h"
#include "platform/foreground.h"
#include "platform/keyboard.h"
#include "platform/shell.h"
#include "stores/history.h"
#include "stores/settings.h"
#include "stores/token_store.h"
#include "supabase/backend.h"

namespace quorlet::ask {

inline constexpr std::string_view k_ask_window = "ask";
inline constexpr std::string_view k_ask_result_event = "ask-result";

// What answering a request needs: the user's session, the backend, the settings and history.
struct AnswerServices {
  stores::SettingsStore& settings;
  stores::HistoryStore& history;
  stores::TokenStore& tokens;
  const supabase::Backend& backend;
};

// What an Ask session needs besides the coordinator: its state, the desktop, and the answering.
// Everything must outlive the sessions and commands that use it.
struct AskServices {
  AskState& state;
  platform::Shell& shell;
  platform::Clipboard& clipboard;
  platform::Keyboard& keyboard;
  platform::Foreground& foreground;
  AnswerServices answers;
};

// The chat function on the user's session: a refused token is refreshed once.
// `no_session_text` is the error when no one is signed in.
Chat session_chat(const AnswerServices& services, std::string_view no_session_text);

// The Ask hotkey: starts an Ask session (signed-in users only), or stops the running recording.
void toggle_ask(coordinator::Coordinator& coordinator, const AskServices& services);

// Keeps the result as the current one and shows it in the Ask window; with `replacing`, only
// over the result of that number (see `AskState::store_result`). The number it was stored
// under, nothing when it was outdated and neither stored nor shown.
std::optional<std::uint64_t> publish_ask_result(
    AskState& state, platform::Shell& shell, const AskResult& result,
    std::optional<std::uint64_t> replacing = std::nullopt);

// The request for a spoken instruction, without any window: the pending result and the final
// one go to `publish`; the final one is returned. A good answer is added to the history.
AskResult answer_instruction(const AnswerServices& services, const AskContext& context,
                             std::string_view instruction, const stores::Settings& settings,
                             std::uint64_t duration_ms,
                             const std::function<void(const AskResult&)>& publish);

// The flow of a stopped Ask session: answers the instruction in the Ask window.
void run_ask_flow(coordinator::Coordinator& coordinator, const AskServices& services,
                  std::string_view instruction, const stores::Settings& settings,
                  std::uint64_t duration_ms);

// The coordinator's hook for Ask sessions.
coordinator::AskFlow ask_flow(const AskServices& services);

}  // namespace quorlet::ask
