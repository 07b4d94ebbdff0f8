// Cloud polish through the real backend stand-in, whose chat function forwards to a provider
// inside the test.

#include <gtest/gtest.h>

#include <string>

#include "polish/polish.h"
#include "support/chat_stand_in.h"

namespace quorlet::polish {
namespace {

TEST(CloudPolishAgainstServer, TheModelsRewriteIsDelivered) {
  testing::ChatStandIn stand_in;
  // Cloud polish takes its access token from the profile, so the sign-in has to succeed before the
  // transcript is polished.
  const auto signed_in = stand_in.sign_in();
  ASSERT_TRUE(signed_in.ok()) << signed_in.error().text;
  auto& provider = stand_in.provider;
  const auto& backend = stand_in.backend;
  auto& profile = stand_in.profile;

  // Wrapped in a reasoning block and quotes, both of which must be gone from the delivered text.
  provider.answer_with("<think>tidy it</think>\"It costs $25, right?\"");
  const PolishServices services{backend, profile.tokens};
  EXPECT_EQ(polish_transcript(services, {"um it costs twenty five dollars right",
                                         {},
                                         PolishStyle::Concise,
                                         PolishLevel::Soft,
                                         stores::PolishProvider::Cloud,
                                         {}}),
            "It costs $25, right?");
  // dump() escapes line breaks, so the search below is for a backslash followed by an n.
  const std::string sent = provider.last_request().dump();
  EXPECT_NE(sent.find("[START]\\n"), std::string::npos) << sent;
  // These words open the paragraph of the Soft level, which shows that the chosen level got
  // through the backend to the provider.
  EXPECT_NE(sent.find("LEVEL: Light."), std::string::npos) << sent;
}

}  // namespace
}  // namespace quorlet::polish
