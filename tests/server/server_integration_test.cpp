// The real quorlet-server executable on a loopback port, driven over HTTP the way the desktop
// client and a browser drive it.

#include <httplib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "core/crypto.h"
#include "server/pkce.h"
#include "server/support/backend.h"
#include "support/child_process.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quorlet::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ChildProcess;
using testing::run_program;
using testing::TempDir;

using testing::Backend;
using testing::k_email;
using testing::k_exe;
using testing::k_password;

// 32 random bytes need 43 base64url characters, the shortest verifier that PKCE allows.
std::string random_verifier() {
  const auto bytes = crypto::random_bytes(32);
  return crypto::base64url_encode(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Keeps the characters that a URL may hold unescaped and writes each other byte as "%" and two hex
// digits: ":" is 0x3A, so its high half gives "3", its low half "A", together "%3A".
std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned matters: a negative char would be outside what isalnum accepts and would give a
  // negative index into `hex`.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  return out;
}

// 16 kHz mono 16-bit PCM of the given length, all silence.
std::string silent_wav(std::uint32_t samples, std::uint32_t rate = 16000) {
  // Writes the lowest `bytes` bytes of a number, least significant first, as WAV wants them: 16000
  // is 0x3E80 and becomes 80 3E 00 00.
  auto le = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
      out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return out;
  };
  // Each sample takes two bytes: 1600 samples are 3200 bytes, a tenth of a second at 16 kHz.
  const std::uint32_t data = samples * 2;
  // The RIFF size counts all that follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of
  // the data chunk's head make 36, plus the samples. For 1600 samples that is 3236.
  return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
         le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4) + std::string(data, '\0');
}

class ServerTest : public ::testing::Test {
 protected:
  // Starting a server takes time, so the suite shares one. Tests sign in for sessions of their own
  // and can end those without disturbing each other.
  static void SetUpTestSuite() { backend_ = new Backend(); }
  static void TearDownTestSuite() { delete backend_; }
  void SetUp() override { ASSERT_TRUE(backend_->running()) << "the server did not start"; }

  static inline Backend* backend_ = nullptr;
};

struct Endpoint {
  const char* method;
  const char* path;
};

class ApiKeyRule : public ServerTest, public ::testing::WithParamInterface<Endpoint> {};

TEST_P(ApiKeyRule, RequestsWithoutTheAnonymousKeyAreRefused) {
  const auto& e = GetParam();
  auto client = backend_->client();
  // No key, a wrong one, and the right one with a letter added; the last would pass if just the
  // beginning were compared.
  for (const httplib::Headers& headers :
       {httplib::Headers{}, httplib::Headers{{"apikey", "not-the-key"}},
        httplib::Headers{{"apikey", backend_->anon_key() + "x"}}}) {
    const auto res = std::string(e.method) == "GET"
                         ? client.Get(e.path, headers)
                         : client.Post(e.path, headers, "{}", "application/json");
    // A result is false when no HTTP answer came at all, so this has to be checked before the
    // status is read.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << e.path;
  }
}

// The last path does not exist and must still give 401: the key is checked before the path is
// looked up. With the right key, such a path gives 404.
INSTANTIATE_TEST_SUITE_P(Paths, ApiKeyRule,
                         ::testing::Values(Endpoint{"POST", "/auth/v1/token?grant_type=password"},
                                           Endpoint{"POST", "/functions/v1/transcribe"},
                                           Endpoint{"POST", "/functions/v1/chat"},
                                           Endpoint{"POST", "/auth/v1/logout"},
                                           Endpoint{"GET", "/no/such/path"}));

TEST_F(ServerTest, PasswordGrantAnswersASession) {
  const json session = backend_->signed_in();
  ASSERT_TRUE(session.is_object());
  EXPECT_TRUE(session["access_token"].is_string());
  EXPECT_EQ(session["token_type"], "bearer");
  // The lifetime is given in seconds, so this is one hour.
  EXPECT_EQ(session["expires_in"], 3600);
  EXPECT_TRUE(session["refresh_token"].is_string());
  EXPECT_TRUE(session["user"]["id"].is_string());
  EXPECT_EQ(session["user"]["email"], k_email);
}

struct BadGrant {
  const char* name;
  const char* grant_type;
  json body;
  const char* error;
};

class RefusedGrant : public ServerTest, public ::testing::WithParamInterface<BadGrant> {};

