// Translation through the real backend stand-in, whose chat function forwards to a provider
// inside the test.

#include <gtest/gtest.h>

#include <string>

#include "auth/sign_in.h"
#include "coordinator/translation.h"
#include "net/curl_http_client.h"
#include "support/backend_server.h"
#include "support/chat_provider.h"
#include "support/profile.h"

namespace quorlet::coordinator {
namespace {

using quorlet::testing::BackendServer;
using quorlet::testing::ChatProvider;
using quorlet::testing::Profile;

TEST(TranslationAgainstServer, TheInstructionReachesTheModelAndItsAnswerComesBack) {
  ChatProvider provider;
  BackendServer server(provider.backend_config());
  ASSERT_TRUE(server.running());
  net::CurlHttpClientFactory http;
  supabase::Backend backend{{server.base_url(), server.anon_key()}, http};
  Profile profile;
  ASSERT_TRUE(auth::sign_in_with_password(backend, profile.tokens, BackendServer::k_email,
                                          BackendServer::k_password)
                  .ok());

  provider.answer_with("Bonjour tout le monde");
  auto translated = translate_text(backend, profile.tokens, "hello everyone", "fr");
  ASSERT_TRUE(translated.ok()) << translated.error().text;
  EXPECT_EQ(*translated, "Bonjour tout le monde");
  const auto request = provider.last_request();
  ASSERT_TRUE(request.contains("messages")) << request.dump();
  EXPECT_NE(request.dump().find(translation_instruction("fr")), std::string::npos)
      << request.dump();
  EXPECT_NE(request.dump().find("hello everyone"), std::string::npos) << request.dump();
}

}  // namespace
}  // namespace quorlet::coordinator
