// Hostile clients against the real quorlet-server on loopback: oversized and compressed
// bodies, deep JSON, slow senders, many connections from one address and password guessing.
// Each attack is small and bounded in time; clients that must look like different machines
// connect from different loopback addresses (all of 127.0.0.0/8 reaches this host).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/routes.h"
#include "server/support/backend.h"

namespace quorlet::server {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Backend;
using testing::k_email;
using testing::k_password;

// A TCP connection to the server from a chosen loopback address, spoken to byte by byte.
class RawConnection {
 public:
  // Binds the local end to `from` before connecting, so that the server sees this address as the
  // client's. Nothing is thrown on failure: connected_ stays false and a later send() returns
  // false, so a test has to check one of the two.
  RawConnection(const std::string& from, int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    // The port is left at 0, and the kernel picks a free one for each connection.
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    connected_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                 ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would hold the same descriptor, and both destructors would close it.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }

  bool send(std::string_view data) {
    while (!data.empty()) {
      // Without MSG_NOSIGNAL, writing to a connection that the server has closed could raise
      // SIGPIPE and end the whole test program; with it the call just fails.
      const ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      // The kernel may take less than it was given, so the loop goes on with the rest.
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // The answer's status, or 0 when none came whole within the time.
  int answer_status(std::chrono::milliseconds within = 10s) {
    // Reading adds to what earlier calls received; if a whole answer is already there, nothing
    // more is read and the same status comes back.
    read_answer(within);
    // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9:
    // "HTTP/1.1 413 ..." gives 413.
    return received_.starts_with("HTTP/1.1 ") ? std::stoi(received_.substr(9, 3)) : 0;
  }
  const std::string& received() const { return received_; }

  // True when the server closes the connection (end of stream or reset) within the time.
  bool closed_by_server(std::chrono::milliseconds within) {
    // The end is fixed once, before the loop, so a server that keeps sending cannot stretch the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + within;
    char buffer[4096];
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      // Data that arrives is dropped: it is no sign of a close, and it does not show up in
      // received().
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      // recv gives 0 at the end of the stream and -1 after a reset; both count as closed.
      if (got <= 0) return true;
    }
  }

 private:
  // Collects bytes in received_ until the answer is whole, the time is up or the connection ends.
  // It reports nothing itself; the caller looks at what has come.
  void read_answer(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    char buffer[4096];
    while (!answer_complete()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return;
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      received_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  // An answer is whole when its head has ended and, if the head gives a length, that many body
  // bytes have followed. Without a length the head alone is enough, which is how a bare "100
  // Continue" can be read as an answer.
  bool answer_complete() const {
    const auto end_of_head = received_.find("\r\n\r\n");
    if (end_of_head == std::string::npos) return false;
    const auto length_at = received_.find("Content-Length: ");
    // A match beyond the end of the head is part of the body and says nothing about its length.
    if (length_at == std::string::npos || length_at > end_of_head) return true;
    // "Content-Length: " has 16 characters, and stoul stops at the line end after the digits. With
    // the head ending at 120 and a length of 30, the answer is whole at 120 + 4 + 30 = 154 bytes.
    const auto length = std::stoul(received_.substr(length_at + 16));
    return received_.size() >= end_of_head + 4 + length;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string received_;
};

// `headers` is put in as it is, so each header in it must end with its own "\r\n"; an empty string
// is fine. Content-Length is counted from the body here and must not be passed in.
std::string post(const std::string& target, const std::string& headers, const std::string& body) {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A JSON array nested `depth` times.
std::string nested_array(std::size_t depth) {
  // A depth of 3 gives "[[[]]]", twice as many bytes as levels.
  return std::string(depth, '[') + std::string(depth, ']');
}

class HostileClients : public ::testing::Test {
 protected:
  // One server process serves the whole suite, so whatever it remembers, such as its sessions,
  // carries over from test to test.
  static void SetUpTestSuite() { backend_ = new Backend(); }
  static void TearDownTestSuite() { delete backend_; }
  void SetUp() override { ASSERT_TRUE(backend_->running()) << "the server did not start"; }

  static inline Backend* backend_ = nullptr;
};

struct BodyCase {
  const char* name;
  // The whole request as sent, given the anonymous key and a user's access token; the answer
  // is read after.
  std::string (*request)(const std::string& key, const std::string& token);
  int status;
  const char* message_part;
};

class RefusedBody : public HostileClients, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(RefusedBody, IsRefusedWithoutBeingKept) {
  RawConnection connection("127.0.0.1", backend_->port());
  ASSERT_TRUE(connection.connected());
  const std::string token = backend_->signed_in()["access_token"];
  ASSERT_TRUE(connection.send(GetParam().request(backend_->anon_key(), token)));
  EXPECT_EQ(connection.answer_status(), GetParam().status) << connection.received();
  EXPECT_NE(connection.received().find(GetParam().message_part), std::string::npos)
      << connection.received();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBody,
    ::testing::Values(
        // Not terminated: the refusal must come without waiting for the rest.
        BodyCase{"chunked_sign_in_form",
                 [](const std::string&, const std::string&) {
                   // The chunk size is hexadecimal: "10" announces the 16 letters that follow. The
                   // chunk of size 0 that would end the body is never sent.
                   return std::string(
                              "POST /auth/v1/authorize HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n10\r\n") +
                          std::string(16, 'a') + "\r\n";
                 },
                 411, "Content-Length"},
        BodyCase{"gzip_sign_in_form",
                 [](const std::string&, const std::string&) {
                   // Twenty bytes of 0x1f are no valid gzip stream, and the expected answer is
                   // about compression as such, not about the fields of the form.
                   return post("/auth/v1/authorize",
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Encoding: gzip\r\n",
                               std::string(20, '\x1f'));
                 },
                 415, "compressed"},
        // A client that waits for "100 Continue" gets the refusal before it sends anything.
        BodyCase{"token_over_64_kb_announced",
                 [](const std::string& key, const std::string&) {
                   return "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "apikey: " +
                          key +
                          "\r\nContent-Type: application/json\r\nContent-Length: 70000\r\n"
                          "Expect: 100-continue\r\n\r\n";
                 },
                 413, "larger than 64 KB"},
        BodyCase{"sign_in_form_over_64_kb_sent_whole",
                 [](const std::string&, const std::string&) {
                   // "email=" and 70000 letters make 70006 bytes, above the 65536 of 64 KB. Here
                   // the body really is sent, unlike in the case before, which only announces it.
                   return post("/auth/v1/authorize",
                               "Content-Type: application/x-www-form-urlencoded\r\n",
                               "email=" + std::string(70000, 'a'));
                 },
                 413, "larger than 64 KB"},
        BodyCase{"chat_over_1_mb_announced",
                 [](const std::string& key, const std::string& token) {
                   return "POST /functions/v1/chat HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
                          "\r\nAuthorization: Bearer " + token +
                          "\r\nContent-Type: application/json\r\nContent-Length: 2000000\r\n"
                          "Expect: 100-continue\r\n\r\n";
                 },
                 413, "larger than 1 MB"},
        // Only a signed-in user's recording is read: the refusal comes before the body.
        BodyCase{"recording_without_sign_in",
                 [](const std::string& key, const std::string&) {
                   // Ten million bytes are announced and none is sent, so an answer that waited
                   // for the body would not come in time.
                   return "POST /functions/v1/transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                          key +
                          "\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Length: 10000000\r\n\r\n";
                 },
                 401, "invalid or expired access token"}),
    [](const auto& info) { return info.param.name; });

// Ten full recordings being uploaded take the whole budget for bodies; the next is told to
// come back, and the budget is free again once they are gone.
TEST_F(HostileClients, BodiesBeingReceivedShareOneBudget) {
  const std::string token = backend_->signed_in()["access_token"];
  // Announces a recording of the largest size allowed and stops after the head. "Expect:
  // 100-continue" makes the server say whether it will take the body, so its decision shows
  // without megabytes being sent.
  const auto upload_head = [&] {
    return "POST /functions/v1/transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
           backend_->anon_key() + "\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(k_max_upload_bytes) + "\r\nExpect: 100-continue\r\n\r\n";
  };
  // Held through a pointer so that one reset() destroys the vector and closes all ten connections
  // at once.
  auto uploads = std::make_unique<std::vector<std::unique_ptr<RawConnection>>>();
  for (int i = 0; i < 10; ++i) {
    uploads->push_back(std::make_unique<RawConnection>("127.0.0.50", backend_->port()));
    ASSERT_TRUE(uploads->back()->send(upload_head()));
    // Let through: its share of the budget is taken.
    ASSERT_EQ(uploads->back()->answer_status(), 100);
  }
  // Comes from another address than the ten uploads, so a cap on connections per address cannot be
  // what refuses it.
  RawConnection refused("127.0.0.51", backend_->port());
  ASSERT_TRUE(refused.send(upload_head()));
  EXPECT_EQ(refused.answer_status(), 503) << refused.received();
  EXPECT_NE(refused.received().find("Retry-After: "), std::string::npos);

  uploads.reset();
  int status = 0;
  // The server notices the closed connections in its own time, so the test asks again up to 50
  // times with 100 ms between, which is at least 5 s in all. Each attempt needs a new connection,
  // as the one before has had its answer.
  for (int attempt = 0; attempt < 50 && status != 100; ++attempt) {
    std::this_thread::sleep_for(100ms);
    RawConnection later("127.0.0.51", backend_->port());
    later.send(upload_head());
    status = later.answer_status();
  }
  EXPECT_EQ(status, 100) << "the budget stayed taken after the uploads were dropped";
}

// Otherwise valid bodies: only the nesting is wrong.
TEST_F(HostileClients, DeeplyNestedJsonIsRefusedAsABadRequest) {
  // The control: the same credentials with a shallow extra member must succeed, so that the 400
  // below can be put down to the depth.
  const auto grant = backend_->grant(
      "password", {{"email", k_email}, {"password", k_password}, {"extra", json::parse("[0]")}});
  ASSERT_TRUE(grant);
  ASSERT_EQ(grant->status, 200) << "a shallow extra member is fine";

  // 5000 levels are just 10000 bytes, far below the 64 KB limit, so the size cannot be the reason
  // for the refusal.
  const std::string deep = nested_array(5000);
  auto client = backend_->client();
  const auto deep_grant =
      client.Post("/auth/v1/token?grant_type=password", {{"apikey", backend_->anon_key()}},
                  R"({"email":")" + std::string(k_email) + R"(","password":")" + k_password +
                      R"(","extra":)" + deep + "}",
                  "application/json");
  ASSERT_TRUE(deep_grant);
  EXPECT_EQ(deep_grant->status, 400) << deep_grant->body;

  const std::string token = backend_->signed_in()["access_token"];
  // A well-formed prompt would be answered 503 by a server with no chat model, so 400 shows that
  // the body is judged first.
  const auto deep_chat = client.Post(
      "/functions/v1/chat", backend_->function_headers(token),
      R"({"provider":"openrouter","prompt":"hi","extra":)" + deep + "}", "application/json");
  ASSERT_TRUE(deep_chat);
  EXPECT_EQ(deep_chat->status, 400) << deep_chat->body;
}

TEST_F(HostileClients, ANormalRequestIsAnsweredWhile64SlowConnectionsAreOpen) {
  constexpr int k_slow = 64;
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < k_slow; ++i) {
    // Eight machines with eight connections each: within the default cap per address.
    slow.push_back(
        std::make_unique<RawConnection>("127.0.0." + std::to_string(2 + i % 8), backend_->port()));
    ASSERT_TRUE(slow.back()->connected());
    // The last header has no line end, so the head stays unfinished however many letters follow.
    ASSERT_TRUE(
        slow.back()->send("GET /auth/v1/authorize HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
  }
  // Declared after `slow`, so it is destroyed first: on every way out of the test, a failed ASSERT
  // included, the thread is stopped and joined before the connections it writes to are gone.
  std::jthread trickle([&slow](std::stop_token stop) {
    while (!stop.stop_requested()) {
      for (auto& connection : slow)
        connection->send("a");
      std::this_thread::sleep_for(500ms);
    }
  });

  auto client = backend_->client();
  client.set_read_timeout(10);
  const auto res =
      client.Post("/auth/v1/token?grant_type=refresh_token", {{"apikey", backend_->anon_key()}},
                  R"({"refresh_token":"made-up"})", "application/json");
  ASSERT_TRUE(res) << "no answer while the slow connections were open";
  // The token is made up, so 400 is the proper answer; it shows that the request was read and
  // handled while the others were held open.
  EXPECT_EQ(res->status, 400);
  trickle.request_stop();
  int still_open = 0;
  for (auto& connection : slow)
    still_open += connection->closed_by_server(0ms) ? 0 : 1;
  EXPECT_EQ(still_open, k_slow);
}

// A second server with tight limits, so that they are reached quickly.
class StrictLimits : public ::testing::Test {
 protected:
  // The failure counts last as long as this server, which the whole suite shares. Each test
  // therefore uses addresses and accounts of its own, and a new test must do the same or it will
  // start with failures already counted against it.
  static void SetUpTestSuite() {
    backend_ = new Backend(json{{"limits",
                                 {{"request_seconds", 2},
                                  {"connections_per_address", 4},
                                  {"sign_in_failures_per_account", 8},
                                  {"sign_in_failures_per_address", 6}}}}
                               .dump());
  }
  static void TearDownTestSuite() { delete backend_; }
  void SetUp() override { ASSERT_TRUE(backend_->running()) << "the server did not start"; }

  // A password grant from the given address; the answer's status (0: none).
  static int sign_in_from(const std::string& address, const std::string& email,
                          const std::string& password, std::string* answer = nullptr) {
    // Opens a new connection for each try, since post() asks for the connection to be closed after
    // the answer.
    RawConnection connection(address, backend_->port());
    connection.send(
        post("/auth/v1/token?grant_type=password",
             "apikey: " + backend_->anon_key() + "\r\nContent-Type: application/json\r\n",
             json{{"email", email}, {"password", password}}.dump()));
    const int status = connection.answer_status(30s);
    if (answer) *answer = connection.received();
    return status;
  }

  static inline Backend* backend_ = nullptr;
};

TEST_F(StrictLimits, ARequestStillArrivingAfterTheDeadlineIsCutOff) {
  RawConnection slow("127.0.0.20", backend_->port());
  ASSERT_TRUE(slow.send("GET /auth/v1/authorize HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
  bool cut = false;
  // One byte every 300 ms: never idle long, but never done either.
  for (int i = 0; i < 30 && !cut; ++i) {
    // A cut shows either as a failed send or as a close seen while waiting. The wait also sets the
    // pace, so 30 rounds take about 9 s, well over the request_seconds of 2.
    cut = !slow.send("a") || slow.closed_by_server(300ms);
  }
  EXPECT_TRUE(cut) << "the connection was still open after 9 s";
}

TEST_F(StrictLimits, OneAddressHoldsNoMoreThanItsConnections) {
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<RawConnection>("127.0.0.21", backend_->port()));
    // The request line alone leaves the head unfinished, so the server has nothing to answer yet
    // and the connection stays in use.
    ASSERT_TRUE(held.back()->send("GET /auth/v1/authorize HTTP/1.1\r\n"));
  }
  RawConnection one_too_many("127.0.0.21", backend_->port());
  // The kernel can complete a connection before the server accepts it, so the refusal is looked
  // for as a close and not as a failed connect.
  EXPECT_TRUE(one_too_many.closed_by_server(1s));

  RawConnection elsewhere("127.0.0.22", backend_->port());
  ASSERT_TRUE(elsewhere.send("GET /auth/v1/authorize HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  // The request is complete but has none of the sign-in parameters. The 400 therefore means that
  // the connection was let in and its request handled.
  EXPECT_EQ(elsewhere.answer_status(), 400);
}

// One network guessing one account's password is slowed down; the account stays open to its
// owner elsewhere.
TEST_F(StrictLimits, GuessingFromOneNetworkHoldsUpThatNetworkOnly) {
  // Three wrong guesses are answered at once; the third starts the first wait, which is about a
  // second.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(sign_in_from("127.0.30.1", k_email, "wrong guess"), 400);
  // Each wait is twice the one before: after these two, four seconds, time enough to check.
  for (const auto wait : {1100ms, 2100ms}) {
    // Sleeps just past each wait: 1.1 s for the first of 1 s, then 2.1 s for the second of 2 s.
    // Guessing earlier would be answered 429 instead of 400.
    std::this_thread::sleep_for(wait);
    EXPECT_EQ(sign_in_from("127.0.30.1", k_email, "wrong guess"), 400);
  }

  std::string answer;
  // Another address of the same network, 127.0.30.x, is held up too, even with the right password.
  // Five failures have been counted, below both ceilings of 6 per address and 8 per account, so it
  // is the growing wait that answers here.
  EXPECT_EQ(sign_in_from("127.0.30.2", k_email, k_password, &answer), 429) << answer;
  EXPECT_NE(answer.find("Retry-After: "), std::string::npos) << answer;
  EXPECT_NE(answer.find(R"("error":"over_request_rate_limit")"), std::string::npos) << answer;

  // The browser sign-in counts against the same account and network.
  RawConnection form("127.0.30.3", backend_->port());
  // 43 characters is the length of an S256 challenge, 32 bytes in base64url, so the form is not
  // turned down for its challenge.
  const std::string challenge(43, 'A');
  form.send(post("/auth/v1/authorize", "Content-Type: application/x-www-form-urlencoded\r\n",
                 "redirect_to=http%3A%2F%2F127.0.0.1%3A51234%2F&code_challenge=" + challenge +
                     "&code_challenge_method=S256&flow_type=pkce&email=ada%40example.com"
                     "&password=correct+horse+battery"));
  EXPECT_EQ(form.answer_status(), 429) << form.received();
  EXPECT_NE(form.received().find("Retry-After: "), std::string::npos);

  // The same account from the network 127.0.31.x: its five failures leave it under its ceiling of
  // 8, and this network has none of its own.
  EXPECT_EQ(sign_in_from("127.0.31.1", k_email, k_password, &answer), 200) << answer;
}

// Each of the eight networks guesses once, so none of them is slowed down by itself; what fills up
// is the count of the account. The ninth guess comes from a network not seen before and is still
// refused.
TEST_F(StrictLimits, ManyNetworksGuessingOneAccountMeetItsCeiling) {
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(sign_in_from("127.0." + std::to_string(50 + i) + ".1", "eve@example.com", "guess"),
              400);
  }
  EXPECT_EQ(sign_in_from("127.0.60.1", "eve@example.com", "guess"), 429);
}

// Here each account gets one wrong guess, so it is the count of the network that reaches its
// ceiling of 6.
TEST_F(StrictLimits, OneNetworkGuessingManyAccountsIsStopped) {
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(sign_in_from("127.0.40.1", "user" + std::to_string(i) + "@example.com", "guess"),
              400);
  }
  EXPECT_EQ(sign_in_from("127.0.40.2", "user9@example.com", "guess"), 429);
  // The same account from another network is answered as usual, so the refusal above was not tied
  // to the account.
  EXPECT_EQ(sign_in_from("127.0.41.1", "user9@example.com", "guess"), 400);
}

}  // namespace
}  // namespace quorlet::server