TEST_P(RefusedGrant, Answers400WithAnOAuthErrorDocument) {
  const auto& c = GetParam();
  const auto res = backend_->grant(c.grant_type, c.body);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  // With exceptions switched off, a body that is not JSON parses to a discarded value instead of
  // throwing here.
  const json body = json::parse(res->body, nullptr, false);
  EXPECT_EQ(body["error"], c.error) << res->body;
  EXPECT_TRUE(body["error_description"].is_string()) << res->body;
}

// wrong_password and unknown_user expect the same error, so that this field does not tell whether
// an address has an account. The verifier in unknown_code has the 43 characters PKCE asks for,
// which leaves the code as the one thing wrong with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedGrant,
    ::testing::Values(
        BadGrant{"wrong_password",
                 "password",
                 {{"email", k_email}, {"password", "wrong"}},
                 "invalid_grant"},
        BadGrant{"unknown_user",
                 "password",
                 {{"email", "bob@example.com"}, {"password", k_password}},
                 "invalid_grant"},
        BadGrant{"missing_password", "password", {{"email", k_email}}, "invalid_request"},
        BadGrant{"unknown_refresh_token",
                 "refresh_token",
                 {{"refresh_token", "made-up"}},
                 "invalid_grant"},
        BadGrant{"unknown_code",
                 "pkce",
                 {{"auth_code", "made-up"}, {"code_verifier", std::string(43, 'a')}},
                 "invalid_grant"},
        BadGrant{"unknown_grant", "client_credentials", json::object(), "unsupported_grant_type"}),
    [](const auto& info) { return info.param.name; });

// Follows one session through three refresh tokens: the first buys the second, the second buys a
// third. Using the first again then has to end the whole session, not just fail.
TEST_F(ServerTest, RefreshRotatesTheRefreshTokenAndAReplayEndsTheSession) {
  const json first = backend_->signed_in();
  const auto refreshed =
      backend_->grant("refresh_token", {{"refresh_token", first["refresh_token"]}});
  ASSERT_TRUE(refreshed);
  ASSERT_EQ(refreshed->status, 200) << refreshed->body;
  const json second = json::parse(refreshed->body);
  EXPECT_NE(second["refresh_token"], first["refresh_token"]);
  EXPECT_EQ(second["user"]["email"], k_email);

  // Refreshes once more, so that the session holds a newest token that has never been used when
  // the old one is replayed.
  const auto next = backend_->grant("refresh_token", {{"refresh_token", second["refresh_token"]}});
  ASSERT_TRUE(next);
  ASSERT_EQ(next->status, 200);

  const auto replayed =
      backend_->grant("refresh_token", {{"refresh_token", first["refresh_token"]}});
  ASSERT_TRUE(replayed);
  EXPECT_EQ(replayed->status, 400);
  EXPECT_EQ(json::parse(replayed->body)["error"], "invalid_grant");
  // This token was unused and would have been good a moment ago. It is refused because the replay
  // ended the session that it belongs to.
  const auto after_replay = backend_->grant(
      "refresh_token", {{"refresh_token", json::parse(next->body)["refresh_token"]}});
  ASSERT_TRUE(after_replay);
  EXPECT_EQ(after_replay->status, 400);
}

TEST_F(ServerTest, SignOutEndsThatSessionOnly) {
  // Both sessions belong to the same user, so a sign-out that went by user and not by session
  // would end the second one too.
  const json leaving = backend_->signed_in();
  const json staying = backend_->signed_in();
  auto client = backend_->client();
  const auto logout = [&](const std::string& access_token) {
    return client.Post("/auth/v1/logout", backend_->function_headers(access_token), "",
                       "application/json");
  };

  const auto signed_out = logout(leaving["access_token"]);
  ASSERT_TRUE(signed_out);
  EXPECT_EQ(signed_out->status, 204);
  // Signing out must end the refresh token as well, or the session could be continued with a new
  // access token.
  const auto refreshed =
      backend_->grant("refresh_token", {{"refresh_token", leaving["refresh_token"]}});
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed->status, 400);
  const auto other =
      backend_->grant("refresh_token", {{"refresh_token", staying["refresh_token"]}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);

  // The signed-out access token opens nothing any more; the other session's still does (chat
  // answers 503 only past the access check: no chat model is configured).
  const auto chat_after = backend_->chat(leaving["access_token"], {{"prompt", "hi"}});
  ASSERT_TRUE(chat_after);
  EXPECT_EQ(chat_after->status, 401) << chat_after->body;
  // A second sign-out with the same token is refused with 401: the token was ended by the first
  // one.
  const auto second_logout = logout(leaving["access_token"]);
  ASSERT_TRUE(second_logout);
  EXPECT_EQ(second_logout->status, 401);
  const auto chat_other = backend_->chat(staying["access_token"], {{"prompt", "hi"}});
  ASSERT_TRUE(chat_other);
  EXPECT_EQ(chat_other->status, 503) << chat_other->body;

  const auto without_token = logout("garbage");
  ASSERT_TRUE(without_token);
  EXPECT_EQ(without_token->status, 401);
  EXPECT_EQ(json::parse(without_token->body, nullptr, false)["error"], "invalid_token");
}

