#pragma once

// The translation step of a dictation: whether to translate, into what, and the request.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "stores/token_store.h"
#include "supabase/backend.h"

namespace quorlet::coordinator {

// The chat request's instruction for translating into `target_language` (passed as it is).
std::string translation_instruction(std::string_view target_language);

// The language to translate the dictation into, or none. A translate-mode recording always asks
// for one ("same" becomes "English"); any other asks only when `output_language` names a
// language. Only then is `sign_in_gate` consulted, and its refusal means no translation.
std::optional<std::string> translation_target(bool translate_mode, std::string_view output_language,
                                              const std::function<bool()>& sign_in_gate);

// The backend's translation of `text`, unchanged, or the error's text ("Sign in to use
// translation." without a stored access token). A refused token is refreshed once.
Result<std::string> translate_text(const supabase::Backend& backend, stores::TokenStore& tokens,
                                   std::string_view text, std::string_view target_language);

}  // namespace quorlet::coordinator
