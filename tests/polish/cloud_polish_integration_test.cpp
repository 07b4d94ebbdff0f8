// Cloud polish through the real backend stand-in, whose chat function forwards to a provider
// inside the test.

#include <gtest/gtest.h>

#include <string>

#include "auth/sign_in.h"
#include "net/curl_http_client.h"
#include "polish/polish.h"
#include "support/backend_server.h"
#include "support/chat_provider.h"
#include "support/profile.h"

namespace quorlet::polish {
namespace {

using quorlet::testing::BackendServer;
using quorlet::testing::ChatProvider;
using quorlet::testing::Profile;

TEST(CloudPolishAgainstServer, TheModelsRewriteIsDelivered) {
  ChatProvider provider;
  BackendServer server(provider.backend_config());
  ASSERT_TRUE(server.running());
  net::CurlHttpClientFactory http;
  supabase::Backend backend{{server.base_url(), server.anon_key()}, http};
  Profile profile;
  ASSERT_TRUE(auth::sign_in_with_password(backend, profile.tokens, BackendServer::k_email,
                                          BackendServer::k_password)
                  .ok());

  provider.answer_with("<think>tidy it</think>\"It costs $25, right?\"");
  const PolishServices services{backend, profile.tokens};
  EXPECT_EQ(polish_transcript(services, {"um it costs twenty five dollars right",
                                         {},
                                         PolishStyle::Concise,
                                         PolishLevel::Soft,
                                         "cloud",
                                         {}}),
            "It costs $25, right?");
  const std::string sent = provider.last_request().dump();
  EXPECT_NE(sent.find("[START]\\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("LEVEL: Light."), std::string::npos) << sent;
}

}  // namespace
}  // namespace quorlet::polish