// Published the way an operator publishes a build, fetched the way the updater fetches it.
TEST_F(ServerTest, APublishedPackageIsDownloadedWholeWithAPlusInItsVersion) {
  // The release commands run as processes of their own on the data directory of the server that is
  // already running, which therefore has to pick up the package without a restart.
  const std::string data = backend_->data_dir().string();
  ASSERT_EQ(run_program({k_exe, "release-key", "--data", data}).exit_code, 0);
  TempDir build;
  // The text counts upwards, "0,1,2,...", until it has at least 3 MB. Its content keeps changing,
  // so a block lost, repeated or swapped on the way would show in the comparison.
  std::string package;
  for (int i = 0; package.size() < 3 * 1024 * 1024; ++i)
    package += std::to_string(i) + ",";
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // publish command opens the file.
  std::ofstream(build.path() / "build.deb", std::ios::binary) << package;
  ASSERT_EQ(run_program({k_exe, "publish", (build.path() / "build.deb").string(), "--version",
                         "1.0.0+b1", "--platform", "linux-x86_64", "--data", data})
                .exit_code,
            0);

  auto client = backend_->client();
  client.set_url_encode(false);  // the "+" goes as it is, not as "%2B"
  const auto feed = client.Get("/releases/latest.json");
  ASSERT_TRUE(feed);
  ASSERT_EQ(feed->status, 200) << feed->body;
  // The feed gives a bare file name, which the client resolves against /releases/.
  const std::string name = json::parse(feed->body)["platforms"]["linux-x86_64"]["url"];
  EXPECT_EQ(name, "quorlet-1.0.0+b1-linux-x86_64.deb");
  const auto download = client.Get("/releases/" + name);
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
  EXPECT_EQ(download->get_header_value("Content-Length"), std::to_string(package.size()));
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both packages, megabytes each, when
  // they differ.
  EXPECT_TRUE(download->body == package) << "the package arrived changed or cut";
  // The "+" written as its escape names the same file.
  const auto escaped = client.Get("/releases/quorlet-1.0.0%2Bb1-linux-x86_64.deb");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->status, 200);
}

// A browser on the sign-in page: open the authorization address, fill in the form, submit it.
class BrowserSignIn : public ServerTest {
 protected:
  // Carries the challenge made from the verifier, never the verifier itself; that is first sent in
  // exchange(). The redirect address is a URL inside a query, so its ":" and "/" have to be
  // escaped.
  std::string authorization_path(const std::string& verifier) const {
    return "/auth/v1/authorize?provider=google&redirect_to=" + percent_encode(redirect_uri_) +
           "&code_challenge=" + crypto::pkce_challenge(verifier) +
           "&code_challenge_method=S256&flow_type=pkce";
  }

  // The form's hidden fields plus the credentials, as the browser would post them.
  static httplib::Params form_of(const std::string& page, const std::string& password) {
    httplib::Params form;
    // The delimiter "re" is needed because the pattern itself contains )" and would end a plain
    // raw string there. Group 1 is the field's name and group 2 its value. The pattern expects the
    // attributes in this order, so a change to the page's markup has to be made here too.
    static const std::regex hidden(R"re(<input type="hidden" name="([^"]+)" value="([^"]*)">)re");
    for (std::sregex_iterator it(page.begin(), page.end(), hidden), end; it != end; ++it) {
      // The value comes from HTML, where "&" is written "&amp;"; a browser would undo this before
      // posting. Other escapes are left as they are.
      form.emplace((*it)[1], std::regex_replace((*it)[2].str(), std::regex("&amp;"), "&"));
    }
    form.emplace("email", k_email);
    form.emplace("password", password);
    return form;
  }

