// Transcription and chat against the real backend stand-in over loopback HTTP, with speech
// made by espeak-ng.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/wav.h"
#include "auth/sign_in.h"
#include "coordinator/transcribe_recording.h"
#include "core/unicode.h"
#include "net/native_http_client.h"
#include "supabase/functions.h"
#include "support/backend_server.h"
#include "support/process.h"
#include "support/profile.h"

namespace quorlet::supabase {

using coordinator::transcribe_recording;
namespace {

using quorlet::testing::BackendServer;
using quorlet::testing::Profile;
using quorlet::testing::read_text;
using quorlet::testing::run_program;
using quorlet::testing::TempDir;

// The sentence spoken by espeak-ng as 16 kHz samples, with the lead-in silence every upload has.
std::vector<float> spoken(const std::string& sentence) {
  // Both tools exchange WAV files through this directory, and the result is read into memory
  // before the function returns. A failed tool or an undecodable file gives an empty vector, which
  // SetUp turns into a readable failure.
  TempDir dir;
  const std::string raw = (dir.path() / "raw.wav").string();
  const std::string wav = (dir.path() / "speech.wav").string();
  if (run_program({"espeak-ng", "-v", "en-us", "-w", raw, sentence}).exit_code != 0) return {};
  // espeak-ng picks its own sample rate, so sox converts to 16 kHz mono with 16-bit samples and
  // adds 0.3 s of silence at both ends.
  if (run_program({"sox", raw, "-r", "16000", "-c", "1", "-b", "16", wav, "pad", "0.3", "0.3"})
          .exit_code != 0) {
    return {};
  }
  auto samples = audio::decode_wav(read_text(wav));
  if (!samples) return {};
  // 4000 zero samples are 0.25 s at 16 kHz. With the 0.3 s that sox put in front, the speech
  // starts no earlier than 0.55 s into the upload.
  std::vector<float> upload(4000, 0.0f);
  upload.insert(upload.end(), samples->begin(), samples->end());
  return upload;
}

// Starting the server and making the speech are slow, so the suite shares one of each. GoogleTest
// builds a new fixture object per test, so the profile and its stored tokens are fresh and a test
// may overwrite them freely.
class BackendAgainstServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must be set before a fixture object exists, because the backend member's initializer
    // dereferences it.
    server_ = new BackendServer();
    speech_ = new std::vector<float>(spoken("it costs twenty five dollars"));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete speech_;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->running()) << "the backend did not start";
    // A failed spoken() gives size 0 and the lead-in alone would give 4000, so requiring more than
    // one second of samples stops the test before its body runs.
    ASSERT_GT(speech_->size(), 16000u) << "espeak-ng and sox made no speech";
    // Leaves access_token, refresh_token and email in the token store, which the tests below read
    // and overwrite.
    ASSERT_TRUE(
        auth::sign_in_with_password(backend, profile.tokens, testing::k_email, testing::k_password)
            .ok());
  }

  // Hands over the token store rather than a token, which is what lets the call renew a refused
  // access token and store the new pair.
  Result<std::string> transcribe_speech() {
    return transcribe_recording(backend, profile.tokens, *speech_,
                                {std::nullopt, true, true, true});
  }

  // Matches words, not digits: "It costs Twenty-Five dollars" passes, while "It costs $25" does
  // not.
  static bool has_keywords(const std::string& text) {
    const std::string low = unicode::to_lower(text);
    return low.find("twenty") != std::string::npos && low.find("five") != std::string::npos &&
           low.find("dollar") != std::string::npos;
  }

  static inline BackendServer* server_ = nullptr;
  static inline std::vector<float>* speech_ = nullptr;
  // Declared before backend, which is built from it.
  net::NativeHttpClientFactory http;
  Backend backend{{server_->base_url(), server_->anon_key()}, http};
  Profile profile;
};

TEST_F(BackendAgainstServer, TranscribesSpeech) {
  auto text = transcribe_speech();
  ASSERT_TRUE(text.ok()) << text.error().text;
  EXPECT_TRUE(has_keywords(*text)) << *text;
}

