/*
 * Decides whether a dictation is translated and into which language, then asks the backend's chat
 * function to do it. The decision and the request are separate, so the caller can skip the request
 * when no target comes back.
 */
#include "coordinator/translation.h"

#include "auth/session.h"
#include "supabase/functions.h"

namespace quorlet::coordinator {

std::string translation_instruction(std::string_view target_language) {
  return "You are a silent translation engine. Output ONLY the translated text in " +
         std::string(target_language) + ". No explanations, no notes, no commentary.";
}

std::optional<std::string> translation_target(bool translate_mode, std::string_view output_language,
                                              const std::function<bool()>& sign_in_gate) {
  const bool names_a_language = !output_language.empty() && output_language != "same";
  // Returning before the gate keeps an ordinary dictation from showing a sign-in message. With
  // "same", translate mode gives "English" and any other mode gives none; with "French", both give
  // "French".
  if (!translate_mode && !names_a_language) return std::nullopt;
  if (!sign_in_gate()) return std::nullopt;
  return names_a_language ? std::string(output_language) : std::string("English");
}

Result<std::string> translate_text(const supabase::Backend& backend, stores::TokenStore& tokens,
                                   std::string_view text, std::string_view target_language) {
  // Built once outside the callback, so a repeated attempt with a refreshed token sends the same
  // request.
  const supabase::ChatRequest request{"claude", translation_instruction(target_language),
                                      std::string(text), std::nullopt};
  auto answer = auth::call_with_session<std::string>(
      backend, tokens, "Sign in to use translation.", [&](const std::string& access_token) {
        return supabase::chat(backend, access_token, request);
      });
  if (!answer) return Error{answer.error().text()};
  return std::move(answer).value();
}

}  // namespace quorlet::coordinator
