/*
 * Tests storing, renewing, using and ending a session against a token store and a fake HTTP
 * transport. Answers are queued on the transport before the call, and afterwards a test compares
 * the requests sent with what the store still holds. The store keeps the access token, refresh
 * token and email, plus the backend they belong to under session_backend. store_session writes
 * that record, and the SessionBinding tests check that the readers neither use nor keep a session
 * recorded for another backend.
 */
#include "auth/session.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_http.h"
#include "support/log_capture.h"
#include "support/profile.h"

namespace quorlet::auth {
namespace {

using quorlet::testing::FakeHttp;
using quorlet::testing::LogCapture;
using quorlet::testing::Profile;

// A snapshot of the store, where an empty field means the item was not found. Stored{} therefore
// stands for a store without a session.
struct Stored {
  std::optional<std::string> access;
  std::optional<std::string> refresh;
  std::optional<std::string> email;
  bool operator==(const Stored&) const = default;
};

// gtest finds this by argument lookup and uses it in failure messages; a missing item shows as a
// dash.
void PrintTo(const Stored& s, std::ostream* os) {
  *os << "{" << s.access.value_or("-") << ", " << s.refresh.value_or("-") << ", "
      << s.email.value_or("-") << "}";
}

// Leaves out session_backend, so tests that care about the binding load it separately.
Stored stored(stores::TokenStore& tokens) {
  return {tokens.load_secret("access_token"), tokens.load_secret("refresh_token"),
          tokens.load_secret("email")};
}

class Session : public ::testing::Test {
 protected:
  Profile profile;
  FakeHttp http;
  // Built from http, so http has to be declared before it.
  supabase::Backend backend{{"http://backend.test", "anon"}, http};
};

// before is written to the store first, after is what store_session must leave there.
struct StoreCase {
  std::string name;
  std::string body;
  std::optional<std::string> fallback_email;
  Stored before;
  Stored after;
  // The backend the earlier items were stored for; none: an earlier version stored them.
  std::optional<std::string> before_backend = std::nullopt;
};

// Session already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class StoreSession : public Session, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoreSession, KeepsTheTokensAndTheEmail) {
  const auto& c = GetParam();
  // The items are saved one by one, not through store_session, so a case can lack any of them,
  // including the backend record.
  if (c.before.access) {
    ASSERT_TRUE(profile.tokens.save_secret("access_token", *c.before.access));
  }
  if (c.before.refresh) {
    ASSERT_TRUE(profile.tokens.save_secret("refresh_token", *c.before.refresh));
  }
  if (c.before.email) {
    ASSERT_TRUE(profile.tokens.save_secret("email", *c.before.email));
  }
  if (c.before_backend) {
    ASSERT_TRUE(profile.tokens.save_secret("session_backend", *c.before_backend));
  }
  auto response = parse_token_response(c.body);
  ASSERT_TRUE(response.ok());
  ASSERT_TRUE(store_session(backend, profile.tokens, *response, c.fallback_email).ok());
  EXPECT_EQ(stored(profile.tokens), c.after);
  // Whatever was recorded before, the session now belongs to the backend in use.
  EXPECT_EQ(profile.tokens.load_secret("session_backend"), "http://backend.test");
}

// The typed email is used when the answer has none, but an empty email in the answer blocks it and
// nothing is stored. An answer without a refresh token keeps r1 and the old email if the record
// matches or is absent; with another backend recorded both are dropped and only a2 remains.
INSTANTIATE_TEST_SUITE_P(
    Responses, StoreSession,
    ::testing::Values(
        StoreCase{"answer_email_wins",
                  R"({"access_token":"a","refresh_token":"r","user":{"email":"u@x"}})",
                  "typed@x",
                  {},
                  {"a", "r", "u@x"}},
        StoreCase{"typed_email_stands_in",
                  R"({"access_token":"a","refresh_token":"r","user":{"id":"1"}})",
                  "typed@x",
                  {},
                  {"a", "r", "typed@x"}},
        StoreCase{"no_email_at_all",
                  R"({"access_token":"a","refresh_token":"r","user":null})",
                  std::nullopt,
                  {},
                  {"a", "r", std::nullopt}},
        StoreCase{"empty_email_is_not_stored",
                  R"({"access_token":"a","user":{"email":""}})",
                  "typed@x",
                  {},
                  {"a", std::nullopt, std::nullopt}},
        StoreCase{"earlier_refresh_token_stays",
                  R"({"access_token":"a2"})",
                  std::nullopt,
                  {"a1", "r1", "old@x"},
                  {"a2", "r1", "old@x"}},
        StoreCase{"earlier_refresh_token_of_the_same_backend_stays",
                  R"({"access_token":"a2"})",
                  std::nullopt,
                  {"a1", "r1", "old@x"},
                  {"a2", "r1", "old@x"},
                  "http://backend.test"},
        StoreCase{"another_backends_session_is_not_mixed_in",
                  R"({"access_token":"a2"})",
                  std::nullopt,
                  {"a1", "r1", "old@x"},
                  {"a2", std::nullopt, std::nullopt},
                  "http://other.test"}),
    [](const auto& info) { return info.param.name; });

TEST_F(Session, StoringStopsAtTheFirstFailure) {
  // Makes saving fail, so the first item already ends store_session and its message is passed on.
  profile.protector.failure = "the keyring is locked";
  auto response = parse_token_response(R"({"access_token":"a","refresh_token":"r"})");
  auto result = store_session(backend, profile.tokens, *response, "e@x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text, "the keyring is locked");
  EXPECT_EQ(stored(profile.tokens), Stored{});
}

TEST_F(Session, RefreshWithoutARefreshTokenChangesNothing) {
  ASSERT_TRUE(profile.tokens.save_secret("access_token", "a1"));
  auto refreshed = refresh_session(backend, profile.tokens);
  ASSERT_TRUE(refreshed.ok());
  // The result has two levels: ok with false means the session was not renewed, while an error
  // reports a failure such as a save that did not work.
  EXPECT_FALSE(*refreshed);
  EXPECT_TRUE(http.requests().empty());
  EXPECT_EQ(stored(profile.tokens), (Stored{"a1", std::nullopt, std::nullopt}));
}

struct RefreshCase {
  std::string name;
  std::optional<int> status;  // none: the transport fails
  std::string body;
  bool refreshed;
  Stored after;
};

class RefreshSession : public Session, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshSession, RenewsOrForgetsTheSession) {
  profile.sign_in("a1", "r1", "ada@x");
  if (GetParam().status) {
    http.answer(*GetParam().status, GetParam().body);
  } else {
    http.fail_transport("Connection refused");
  }
  auto refreshed = refresh_session(backend, profile.tokens);
  // Even a refused or failed refresh is ok here; the difference shows in the value and in the
  // store.
  ASSERT_TRUE(refreshed.ok());
  EXPECT_EQ(*refreshed, GetParam().refreshed);
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(http.requests()[0].body, R"({"refresh_token":"r1"})");
  EXPECT_EQ(stored(profile.tokens), GetParam().after);
}

// The rotated answer carries new@x, yet ada@x stays: a refresh replaces tokens, not the email. The
// failures here clear the store, including a lost connection and a 200 answer without an access
// token.
INSTANTIATE_TEST_SUITE_P(
    Answers, RefreshSession,
    ::testing::Values(
        RefreshCase{"rotated",
                    200,
                    R"({"access_token":"a2","refresh_token":"r2","user":{"email":"new@x"}})",
                    true,
                    {"a2", "r2", "ada@x"}},
        RefreshCase{
            "refresh_token_kept", 200, R"({"access_token":"a2"})", true, {"a2", "r1", "ada@x"}},
        RefreshCase{"refused", 400, R"({"error":"invalid_grant"})", false, {}},
        RefreshCase{"unauthorized", 401, "", false, {}},
        RefreshCase{"odd_answer", 200, "{}", false, {}},
        RefreshCase{"network", std::nullopt, "", false, {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Session, ARenewedSessionThatCannotBeStoredIsAnError) {
  profile.sign_in("a1", "r1", "ada@x");
  http.answer(200, R"({"access_token":"a2"})");
  // Set after sign_in, which needs to save. The renewed token cannot be kept, so the caller gets
  // an error and not false.
  profile.protector.failure = "disk full";
  auto refreshed = refresh_session(backend, profile.tokens);
  ASSERT_FALSE(refreshed.ok());
  EXPECT_EQ(refreshed.error().text, "disk full");
}

TEST_F(Session, TheGateLetsSignedInUsersThroughSilently) {
  std::vector<std::string> shown;
  const auto show = [&](const std::string& message) { shown.push_back(message); };
  EXPECT_FALSE(require_sign_in(profile.tokens, "Translation", show));
  EXPECT_EQ(shown, std::vector<std::string>{"Translation requires sign-in."});
  ASSERT_TRUE(profile.tokens.save_secret("access_token", "a"));
  EXPECT_TRUE(require_sign_in(profile.tokens, "Cloud polish", show));
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(Session, AnUnreadableTokenCountsAsSignedOut) {
  ASSERT_TRUE(profile.tokens.save_secret("access_token", "a"));
  platform::FakeSecretProtector foreign;  // another user: it cannot open these files
  // Same directory but another protector, so the token is there and cannot be opened. foreign is
  // declared first because the view is built on it.
  stores::TokenStore foreign_view{profile.data_dir, foreign};
  std::vector<std::string> shown;
  EXPECT_FALSE(require_sign_in(foreign_view, "Ask Quorlet",
                               [&](const std::string& m) { shown.push_back(m); }));
  EXPECT_EQ(shown, std::vector<std::string>{"Ask Quorlet requires sign-in."});
}

// Sign-out tells the backend when it can, and forgets the session whatever the answer.
TEST_F(Session, SignOutEndsTheSessionAtTheBackendAndForgetsItRegardless) {
  for (const std::optional<int> status :
       {std::optional<int>(204), std::optional<int>(401), std::optional<int>()}) {
    // A new transport for each round, so the request count and index 0 start afresh.
    FakeHttp backend_http;
    const supabase::Backend here{{"http://backend.test", "anon"}, backend_http};
    profile.sign_in("a1", "r1", "ada@x");
    if (status) {
      backend_http.answer(*status, "");
    } else {
      backend_http.fail_transport("Could not resolve host: backend.test");
    }
    EXPECT_EQ(sign_out(here, profile.tokens), AuthState{});
    ASSERT_EQ(backend_http.requests().size(), 1u);
    EXPECT_EQ(backend_http.requests()[0].url, "http://backend.test/auth/v1/logout");
    // The token must be read before the store is cleared, or there would be nothing to send.
    EXPECT_EQ(backend_http.header(0, "Authorization"), "Bearer a1");
    EXPECT_EQ(backend_http.header(0, "apikey"), "anon");
    EXPECT_EQ(stored(profile.tokens), Stored{});
  }
  FakeHttp silent;
  const supabase::Backend here{{"http://backend.test", "anon"}, silent};
  EXPECT_EQ(sign_out(here, profile.tokens), AuthState{});
  EXPECT_TRUE(silent.requests().empty());  // nothing to end
}

// What every backend call goes through: one refresh after a refusal, never two at once.
class CallWithSession : public Session {
 protected:
  // One backend call as call_with_session sees it: a 401 becomes unauthorized, a transport failure
  // a network error, and other answers return their body. The lambda may run twice with different
  // tokens, so it takes the token from its parameter and builds a new request each time.
  supabase::BackendResult<std::string> call() {
    return call_with_session<std::string>(
        backend, profile.tokens, "Sign in first.",
        [&](const std::string& token) -> supabase::BackendResult<std::string> {
          auto client = http.make_client();
          HttpRequest request;
          request.url = "http://backend.test/functions/v1/chat";
          request.headers = {{"Authorization", "Bearer " + token}};
          auto response = (*client)->send(request);
          if (!response) return supabase::BackendError::network(response.error().text);
          if (response->status == 401) return supabase::BackendError::unauthorized();
          return response->body;
        });
  }
};

TEST_F(CallWithSession, WithoutASessionNothingIsSent) {
  auto answer = call();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text(), "Sign in first.");
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(CallWithSession, ARefusedTokenIsRefreshedOnceAndTheCallRepeated) {
  profile.sign_in("a1", "r1", "ada@x");
  // Used up in this order: the refused call, the refresh, the repeated call. The second 401 ends
  // it, so there is no fourth request.
  http.answer(401, "");
  http.answer(200, R"({"access_token":"a2","refresh_token":"r2"})");
  http.answer(401, "");
  auto answer = call();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text(), "session expired — please sign in again");
  ASSERT_EQ(http.requests().size(), 3u);
  EXPECT_EQ(http.header(2, "Authorization"), "Bearer a2");
}

TEST_F(CallWithSession, ASessionRenewedMeanwhileIsUsedWithoutAnotherRefresh) {
  profile.sign_in("a1", "r1", "ada@x");
  bool first = true;
  // exchange returns true just once, so a2 is saved while the first call with a1 is under way.
  // After the 401 the store holds a token other than the one refused, so the call is repeated with
  // it and no refresh is sent: two requests in all.
  http.on_request = [&](const HttpRequest&) {
    // Another call refreshes the session while this one is refused.
    if (std::exchange(first, false)) (void)profile.tokens.save_secret("access_token", "a2");
  };
  http.answer(401, "");
  http.answer(200, "done");
  auto answer = call();
  ASSERT_TRUE(answer.ok()) << answer.error().text();
  EXPECT_EQ(*answer, "done");
  ASSERT_EQ(http.requests().size(), 2u);
  EXPECT_EQ(http.header(1, "Authorization"), "Bearer a2");
}

// A stored session reaches only the backend that issued it: every reader of the session finds
// none when another backend is in use, and forgets it.
struct BindingCase {
  std::string name;
  // The backend the session was stored for; none: an earlier version stored it.
  std::optional<std::string> recorded;
  std::string in_use;
  bool kept;
};

void PrintTo(const BindingCase& c, std::ostream* os) {
  *os << c.name;
}

class SessionBinding : public ::testing::TestWithParam<BindingCase> {
 protected:
  Profile profile;
  FakeHttp http;
  // gtest sets the parameter before it constructs the fixture, so a member initialiser can read
  // it.
  supabase::Backend backend{{GetParam().in_use, "anon"}, http};
  LogCapture logs{"warn"};

  void SetUp() override {
    // The token values here all start with tok-, so a single search of the log finds any that got
    // into it, tok-access-2 included.
    profile.sign_in("tok-access", "tok-refresh", "ada@x");
    if (GetParam().recorded) {
      ASSERT_TRUE(profile.tokens.save_secret("session_backend", *GetParam().recorded));
    }
  }

  // What the reader left behind besides the tokens: the session bound to the backend in use and
  // no warning, or nothing stored and one warning that names both backends and no token.
  void expect_bound_or_forgotten() {
    const std::string log = logs.text();
    EXPECT_EQ(log.find("tok-"), std::string::npos) << log;
    if (GetParam().kept) {
      // Also holds when the backend in use has a trailing slash, so the recorded form has none;
      // for a session without a record it must be there by now.
      EXPECT_EQ(profile.tokens.load_secret("session_backend"), "http://backend.test");
      EXPECT_EQ(log, "");
      return;
    }
    EXPECT_EQ(stored(profile.tokens), Stored{});
    EXPECT_EQ(profile.tokens.load_secret("session_backend"), std::nullopt);
    // The cases that are not kept have a record, so it can be dereferenced.
    const auto warning = log.find(*GetParam().recorded + ", not by the backend in use " +
                                  "http://backend.test; it is forgotten unsent");
    EXPECT_NE(warning, std::string::npos) << log;
    // First and last newline coincide if there is exactly one; the search above already rules out
    // an empty log.
    EXPECT_EQ(log.find('\n'), log.rfind('\n')) << "one warning: " << log;
  }
};

TEST_P(SessionBinding, CallWithSession) {
  http.answer(200, "done");
  auto answer = call_with_session<std::string>(
      backend, profile.tokens, "Sign in first.",
      [&](const std::string& token) -> supabase::BackendResult<std::string> {
        HttpRequest request;
        request.url = backend.url("/functions/v1/chat");
        // Sent without the Bearer prefix, so the check below expects the bare token.
        request.headers = {{"Authorization", token}};
        return (*http.make_client())->send(request)->body;
      });
  if (GetParam().kept) {
    ASSERT_TRUE(answer.ok()) << answer.error().text();
    ASSERT_EQ(http.requests().size(), 1u);
    EXPECT_EQ(http.header(0, "Authorization"), "tok-access");
  } else {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text(), "Sign in first.");
    EXPECT_TRUE(http.requests().empty());
  }
  expect_bound_or_forgotten();
}

TEST_P(SessionBinding, Refresh) {
  // Queued for all cases, but used only when the session is kept; a foreign one must not cause a
  // request.
  http.answer(200, R"({"access_token":"tok-access-2"})");
  auto refreshed = refresh_session(backend, profile.tokens);
  ASSERT_TRUE(refreshed.ok()) << refreshed.error().text;
  EXPECT_EQ(*refreshed, GetParam().kept);
  EXPECT_EQ(http.requests().size(), GetParam().kept ? 1u : 0u);
  expect_bound_or_forgotten();
}

TEST_P(SessionBinding, AuthStateAndUsage) {
  const AuthState expected =
      GetParam().kept ? AuthState{true, "ada@x"} : AuthState{false, std::nullopt};
  EXPECT_EQ(auth_state(backend, profile.tokens), expected);
  // Reading the state needs no request, but still drops a foreign session, as the shared check
  // confirms.
  EXPECT_TRUE(http.requests().empty());
  if (GetParam().kept) {
    EXPECT_EQ(stored(profile.tokens), (Stored{"tok-access", "tok-refresh", "ada@x"}));
  }
  expect_bound_or_forgotten();
}

TEST_P(SessionBinding, SignOutTellsOnlyTheIssuer) {
  http.answer(204, "");
  EXPECT_EQ(sign_out(backend, profile.tokens), AuthState{});
  if (GetParam().kept) {
    ASSERT_EQ(http.requests().size(), 1u);
    EXPECT_EQ(http.header(0, "Authorization"), "Bearer tok-access");
  } else {
    EXPECT_TRUE(http.requests().empty());
  }
  // Signing out empties the store even for a kept session, so this stands in place of the shared
  // check, which expects the binding to remain.
  EXPECT_EQ(stored(profile.tokens), Stored{});
  EXPECT_EQ(logs.text().find("tok-"), std::string::npos);
}

// A port counts as part of the backend's identity, a trailing slash does not, and a session
// without a record is taken as belonging to the backend in use.
INSTANTIATE_TEST_SUITE_P(
    RecordedBackends, SessionBinding,
    ::testing::Values(
        BindingCase{"same", "http://backend.test", "http://backend.test", true},
        BindingCase{"in_use_with_a_trailing_slash", "http://backend.test", "http://backend.test/",
                    true},
        BindingCase{"stored_by_an_earlier_version", std::nullopt, "http://backend.test", true},
        BindingCase{"another_host", "http://other.test", "http://backend.test", false},
        BindingCase{"another_port", "http://backend.test:8788", "http://backend.test", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlet::auth