TEST_F(BackendAgainstServer, ARefusedTokenIsRenewedAndTheRecordingSentAgain) {
  const auto refresh_before = profile.tokens.load_secret("refresh_token");
  // Only the access token is spoiled. The refresh token from the sign-in still works, so the first
  // upload is refused and the renewal succeeds.
  ASSERT_TRUE(profile.tokens.save_secret("access_token", "expired.or.forged"));
  auto text = transcribe_speech();
  ASSERT_TRUE(text.ok()) << text.error().text;
  EXPECT_TRUE(has_keywords(*text)) << *text;
  const auto access_after = profile.tokens.load_secret("access_token");
  ASSERT_TRUE(access_after.has_value());
  // A good transcript alone would not show that the renewed token was stored.
  EXPECT_NE(*access_after, "expired.or.forged");
  // The backend rotates refresh tokens; the new one is kept, the e-mail stays.
  EXPECT_NE(profile.tokens.load_secret("refresh_token"), refresh_before);
  EXPECT_EQ(profile.tokens.load_secret("email"), testing::k_email);
}

TEST_F(BackendAgainstServer, AFailedRefreshEndsTheSession) {
  ASSERT_TRUE(profile.tokens.save_secret("access_token", "expired.or.forged"));
  // With both tokens unusable the renewal fails too, and the whole session is dropped, e-mail
  // included, so the user counts as signed out.
  ASSERT_TRUE(profile.tokens.save_secret("refresh_token", "already-used"));
  auto text = transcribe_speech();
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().text, "Session expired — sign in again.");
  EXPECT_EQ(profile.tokens.load_secret("access_token"), std::nullopt);
  EXPECT_EQ(profile.tokens.load_secret("refresh_token"), std::nullopt);
  EXPECT_EQ(profile.tokens.load_secret("email"), std::nullopt);
}

TEST_F(BackendAgainstServer, ARefreshTokenWorksOnlyOnce) {
  const auto stolen = profile.tokens.load_secret("refresh_token");
  ASSERT_TRUE(profile.tokens.save_secret("access_token", "expired.or.forged"));
  // This call uses up the refresh token saved above. The access token is then spoiled again to
  // force a second renewal, now with the used one.
  ASSERT_TRUE(transcribe_speech().ok());
  // Someone replaying the old refresh token gets nothing.
  ASSERT_TRUE(profile.tokens.save_secret("access_token", "expired.or.forged"));
  ASSERT_TRUE(profile.tokens.save_secret("refresh_token", *stolen));
  auto text = transcribe_speech();
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().text, "Session expired — sign in again.");
}

TEST_F(BackendAgainstServer, ChatWithoutAModelIsAServerError) {
  const auto token = profile.tokens.load_secret("access_token");
  // Calls chat directly, so the error still has the backend's status and body in its text.
  auto answer = chat(backend, *token, {"claude", "be brief", "hello", std::nullopt});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text(), "server error: HTTP 503: no chat model configured");
}

TEST_F(BackendAgainstServer, AnUploadThatIsNotWavIsAServerError) {
  const auto token = profile.tokens.load_secret("access_token");
  // Goes below transcribe_recording, which takes samples, to get bytes that are not WAV to the
  // backend. Only the start of the message is compared, leaving the backend's wording of the
  // detail open.
  auto text = transcribe(backend, *token, "not a wav file", {});
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().kind(), BackendError::Kind::Server);
  EXPECT_TRUE(text.error().text().starts_with("server error: HTTP 400: ")) << text.error().text();
}

TEST_F(BackendAgainstServer, ChatRefusesAForgedTokenWithoutRefreshing) {
  // chat gets a bare token and no store, so it has nothing to renew with and reports the refusal
  // at once.
  auto answer = chat(backend, "forged", {"claude", std::nullopt, "hello", std::nullopt});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text(), "session expired — please sign in again");
}

TEST_F(BackendAgainstServer, AnUnreachableBackendIsANetworkError) {
  Backend nowhere{{"http://127.0.0.1:1", server_->anon_key()}, http};
  // The session's own backend has gone away: another backend would never be sent the session.
  ASSERT_TRUE(profile.tokens.save_secret("session_backend", nowhere.config.base_url).ok());
  auto text = transcribe_recording(nowhere, profile.tokens, *speech_, {});
  ASSERT_FALSE(text.ok());
  EXPECT_FALSE(text.error().text.empty());
  // A failed connection says nothing about the tokens, so the session must survive it, unlike a
  // refused renewal.
  EXPECT_TRUE(profile.tokens.load_secret("access_token").has_value());
}

}  // namespace
}  // namespace quorlet::supabase
