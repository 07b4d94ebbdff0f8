#pragma once

// The backend stand-in with its chat function forwarded to a provider inside the test, and a
// profile to sign in with through the real client.

#include "auth/sign_in.h"
#include "net/native_http_client.h"
#include "support/backend_server.h"
#include "support/chat_provider.h"
#include "support/profile.h"

namespace quorlet::testing {

struct ChatStandIn {
  // The stand-in's own user, signed in through the real client.
  Result<void> sign_in() {
    if (!server.running()) return Error{"the backend stand-in did not start"};
    return auth::sign_in_with_password(backend, profile.tokens, k_email, k_password);
  }

  ChatProvider provider;
  BackendServer server{provider.backend_config()};
  net::NativeHttpClientFactory http;
  supabase::Backend backend{{server.base_url(), server.anon_key()}, http};
  Profile profile;
};

}  // namespace quorlet::testing
