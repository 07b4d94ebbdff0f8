/*
 * Decides what an instruction asks for and produces its result. The cases are tried in a fixed
 * order: an e-mail from a selection needs no chat request, a translation needs one, and anything
 * else is a question that needs one or two. The chat function is passed in, and its errors are
 * returned unchanged.
 */
#include "ask/ask_engine.h"

#include "ask/answer.h"
#include "ask/prompts.h"
#include "ask/translate_intent.h"
#include "cleanup/email_formatter.h"
#include "core/unicode.h"
#include "rules/shared_rules.h"

namespace quorlet::ask {

namespace {

constexpr std::string_view k_provider = "openrouter";

std::string without_all(std::string text, std::string_view marker) {
  // The search resumes where the marker was cut out. The marker must not be empty, or the loop
  // would never advance.
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
    text.erase(at, marker.size());
  }
  return text;
}

bool asks_for_web(std::string_view answer, std::string_view sentinel) {
  // Case is ignored and more text may follow the sentinel, so an answer that goes on after it
  // still counts.
  return answer == sentinel || unicode::to_upper(answer).starts_with(unicode::to_upper(sentinel));
}

Result<AskResult> answer_question(const Chat& chat, const std::string& instruction,
                                  const std::string& selection) {
  // Taken once, so the first prompt and a later web prompt carry the same date.
  const std::string date = date_line(std::chrono::system_clock::now());
  const bool has_selection = !selection.empty();
  const auto defaults = rules::chat_defaults();
  // With a selection, the instruction and the selected text go together in the user message under
  // a different system prompt; without one, the instruction is sent alone.
  supabase::ChatRequest request{
      std::string(k_provider), has_selection ? selection_prompt() : question_prompt(date),
      has_selection ? selection_request(instruction, selection) : instruction, defaults.model};
  auto first = chat(request);
  if (!first) return first.error();

  AskResult result;
  result.instruction = instruction;
  result.selected_text = selection;
  result.answer = clean_answer(*first);
  // The retry keeps the user message and changes only the system prompt and the model. Its answer
  // is not tested for the sentinel again, so there are at most two requests.
  if (asks_for_web(result.answer, defaults.web_fallback_sentinel)) {
    request.system = web_prompt(date);
    request.model = defaults.online_model;
    auto second = chat(request);
    if (!second) return second.error();
    result.answer = clean_answer(*second);
    result.used_web = true;
  }
  return result;
}

}  // namespace

Result<std::string> translate_for_ask(const Chat& chat, std::string_view text,
                                      std::string_view target_language) {
  auto translated =
      chat(supabase::ChatRequest{std::string(k_provider), translation_prompt(target_language),
                                 translation_request(text), std::nullopt});
  // No model is named in this request. The markers are removed in case the model repeats them
  // around its translation.
  if (!translated) return translated.error();
  std::string answer(unicode::trim(*translated));
  answer = without_all(std::move(answer), "[TRANSLATE]");
  answer = without_all(std::move(answer), "[/TRANSLATE]");
  return clean_answer(unicode::trim(answer));
}

Result<AskResult> ask_engine(const Chat& chat, std::string_view instruction_text,
                             std::string_view selection_text, std::string_view output_language) {
  const std::string instruction(unicode::trim(instruction_text));
  const std::string selection(unicode::trim(selection_text));

  // Tested before translation, so an instruction that matches both becomes an e-mail. Without a
  // selection there is nothing to format and the instruction falls through.
  if (!selection.empty() && cleanup::is_email_intent(instruction)) {
    AskResult result;
    result.instruction = instruction;
    result.selected_text = selection;
    result.answer = cleanup::format_email(instruction, selection);
    return result;
  }

  if (const auto intent = detect_translate_intent(instruction, selection, output_language)) {
    AskResult result;
    result.mode = "translate";
    result.instruction = instruction;
    result.target_language = intent->name;
    result.target_language_code = intent->code;
    // Returned as a result so that the caller can show the message with the instruction; no
    // request is made.
    if (!intent->text) {
      result.selected_text = selection;
      result.error = "No text to translate. Select text first or say the text after \"translate\".";
      return result;
    }
    // The text actually translated, which need not be the selection.
    result.selected_text = *intent->text;
    auto translated = translate_for_ask(chat, *intent->text, intent->name);
    if (!translated) return translated.error();
    result.answer = std::move(*translated);
    return result;
  }

  return answer_question(chat, instruction, selection);
}

}  // namespace quorlet::ask
