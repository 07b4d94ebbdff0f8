/*
 * Keeps two independent things under one mutex: the context of the Ask session begun last, and the
 * numbered result on show. A session runs through begin, set_selection and take_context, and its
 * number ties a late selection to the right session. Results are copied in and out, so no caller
 * holds a reference into the locked state.
 */
#include "ask/ask_state.h"

#include <utility>

namespace quorlet::ask {

namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json ask_result_to_json(const AskResult& result) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["mode"] = result.mode;
  json["instruction"] = result.instruction;
  json["selectedText"] = result.selected_text;
  json["answer"] = result.answer;
  json["previousWindow"] = or_null(result.previous_window);
  json["usedWeb"] = result.used_web;
  json["targetLanguage"] = or_null(result.target_language);
  json["targetLanguageCode"] = or_null(result.target_language_code);
  json["error"] = or_null(result.error);
  return json;
}

void AskState::begin(std::uint64_t session, std::optional<platform::WindowId> target_window) {
  std::lock_guard lock(mutex_);
  session_ = session;
  // Clears the selection too, so one captured for an earlier session cannot reach this one.
  context_ = AskContext{target_window, {}};
}

void AskState::set_selection(std::uint64_t session, std::string selection) {
  std::lock_guard lock(mutex_);
  // An empty session_ equals no number, so a selection arriving after take_context is dropped as
  // well.
  if (session_ != session) return;
  context_.selection = std::move(selection);
}

AskContext AskState::take_context() {
  std::lock_guard lock(mutex_);
  session_.reset();
  return std::exchange(context_, AskContext{});
}

std::optional<AskResult> AskState::result() const {
  std::lock_guard lock(mutex_);
  return result_;
}

std::optional<std::uint64_t> AskState::store_result(const AskResult& result,
                                                    std::optional<std::uint64_t> replacing) {
  std::lock_guard lock(mutex_);
  // results_stored_ is also the current result's number: after three stores, replacing 3 succeeds
  // and returns 4, and a second attempt to replace 3 returns nothing.
  if (replacing && *replacing != results_stored_) return std::nullopt;
  result_ = result;
  return ++results_stored_;
}

}  // namespace quorlet::ask
