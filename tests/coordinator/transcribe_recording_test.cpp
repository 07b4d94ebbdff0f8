/*
 * Drives transcribe_recording against a scripted HTTP fake and a profile of stored tokens. The
 * function uploads the samples as WAV with the access token; on a 401 it trades the refresh token
 * for a new access token and sends the upload once more. Answers are queued in the order the
 * requests will be made, so the answer calls of a test read as the expected conversation.
 */
#include "coordinator/transcribe_recording.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "audio/wav.h"
#include "support/fake_http.h"
#include "support/profile.h"

namespace quorlet::coordinator {

using supabase::Backend;
using supabase::TranscriptionOptions;
namespace {

using quorlet::testing::FakeHttp;
using quorlet::testing::Profile;

class TranscribeRecording : public ::testing::Test {
 protected:
  Profile profile;
  FakeHttp http;
  // Built from http, which must therefore be declared before it.
  Backend backend{{"http://backend.test", "anon"}, http};
  const std::vector<float> samples = std::vector<float>(12000, 0.25f);
  const TranscriptionOptions options{"zh", true, true, false};

  Result<std::string> run() {
    return transcribe_recording(backend, profile.tokens, samples, options);
  }
  // The requested addresses in order, so a test can pin the whole sequence of upload, refresh and
  // upload.
  std::vector<std::string> urls() const {
    std::vector<std::string> out;
    for (const auto& request : http.requests())
      out.push_back(request.url);
    return out;
  }
};

constexpr const char* k_transcribe = "http://backend.test/functions/v1/transcribe";
constexpr const char* k_refresh = "http://backend.test/auth/v1/token?grant_type=refresh_token";

TEST_F(TranscribeRecording, SignedOutSendsNothing) {
  auto text = run();
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().text, "Sign in on the Account page to use Cloud mode.");
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(TranscribeRecording, UploadsTheRecordingAsWav) {
  profile.sign_in("a1", "r1", "ada@x");
  http.answer(200, R"({"text":"你好"})");
  auto text = run();
  ASSERT_TRUE(text.ok()) << text.error().text;
  EXPECT_EQ(*text, "你好");
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(http.requests()[0].body, audio::encode_wav(samples));
  EXPECT_EQ(http.header(0, "Authorization"), "Bearer a1");
  EXPECT_EQ(http.header(0, "x-language"), "zh");
}

// The retry must differ from the first upload in its bearer token, a1 becoming a2, while the body
// and the language prompt stay the same. The new token is also stored, so the next call can start
// with it.
TEST_F(TranscribeRecording, ARefusedTokenIsRefreshedOnceAndTheSameWavSentAgain) {
  profile.sign_in("a1", "r1", "ada@x");
  http.answer(401, "expired");
  http.answer(200, R"({"access_token":"a2","refresh_token":"r2"})");
  http.answer(200, R"({"text":"again"})");
  auto text = run();
  ASSERT_TRUE(text.ok()) << text.error().text;
  EXPECT_EQ(*text, "again");
  EXPECT_EQ(urls(), (std::vector<std::string>{k_transcribe, k_refresh, k_transcribe}));
  EXPECT_EQ(http.requests()[2].body, http.requests()[0].body);
  EXPECT_EQ(http.header_names(2), http.header_names(0));
  EXPECT_EQ(http.header(2, "x-language-prompt"), http.header(0, "x-language-prompt"));
  EXPECT_EQ(http.header(2, "Authorization"), "Bearer a2");
  EXPECT_EQ(profile.tokens.load_secret("access_token"), "a2");
}

TEST_F(TranscribeRecording, ASecondRefusalIsFinal) {
  profile.sign_in("a1", "r1", "ada@x");
  http.answer(401, "");
  // This answer carries no new refresh token, yet the upload is still repeated. The second 401
  // then ends the call at three requests, with no further refresh.
  http.answer(200, R"({"access_token":"a2"})");
  http.answer(401, "");
  auto text = run();
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().text, "session expired — please sign in again");
  EXPECT_EQ(http.requests().size(), 3u);
}

// A refused refresh clears the access token, the refresh token and the email together, and the
// upload is not repeated.
TEST_F(TranscribeRecording, AFailedRefreshEndsTheSession) {
  profile.sign_in("a1", "r1", "ada@x");
  http.answer(401, "");
  http.answer(400, R"({"error":"invalid_grant"})");
  auto text = run();
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().text, "Session expired — sign in again.");
  EXPECT_EQ(urls(), (std::vector<std::string>{k_transcribe, k_refresh}));
  EXPECT_EQ(profile.tokens.load_secret("access_token"), std::nullopt);
  EXPECT_EQ(profile.tokens.load_secret("refresh_token"), std::nullopt);
  EXPECT_EQ(profile.tokens.load_secret("email"), std::nullopt);
}

TEST_F(TranscribeRecording, WithoutARefreshTokenTheAccessTokenStays) {
  // Saved directly rather than through sign_in, so there is no refresh token to send. No refresh
  // is tried, and unlike a refused refresh this leaves the access token in place.
  ASSERT_TRUE(profile.tokens.save_secret("access_token", "a1"));
  http.answer(401, "");
  auto text = run();
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().text, "Session expired — sign in again.");
  EXPECT_EQ(urls(), std::vector<std::string>{k_transcribe});
  EXPECT_EQ(profile.tokens.load_secret("access_token"), "a1");
}

// A 503 is no verdict on the token, so it comes back after one request, with status and body in
// the error text.
TEST_F(TranscribeRecording, OtherFailuresAreNotRetried) {
  profile.sign_in("a1", "r1", "ada@x");
  http.answer(503, "busy");
  auto text = run();
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().text, "server error: HTTP 503: busy");
  EXPECT_EQ(http.requests().size(), 1u);
}

}  // namespace
}  // namespace quorlet::coordinator
