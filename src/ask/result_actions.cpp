/*
 * Carries out the Ask window's actions on a snapshot of the current result, so a result stored
 * meanwhile does not change an action under way. Copying and inserting only read the answer.
 * Translating publishes a pending result first, then replaces it by its number with the answer or
 * the error. The commands at the end wrap these actions for the page, turning errors into command
 * errors and results into JSON.
 */
#include "ask/result_actions.h"

#include <thread>

#include "core/unicode.h"
#include "output/text_output.h"
#include "rules/shared_rules.h"

namespace quorlet::ask {

namespace {

constexpr std::string_view k_no_answer = "No Ask answer available.";

}  // namespace

Result<void> copy_ask_result(const AskServices& services) {
  const auto result = services.state.result();
  const std::string answer = result ? result->answer : std::string();
  // Trimming only decides whether there is an answer; the text is written with its own white
  // space. A request still running has an empty answer and is refused here too.
  if (unicode::trim(answer).empty()) return Error{std::string(k_no_answer)};
  return services.clipboard.write_text(answer);
}

Result<void> insert_ask_result(const AskServices& services) {
  const auto result = services.state.result();
  if (!result || unicode::trim(result->answer).empty()) return Error{std::string(k_no_answer)};
  // A handle of 0 counts as no window. The answer is then pasted into whatever has the focus.
  if (result->previous_window && *result->previous_window != 0) {
    services.foreground.set_foreground_window(*result->previous_window);
    // Without the pause, the keystrokes could arrive before the window manager has moved the
    // focus.
    std::this_thread::sleep_for(k_insert_focus_delay);
  }
  if (auto pasted = output::paste_text(services.clipboard, services.keyboard, result->answer);
      !pasted) {
    return Error{pasted.error().text};
  }
  return success();
}

Result<AskResult> translate_ask_result(const AskServices& services,
                                       std::string_view target_language) {
  const auto current = services.state.result();
  if (!current) return Error{"No Ask result available."};
  // The original text is translated, not the answer, so translating a second time does not work on
  // an earlier translation. The checks up to here return before anything is published, leaving the
  // result on show untouched.
  const std::string text(unicode::trim(current->selected_text));
  if (text.empty()) return Error{"No selected text available to translate."};
  const auto language = rules::resolve_language(target_language);
  if (!language) return Error{"Unknown target language."};

  // Starting from a copy keeps the instruction, the selected text and the previous window, so the
  // translation can still be inserted where the user was.
  AskResult result = *current;
  result.mode = "translate";
  result.target_language = language->name;
  result.target_language_code = language->code;
  result.answer.clear();
  // The old answer and error are cleared first, as an empty answer without an error is what marks
  // a request as running.
  result.error.reset();
  // A newer result (another Ask request or translation) stored meanwhile wins over this one.
  const auto pending = publish_ask_result(services.state, services.shell, result);

  constexpr std::string_view k_no_session = "Sign in to use translation.";
  const auto& answers = services.answers;
  // The pending result is already on show, so a missing sign-in is published as its error;
  // returning a plain error would leave the window waiting.
  if (!answers.tokens.load_secret(stores::k_access_token)) {
    result.error = std::string(k_no_session);
    publish_ask_result(services.state, services.shell, result, pending);
    return result;
  }
  auto translated = translate_for_ask(session_chat(answers, k_no_session), text, language->name);
  if (translated) {
    result.answer = std::move(*translated);
    auto settings = answers.settings.load_settings();
    // Unreadable settings read as the defaults, which keep history.
    if (!settings || settings->save_history) {
      answers.history.append_history(result.answer, true, language->name, 0);
    }
  } else {
    result.error = translated.error().prefixed("Translation failed: ").text;
  }
  // When a newer result has taken over, this one is not shown, but the caller still receives it.
  publish_ask_result(services.state, services.shell, result, pending);
  return result;
}

// The handlers capture `services` by reference, so it must live as long as the dispatcher can run
// them.
void register_ask_commands(commands::Dispatcher& dispatcher, const AskServices& services) {
  using commands::CommandResult;
  using commands::Runs;
  using nlohmann::ordered_json;

  // Reading the result takes only a short lock and a copy, so it can run on the window thread.
  dispatcher.add(Runs::OnWindowThread, "cmd_get_ask_result", {}, "AskResult | null",
                 [&services]() -> CommandResult {
                   const auto result = services.state.result();
                   return result ? ask_result_to_json(*result) : ordered_json(nullptr);
                 });
  // The clipboard answers through the X server, which the window thread must not wait on.
  dispatcher.add(Runs::OnWorker, "cmd_copy_ask_result", {}, "null", [&services]() -> CommandResult {
    if (auto copied = copy_ask_result(services); !copied) return copied.error();
    return ordered_json(nullptr);
  });
  // Inserting sleeps for the focus delay and uses the clipboard, so it needs a worker.
  dispatcher.add(Runs::OnWorker, "cmd_insert_ask_result", {}, "null",
                 [&services]() -> CommandResult {
                   if (auto inserted = insert_ask_result(services); !inserted) {
                     return inserted.error();
                   }
                   return ordered_json(nullptr);
                 });
  dispatcher.add<std::string>(Runs::OnWorker, "cmd_translate_ask_result", {"targetLanguage"},
                              "AskResult",
                              [&services](std::string target_language) -> CommandResult {
                                // Only the refusals made beforehand become command errors; a
                                // failed translation reaches the page as a result with its error
                                // filled in.
                                auto result = translate_ask_result(services, target_language);
                                if (!result) return result.error();
                                return ask_result_to_json(*result);
                              });
}

}  // namespace quorlet::ask