  // Follows the sign-in up to the redirect; the answer to the form's submission.
  httplib::Result submit(const std::string& verifier, const std::string& password) const {
    auto client = backend_->client();
    auto page = client.Get(authorization_path(verifier));
    EXPECT_TRUE(page && page->status == 200);
    // No answer means there is no body to read the form from; the failed result goes to the
    // caller, whose own check reports it.
    if (!page) return page;
    // The action is relative: seen from /auth/v1/authorize, "authorize" leads back to the same
    // path, which is where the form is posted below.
    EXPECT_NE(page->body.find(R"(<form method="post" action="authorize">)"), std::string::npos);
    return client.Post("/auth/v1/authorize", form_of(page->body, password));
  }

  // The code the way the client's loopback server reads it from the redirect.
  std::string code_from(const httplib::Result& res) const {
    EXPECT_TRUE(res);
    // EXPECT lets the function go on, so a missing answer has to be left here; the caller sees an
    // empty code.
    if (!res) return "";
    EXPECT_EQ(res->status, 302) << res->body;
    const std::string location = res->get_header_value("Location");
    EXPECT_TRUE(location.starts_with(redirect_uri_ + "?code=")) << location;
    // "code=" is five characters long. From "...?code=abc&state=x" this keeps "abc&state=x" and
    // the next line "abc"; without a "&" the whole rest is the code.
    const auto code = location.substr(location.find("code=") + 5);
    return code.substr(0, code.find('&'));
  }

  // Sends the redirect address along again, the same one that the authorization was asked for.
  httplib::Result exchange(const std::string& code, const std::string& verifier) const {
    return backend_->grant(
        "pkce",
        {{"auth_code", code}, {"code_verifier", verifier}, {"redirect_uri", redirect_uri_}});
  }

  // The client does not follow the redirect, it reads the Location header, so nothing has to
  // listen on this port.
  const std::string redirect_uri_ = "http://127.0.0.1:51234/";
};

TEST_F(BrowserSignIn, CodeFromTheRedirectBuysOneSessionWithItsVerifier) {
  const std::string verifier = random_verifier();
  const std::string code = code_from(submit(verifier, k_password));
  ASSERT_FALSE(code.empty());

  const auto session = exchange(code, verifier);
  ASSERT_TRUE(session);
  ASSERT_EQ(session->status, 200) << session->body;
  const json body = json::parse(session->body);
  EXPECT_EQ(body["user"]["email"], k_email);
  EXPECT_TRUE(body["refresh_token"].is_string());

  // Code and verifier are both right, as in the exchange before; the code is refused because it
  // has been used.
  const auto reused = exchange(code, verifier);
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->status, 400);
}

TEST_F(BrowserSignIn, AnotherVerifierGetsNoSession) {
  const std::string verifier = random_verifier();
  const std::string code = code_from(submit(verifier, k_password));
  // The second verifier is well formed but does not match the challenge that the code was given
  // for. A code picked up by another program is of no use without the right one.
  const auto res = exchange(code, random_verifier());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(json::parse(res->body)["error"], "invalid_grant");
}

TEST_F(BrowserSignIn, WrongPasswordShowsTheFormAgainWithoutRedirecting) {
  const auto res = submit(random_verifier(), "wrong password");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  // Even a redirect carrying an error would send the browser away from the form, so there must be
  // none.
  EXPECT_FALSE(res->has_header("Location"));
  EXPECT_NE(res->body.find("Invalid login credentials"), std::string::npos);
  // The email typed before is filled in again, so that just the password has to be entered.
  EXPECT_NE(res->body.find(R"(value="ada@example.com")"), std::string::npos);
}

TEST_F(BrowserSignIn, RedirectsAwayFromThisComputerAreRefused) {
  auto client = backend_->client();
  const std::string challenge = crypto::pkce_challenge(random_verifier());
  for (const char* target : {"https://example.com/", "http://127.0.0.1:80@example.com/"}) {
    const std::string query = "provider=google&redirect_to=" + percent_encode(target) +
                              "&code_challenge=" + challenge +
                              "&code_challenge_method=S256&flow_type=pkce";
    const auto page = client.Get("/auth/v1/authorize?" + query);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 400) << target;
    // Posting the form directly is checked the same way.
    const auto posted =
        client.Post("/auth/v1/authorize", query + "&email=ada%40example.com&password=x",
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 400) << target;
    EXPECT_FALSE(posted->has_header("Location"));
  }
}

