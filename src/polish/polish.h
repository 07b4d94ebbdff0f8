#pragma once

// The text a dictation delivers: always the deterministic normalisation, and at a polish level
// above none a model's rewrite of it, accepted only when it passes the output checks.

#include <chrono>
#include <string>
#include <string_view>

#include "cleanup/pipeline.h"
#include "polish/chat_completions.h"
#include "polish/prompt.h"
#include "polish/providers.h"
#include "stores/settings.h"
#include "stores/token_store.h"
#include "supabase/backend.h"

namespace quorlet::polish {

struct PolishRequest {
  std::string_view text;
  cleanup::CleanupSwitches switches;
  PolishStyle style = PolishStyle::Concise;
  PolishLevel level = PolishLevel::None;
  stores::Choice<stores::PolishProvider> provider = stores::PolishProvider::Cloud;
  ProviderConfig config;
};

// The backend (for "cloud", and the HTTP clients of every provider) and the token store.
struct PolishServices {
  const supabase::Backend& backend;
  stores::TokenStore& tokens;
  std::chrono::milliseconds provider_timeout = k_provider_timeout;
};

// Never fails: every problem is logged as a warning (target quorlet_lib::polish) and the
// normalised text is returned. At most one network request is made.
std::string polish_transcript(const PolishServices& services, const PolishRequest& request);

}  // namespace quorlet::polish
