// Translation through the real backend stand-in, whose chat function forwards to a provider
// inside the test.

#include <gtest/gtest.h>

#include <string>

#include "coordinator/translation.h"
#include "support/chat_stand_in.h"

namespace quorlet::coordinator {
namespace {

// Translates one text over the whole path and checks both directions: the instruction and the text
// must arrive in the provider's request, and the provider's answer must come back unchanged.
TEST(TranslationAgainstServer, TheInstructionReachesTheModelAndItsAnswerComesBack) {
  testing::ChatStandIn stand_in;
  const auto signed_in = stand_in.sign_in();
  ASSERT_TRUE(signed_in.ok()) << signed_in.error().text;
  auto& provider = stand_in.provider;
  const auto& backend = stand_in.backend;
  auto& profile = stand_in.profile;

  // Set before the call, which returns only once it has an answer.
  provider.answer_with("Bonjour tout le monde");
  auto translated = translate_text(backend, profile.tokens, "hello everyone", "fr");
  ASSERT_TRUE(translated.ok()) << translated.error().text;
  EXPECT_EQ(*translated, "Bonjour tout le monde");
  const auto request = provider.last_request();
  ASSERT_TRUE(request.contains("messages")) << request.dump();
  // Searching the dumped JSON works because this instruction holds no quotes or other characters
  // that JSON would escape.
  EXPECT_NE(request.dump().find(translation_instruction("fr")), std::string::npos)
      << request.dump();
  EXPECT_NE(request.dump().find("hello everyone"), std::string::npos) << request.dump();
}

}  // namespace
}  // namespace quorlet::coordinator
