/*
 * Builds the JSON form of an Ask result field by field; an absent optional is written as null, so
 * the object has the same nine keys whatever happened.
 */
#include "ask/ask_result.h"

namespace quorlet::ask {

namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  // Both branches are spelled out as JSON because the conditional operator needs one common type.
  // A present 0 stays the number 0.
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json ask_result_to_json(const AskResult& result) {
  return nlohmann::ordered_json{{"mode", result.mode},
                                {"instruction", result.instruction},
                                {"selectedText", result.selected_text},
                                {"answer", result.answer},
                                {"previousHwnd", or_null(result.previous_window)},
                                {"usedWeb", result.used_web},
                                {"targetLanguage", or_null(result.target_language)},
                                {"targetLanguageCode", or_null(result.target_language_code)},
                                {"error", or_null(result.error)}};
}

}  // namespace quorlet::ask
