/*
 * Carries one dictation from raw text to deliverable text: normalise, build the two messages, ask
 * a model, check the answer. The inner functions report failure through Result, and
 * polish_transcript alone turns it into a warning and the normalised text. The cloud provider
 * needs a signed-in session, while the others are called directly with the user's own key.
 */
#include "polish/polish.h"

#include "auth/session.h"
#include "cleanup/filler.h"
#include "core/log.h"
#include "polish/output.h"
#include "supabase/functions.h"

namespace quorlet::polish {

namespace {

// The access token reaches the lambda as an argument, so the request uses whichever one the
// session helper supplies. Errors are reduced to their text to give both kinds of provider the
// same error type.
Result<std::string> cloud_answer(const PolishServices& services, const std::string& system,
                                 const std::string& user) {
  const supabase::ChatRequest request{"openrouter", system, user, std::nullopt};
  auto answer = auth::call_with_session<std::string>(
      services.backend, services.tokens, "Sign in to use Cloud polish.",
      [&](const std::string& access_token) {
        return supabase::chat(services.backend, access_token, request);
      });
  if (!answer) return Error{answer.error().text()};
  return std::move(answer).value();
}

// Cloud branches off before the user's endpoint, key and model are read, so they have no effect on
// it.
Result<std::string> model_answer(const PolishServices& services, const PolishRequest& request,
                                 const std::string& system, const std::string& user) {
  if (request.provider == stores::PolishProvider::Cloud) {
    return cloud_answer(services, system, user);
  }

  std::string endpoint = request.config.endpoint;
  std::string model = request.config.model;
  const auto defaults = provider_defaults(request.provider.text());
  // Applies even when the user has filled in both endpoint and model: an id the rule file does not
  // list is always an error.
  if (!defaults) return Error{"unknown polish provider: " + std::string(request.provider.text())};
  // Each field falls back separately, so a user's model can go with the built-in endpoint. Where
  // the provider has no built-in value, the field stays empty and the request reports that as an
  // error.
  if (endpoint.empty()) endpoint = defaults->endpoint;
  if (model.empty()) model = defaults->model;
  return request_chat_completion(
      services.backend.http,
      {chat_completions_url(endpoint), request.config.api_key, model, system, user},
      services.provider_timeout);
}

}  // namespace

std::string polish_transcript(const PolishServices& services, const PolishRequest& request) {
  std::string cleaned = cleanup::normalize_transcript(request.text, request.switches);
  // Leaves before any prompt is built or request made.
  if (request.level == PolishLevel::None) return cleaned;

  const std::string system = build_polish_prompt(request.style, request.level);
  const std::string user = polish_user_message(cleaned);
  auto answer = model_answer(services, request, system, user);
  if (!answer) {
    log::warn(log::k_polish, "polish failed, falling back to filler-cleaned text: {}",
              answer.error().text);
    return cleaned;
  }

  // `cleaned` is the fallback here too, so an answer rejected by these checks comes back as the
  // normalised text without a warning.
  std::string result = clean_polish_output(*answer, cleaned);
  const std::string before = cleanup::detect_text_language(cleaned);
  const std::string after = cleanup::detect_text_language(result);
  if (before != after) {
    log::warn(log::k_polish, "polish changed language ({} → {}) — keeping raw text", before, after);
    return cleaned;
  }
  return result;
}

}  // namespace quorlet::polish