TEST_F(ServerTest, FunctionsRefuseRequestsWithoutAValidAccessToken) {
  // A recording in the right format, so that nothing but the token can be the reason for a
  // refusal.
  const std::string wav = silent_wav(1600);
  const std::string expired_elsewhere =
      "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
      "eyJzdWIiOiJ1c2VyLTEiLCJlbWFpbCI6ImFkYUBleGFtcGxlLmNvbSIsImV4cCI6MjAwMDAwMDAwMH0."
      "2NOMFy_IIEpTJMmwd3qAotp0kMbky-OlcNyR6wTUesU";
  // The anonymous key is among the tokens: it identifies the client program, not a user, and must
  // not open what needs a sign-in.
  for (const std::string& token :
       {std::string(), std::string("garbage"), backend_->anon_key(), expired_elsewhere}) {
    const auto transcribed = backend_->transcribe(token, wav);
    ASSERT_TRUE(transcribed);
    EXPECT_EQ(transcribed->status, 401);
    const auto chatted = backend_->chat(token, {{"provider", "openrouter"}, {"prompt", "hi"}});
    ASSERT_TRUE(chatted);
    EXPECT_EQ(chatted->status, 401);
  }
}

struct BadUpload {
  const char* name;
  std::string (*body)();  // made when the case runs: one of them is 26 MB
  int status;
  const char* message_part;
};

class RefusedUpload : public ServerTest, public ::testing::WithParamInterface<BadUpload> {};

TEST_P(RefusedUpload, SaysWhatIsWrong) {
  const auto& c = GetParam();
  // Each case signs in first, since without an access token the answer would be 401 whatever the
  // body.
  const auto res = backend_->transcribe(backend_->signed_in()["access_token"], c.body());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, c.status);
  EXPECT_NE(res->body.find(c.message_part), std::string::npos) << res->body;
}

// The last body is no WAV file either, yet it expects 413 and not 400: its size, 27262976 bytes
// against 26214400 for 25 MB, is judged before its format. The second has a proper header and is
// refused for its rate of 44100.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedUpload,
    ::testing::Values(
        BadUpload{"text", [] { return std::string("this is not audio"); }, 400, "not a WAV file"},
        BadUpload{"cd_quality", [] { return silent_wav(441, 44100); }, 400, "16 kHz"},
        BadUpload{"over_25_mb", [] { return std::string(26 * 1024 * 1024, 'x'); }, 413, "25 MB"}),
    [](const auto& info) { return info.param.name; });

