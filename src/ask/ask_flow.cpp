/*
 * Takes an ask from the toggle that starts it to the answer on screen. toggle_ask starts or stops
 * the recording and leaves the target window and the selection in the shared AskState. Once the
 * instruction is known, run_ask_flow takes that context out and answer_instruction publishes a
 * pending result followed by a final one. publish_ask_result stores each before it is sent to the
 * page.
 */
#include "ask/ask_flow.h"

#include "ask/translate_intent.h"
#include "auth/session.h"
#include "cleanup/filler.h"
#include "coordinator/transcription_options.h"
#include "core/mojibake.h"
#include "core/unicode.h"
#include "output/text_output.h"
#include "supabase/functions.h"

namespace quorlet::ask {

namespace {

constexpr std::string_view k_no_session = "Sign in to use Ask Quorlet.";

// The spoken instruction with the cleanup the settings ask for.
std::string clean_instruction(std::string_view instruction, const stores::Settings& settings) {
  const auto switches = coordinator::cleanup_switches(settings);
  std::string text(instruction);
  // Fillers go first, so words that a filler kept apart are neighbours when stutters are looked
  // for.
  if (switches.filler) text = cleanup::remove_fillers(text);
  if (switches.stutter) text = cleanup::remove_stutters(text);
  if (switches.punctuation) return cleanup::tidy_punctuation(text);
  return std::string(unicode::trim(cleanup::collapse_whitespace(text)));
}

}  // namespace

Chat session_chat(const AnswerServices& services, std::string_view no_session_text) {
  // The services are held by reference and must outlive the returned function. The text is copied,
  // because the view may point to something shorter-lived.
  return [&services, no_session = std::string(no_session_text)](
             const supabase::ChatRequest& request) -> Result<std::string> {
    auto answer = auth::call_with_session<std::string>(
        services.backend, services.tokens, no_session, [&](const std::string& access_token) {
          return supabase::chat(services.backend, access_token, request);
        });
    // The session error is reduced to its text, the form that Chat promises its callers.
    if (!answer) return Error{answer.error().text()};
    return std::move(answer).value();
  };
}

void toggle_ask(coordinator::Coordinator& coordinator, const AskServices& services) {
  // Sign-in is asked for only when idle, so a recording in progress can be stopped even if the
  // session has gone.
  if (coordinator.phase() == coordinator::RecordingPhase::Idle &&
      !auth::require_sign_in(
          services.answers.tokens, "Ask Quorlet",
          [&](const std::string& message) { coordinator.show_error(message); })) {
    return;
  }
  // Read before begin_ask, while the user's own window should still be in front; the selection is
  // captured from it and it is kept as the target window.
  const auto window = services.foreground.foreground_window();
  const auto started =
      coordinator.begin_ask([&](std::uint64_t session) { services.state.begin(session, window); });
  // When no ask can begin, the toggle is taken as a request to stop the current recording.
  if (!started) {
    coordinator.stop_recording(coordinator::DictationMode::Transcribe);
    return;
  }
  // Without a recording there will be no instruction, so the selection is not captured.
  if (!started->recording) return;
  // The overlay may have taken the focus; the capture gives it back to the user's window first.
  const std::string selection =
      output::capture_selection(services.clipboard, services.keyboard, services.foreground, window);
  // Stored under the session that begin_ask handed out, which ties it to this recording.
  services.state.set_selection(started->session,
                               std::string(unicode::trim(unicode::repair_mojibake(selection))));
}

std::optional<std::uint64_t> publish_ask_result(AskState& state, platform::Shell& shell,
                                                const AskResult& result,
                                                std::optional<std::uint64_t> replacing) {
  const auto stored = state.store_result(result, replacing);
  // A result the state does not accept is neither sent nor shown.
  if (!stored) return std::nullopt;
  const auto payload = ask_result_to_json(result);
  // The window is brought forward only if its page could be sent the result. The four window steps
  // are best effort: a failure in one does not stop the others or the broadcast below.
  if (shell.emit(k_ask_window, k_ask_result_event, payload)) {
    (void)shell.show(k_ask_window);
    (void)shell.unminimize(k_ask_window);
    (void)shell.set_always_on_top(k_ask_window, true);
    (void)shell.focus(k_ask_window);
  }
  // A page that subscribed after the first copy still receives this one.
  shell.emit_all(k_ask_result_event, payload);
  return stored;
}

AskResult answer_instruction(const AnswerServices& services, const AskContext& context,
                             std::string_view spoken, const stores::Settings& settings,
                             std::uint64_t duration_ms,
                             const std::function<void(const AskResult&)>& publish) {
  // Every path publishes exactly twice, first the pending result and then the one that is
  // returned.
  const std::string instruction = clean_instruction(spoken, settings);
  // Detected here only to describe the pending result; ask_engine decides again for itself, and
  // its result replaces this one.
  const auto intent =
      detect_translate_intent(instruction, context.selection, settings.output_language);

  AskResult pending;
  pending.mode = intent ? "translate" : "ask";
  pending.instruction = instruction;
  // A translation shows the text it will translate; an intent without text, or a plain question,
  // shows the selection.
  pending.selected_text = intent && intent->text ? *intent->text : context.selection;
  pending.previous_window = context.target_window;
  if (intent) {
    pending.target_language = intent->name;
    pending.target_language_code = intent->code;
  }
  publish(pending);

  // Checked before ask_engine runs, so even an e-mail that needs no chat request ends here when
  // there is no access token.
  if (!services.tokens.load_secret(stores::k_access_token)) {
    AskResult signed_out = pending;
    signed_out.error = std::string(k_no_session);
    publish(signed_out);
    return signed_out;
  }

  auto answered = ask_engine(session_chat(services, k_no_session), instruction, context.selection,
                             settings.output_language);
  AskResult result;
  if (answered) {
    result = std::move(*answered);
    // ask_engine knows nothing of windows, so the target is put back on its result.
    result.previous_window = context.target_window;
  } else {
    // Starting from the pending result keeps the instruction, selection and target window beside
    // the error.
    result = pending;
    result.error = answered.error().prefixed("Ask failed: ").text;
  }
  // Blank answers and results with an error, such as a translation with nothing to translate, stay
  // out of the history.
  if (!result.error && !unicode::trim(result.answer).empty() && settings.save_history) {
    services.history.append_history(result.answer, result.mode == "translate",
                                    result.target_language, duration_ms);
  }
  publish(result);
  return result;
}

void run_ask_flow(coordinator::Coordinator& coordinator, const AskServices& services,
                  std::string_view instruction, const stores::Settings& settings,
                  std::uint64_t duration_ms) {
  // Taken out of the shared state once, so the rest of the flow works on its own copy.
  const AskContext context = services.state.take_context();
  answer_instruction(
      services.answers, context, instruction, settings, duration_ms,
      [&](const AskResult& result) { publish_ask_result(services.state, services.shell, result); });
  // Reached after a failed or signed-out ask too, since those come back as results.
  coordinator.hide_overlay();
}

coordinator::AskFlow ask_flow(const AskServices& services) {
  // Only a reference is captured, so the services must outlive the returned flow.
  return [&services](coordinator::Coordinator& coordinator, const std::string& instruction,
                     const stores::Settings& settings, std::uint64_t duration_ms) {
    run_ask_flow(coordinator, services, instruction, settings, duration_ms);
  };
}

}  // namespace quorlet::ask