// This suite's server has no transcription service configured, so the recording goes to the
// built-in recognizer, which knows English. With a service configured, other languages are passed
// on instead.
TEST_F(ServerTest, BuiltInRecognizerRefusesOtherLanguages) {
  const auto res = backend_->transcribe(backend_->signed_in()["access_token"], silent_wav(1600),
                                        {{"x-language", "ja"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(res->body.find("English"), std::string::npos) << res->body;
}

// The shell's `command -v` succeeds if the program is found on the PATH. The name goes into the
// command unquoted, so it should be a plain program name.
bool have_program(const std::string& name) {
  return run_program({"/bin/sh", "-c", "command -v " + name}).exit_code == 0;
}

TEST_F(ServerTest, BuiltInRecognizerTranscribesSpeech) {
  // The spoken sample is made with these tools; where they are missing, the test is skipped and
  // not failed.
  if (!have_program("espeak-ng") || !have_program("sox"))
    GTEST_SKIP() << "espeak-ng or sox missing";
  if (!fs::exists(QUORLET_POCKETSPHINX_MODEL_DIR)) GTEST_SKIP() << "pocketsphinx-en-us missing";
  TempDir temp;
  const std::string raw = (temp.path() / "raw.wav").string();
  const std::string speech = (temp.path() / "speech.wav").string();
  // espeak-ng speaks the sentence into one file, and sox turns it into the 16 kHz mono 16-bit form
  // that the server takes, with 0.3 s of silence at either end. The "&&" makes the exit code stand
  // for both steps.
  ASSERT_EQ(run_program({"/bin/sh", "-c",
                         "espeak-ng -v en-us -w '" + raw + "' 'it costs twenty five dollars' && " +
                             "sox '" + raw + "' -r 16000 -c 1 -b 16 '" + speech + "' pad 0.3 0.3"})
                .exit_code,
            0);
  std::ifstream in(speech, std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as the declaration
  // of a function.
  const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  const auto res =
      backend_->transcribe(backend_->signed_in()["access_token"], wav, {{"x-language", "en"}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const std::string text = json::parse(res->body)["text"];
  // Speech recognition is not exact, so two clear words of the sentence are looked for instead of
  // the whole text.
  EXPECT_NE(text.find("twenty"), std::string::npos) << text;
  EXPECT_NE(text.find("dollars"), std::string::npos) << text;
}

TEST_F(ServerTest, ChatWithoutAConfiguredModelIsUnavailable) {
  const auto res = backend_->chat(backend_->signed_in()["access_token"],
                                  {{"provider", "openrouter"}, {"prompt", "hello"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  EXPECT_EQ(res->body, "no chat model configured");
}

// An OpenAI-compatible service on loopback that remembers what it was sent.
class FakeProvider {
 public:
  // Both handlers note the request under the mutex, because httplib runs them on threads of its
  // own while the test reads the same fields through the methods below.
  FakeProvider() {
    server_.Post(
        "/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard lock(mutex_);
          authorization_ = req.get_header_value("Authorization");
          chat_request_ = json::parse(req.body, nullptr, false);
          // The request has already been noted at this point, so a test can still see what was
          // sent when the answer is a failure.
          if (fail_) {
            res.status = 500;
            res.set_content("upstream trouble", "text/plain");
            return;
          }
          res.set_content(
              json{{"choices", {{{"message", {{"role", "assistant"}, {"content", "Bonjour"}}}}}}}
                  .dump(),
              "application/json");
        });
    server_.Post("/v1/audio/transcriptions",
                 [this](const httplib::Request& req, httplib::Response& res) {
                   std::lock_guard lock(mutex_);
                   authorization_ = req.get_header_value("Authorization");
                   // Fields of an earlier upload must not remain, or a field missing from this one
                   // would go unnoticed.
                   form_.clear();
                   for (const auto& [name, field] : req.files)
                     form_[name] = field.content;
                   res.set_content(json{{"text", "你好"}}.dump(), "application/json");
                 });
    // Binding happens here and not on the thread, so the port is known when the constructor
    // returns and base_url() can be used at once.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FakeProvider() {
    // stop() makes listen_after_bind return, which lets the join finish. Destroying a thread that
    // has not been joined would end the program.
    server_.stop();
    thread_.join();
  }

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }
  void fail(bool on) {
    std::lock_guard lock(mutex_);
    fail_ = on;
  }
  // Returns a copy made under the lock, so the caller can look at it while further requests come
  // in.
  json chat_request() {
    std::lock_guard lock(mutex_);
    return chat_request_;
  }
  std::map<std::string, std::string> form() {
    std::lock_guard lock(mutex_);
    return form_;
  }
  std::string authorization() {
    std::lock_guard lock(mutex_);
    return authorization_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  bool fail_ = false;
  json chat_request_;
  std::map<std::string, std::string> form_;
  std::string authorization_;
};

class ForwardingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The provider has to exist first: its port, known once it has been built, goes into the
    // server's configuration.
    provider_ = new FakeProvider();
    // The two sections differ on purpose: one base_url ends with a slash and the other does not,
    // and both must lead to the right path. Only "chat" has an api_key, so both ways of calling a
    // service are covered.
    const json config = {
        {"chat", {{"base_url", provider_->base_url()}, {"model", "chat-model"}, {"api_key", "pk"}}},
        {"transcription", {{"base_url", provider_->base_url() + "/"}, {"model", "speech-model"}}}};
    backend_ = new Backend(config.dump());
  }
  static void TearDownTestSuite() {
    // The server goes first, so it is never left running without the service that it forwards to.
    delete backend_;
    delete provider_;
  }
  void SetUp() override {
    ASSERT_TRUE(backend_->running()) << "the server did not start";
    // The provider is shared by the suite, so the failure that one test switched on has to be
    // switched off for the next.
    provider_->fail(false);
    token_ = backend_->signed_in()["access_token"];
  }

  static inline FakeProvider* provider_ = nullptr;
  static inline Backend* backend_ = nullptr;
  std::string token_;
};

struct ChatCase {
  const char* name;
  json request;
  json expected_upstream;
};

class ChatForwarding : public ForwardingTest, public ::testing::WithParamInterface<ChatCase> {};

TEST_P(ChatForwarding, SendsTheMessagesAndRelaysTheAnswer) {
  const auto res = backend_->chat(token_, GetParam().request);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(json::parse(res->body), (json{{"text", "Bonjour"}}));
  // The whole JSON is compared, so a member passed on by mistake, such as "provider", fails the
  // case as surely as a missing one.
  EXPECT_EQ(provider_->chat_request(), GetParam().expected_upstream);
  EXPECT_EQ(provider_->authorization(), "Bearer pk");
}

// The system text becomes a message of its own before the user's and is left out when there is
// none. "model" comes from the configuration, "chat-model", unless the request names one, as in
// the last case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatForwarding,
    ::testing::Values(
        ChatCase{"system_and_prompt",
                 {{"provider", "claude"}, {"system", "Translate to French."}, {"prompt", "Hello"}},
                 {{"model", "chat-model"},
                  {"messages",
                   {{{"role", "system"}, {"content", "Translate to French."}},
                    {{"role", "user"}, {"content", "Hello"}}}}}},
        ChatCase{
            "prompt_only",
            {{"provider", "openrouter"}, {"prompt", "Hello"}},
            {{"model", "chat-model"}, {"messages", {{{"role", "user"}, {"content", "Hello"}}}}}},
        ChatCase{
            "model_override",
            {{"provider", "openrouter"}, {"prompt", "Hello"}, {"model", "web-model"}},
            {{"model", "web-model"}, {"messages", {{{"role", "user"}, {"content", "Hello"}}}}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ForwardingTest, AFailingChatServiceIsABadGateway) {
  provider_->fail(true);
  const auto res = backend_->chat(token_, {{"provider", "openrouter"}, {"prompt", "Hello"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 502);
  // The text of the failing service must not reach the client; the status alone says that the
  // trouble lies behind the server.
  EXPECT_EQ(res->body.find("upstream trouble"), std::string::npos);
}

TEST_F(ForwardingTest, ChatWithoutAPromptIsABadRequest) {
  const auto res = backend_->chat(token_, {{"provider", "openrouter"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
}

TEST_F(ForwardingTest, TranscriptionGoesToTheConfiguredService) {
  const std::string wav = silent_wav(1600);
  // The language and the hint travel as headers, because the body is the recording itself.
  const auto res = backend_->transcribe(
      token_, wav, {{"x-language", "zh-TW"}, {"x-language-prompt", "以下是繁體中文的內容。"}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(json::parse(res->body), (json{{"text", "你好"}}));

  const auto form = provider_->form();
  // The recording must arrive byte for byte, header included.
  EXPECT_EQ(form.at("file"), wav);
  EXPECT_EQ(form.at("model"), "speech-model");
  // The service gets just the language: "zh-TW" is cut to "zh", and the script wanted is conveyed
  // by the prompt.
  EXPECT_EQ(form.at("language"), "zh");
  EXPECT_EQ(form.at("prompt"), "以下是繁體中文的內容。");
  // No api_key is configured for transcription, so no Authorization header may be sent; a missing
  // header reads as an empty string.
  EXPECT_EQ(provider_->authorization(), "");
}

TEST(ServeCommand, InitialisesAFreshDirectoryAndStopsCleanlyOnSigterm) {
  TempDir temp;
  // Not created here: serve has to set up the directory by itself, without a previous init.
  const std::string data = (temp.path() / "fresh").string();
  // Port 0 lets the system choose a free port. The address really used is read from the first line
  // the server prints, which is why its output is captured.
  auto server = ChildProcess::start({k_exe, "serve", "--data", data, "--listen", "127.0.0.1:0"},
                                    {.capture_stdout = true});
  ASSERT_TRUE(server);
  // If no line comes within 20 s the text is empty, and the check below ends the test.
  const auto base_url = server->read_stdout_line(std::chrono::seconds(20)).value_or("");
  ASSERT_TRUE(base_url.starts_with("http://127.0.0.1:")) << base_url;

  const auto key = run_program({k_exe, "key", "--data", data});
  EXPECT_EQ(key.exit_code, 0);
  httplib::Client client(base_url);
  // The key was read by a second process from the directory that the server had just set up. 404
  // instead of 401 shows that both mean the same key; the line end after it is cut off, as it must
  // not go into a header.
  const auto res =
      client.Get("/no/such/path", {{"apikey", key.output.substr(0, key.output.find('\n'))}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  // A sanitized server may take a while to write its report and end.
  EXPECT_EQ(server->stop(std::chrono::seconds(10)), 0);
}

// What a client needs to reach the server, as the client's backend.json.
TEST(ConnectInfoCommand, PrintsTheAddressAndTheAnonymousKey) {
  TempDir temp;
  const std::string data = (temp.path() / "data").string();
  const auto init = run_program({k_exe, "init", "--data", data});
  ASSERT_EQ(init.exit_code, 0);
  // The first line printed by init is the key, which connect-info has to repeat.
  const std::string key = init.output.substr(0, init.output.find('\n'));
  // Without --url the address defaults to this machine on port 8787; with it, the given address is
  // passed on unchanged.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{}, "http://127.0.0.1:8787"},
      {{"--url", "https://quorlet.example.org"}, "https://quorlet.example.org"}};
  for (const auto& [extra, url] : cases) {
    std::vector<std::string> argv{k_exe, "connect-info", "--data", data};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const auto info = run_program(argv);
    EXPECT_EQ(info.exit_code, 0) << url;
    EXPECT_EQ(json::parse(info.output, nullptr, false), (json{{"url", url}, {"anonKey", key}}))
        << info.output;
  }
}

struct CliCase {
  const char* name;
  std::vector<std::string> args;  // after the executable; "DATA" stands for the data directory
  const char* input;
  int exit_code;
};

class CommandLine : public ::testing::TestWithParam<CliCase> {};

// Each case runs on a directory that `init` prepared and that holds the user ada@example.com.
TEST_P(CommandLine, ExitCodes) {
  TempDir temp;
  const std::string data = (temp.path() / "data").string();
  ASSERT_EQ(run_program({k_exe, "init", "--data", data}).exit_code, 0);
  // The password is read from standard input, one line, so it does not appear among the arguments.
  ASSERT_EQ(run_program({k_exe, "add-user", k_email, "--data", data}, "first password\n").exit_code,
            0);
  std::vector<std::string> argv{k_exe};
  // Replaces an argument that is exactly "DATA". "DATA/none" therefore stays as written and names
  // a directory that does not exist, which the cases "of_nothing" rely on.
  for (const auto& arg : GetParam().args)
    argv.push_back(arg == "DATA" ? data : arg);
  EXPECT_EQ(run_program(argv, GetParam().input).exit_code, GetParam().exit_code);
}

// 0 stands for success, 1 for a command that was understood but could not be carried out, 2 for
// one used wrongly, such as a missing option or an unknown command. An address differing just in
// case counts as the same user, and a password line may end in "\r\n".
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CliCase{"key", {"key", "--data", "DATA"}, "", 0},
        CliCase{
            "second_user", {"add-user", "bo@example.com", "--data", "DATA"}, "long enough\r\n", 0},
        CliCase{"init_again", {"init", "--data", "DATA"}, "", 1},
        CliCase{"same_user_other_case",
                {"add-user", "ADA@example.com", "--data", "DATA"},
                "long enough\n",
                1},
        CliCase{"short_password", {"add-user", "bo@example.com", "--data", "DATA"}, "short\n", 1},
        CliCase{"no_password", {"add-user", "bo@example.com", "--data", "DATA"}, "", 1},
        CliCase{"not_an_email", {"add-user", "bo", "--data", "DATA"}, "long enough\n", 1},
        CliCase{"key_of_nothing", {"key", "--data", "DATA/none"}, "", 1},
        CliCase{"no_data_option", {"key"}, "", 2},
        CliCase{"unknown_command", {"start", "--data", "DATA"}, "", 2},
        CliCase{"bad_listen", {"serve", "--data", "DATA", "--listen", "localhost"}, "", 1},
        CliCase{"connect_info_of_nothing", {"connect-info", "--data", "DATA/none"}, "", 1},
        CliCase{"connect_info_not_a_web_address",
                {"connect-info", "--data", "DATA", "--url", "ftp://example.org"},
                "",
                1},
        CliCase{"connect_info_operand", {"connect-info", "x", "--data", "DATA"}, "", 2}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlet::server
