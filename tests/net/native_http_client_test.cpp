/*
 * Checks what the HTTP client puts on the wire and what it hands back, against peers on loopback.
 * request() builds a request and send() passes it through a newly made client; the streaming test
 * calls send_streaming() with a sink instead. RawPeer records the exact bytes of a single
 * exchange, while HttpPeer runs an httplib server for statuses, large bodies, redirects and
 * delays. Handlers and sinks write into locals of the test by reference, so those locals have to
 * outlive the peer or the call.
 */
#include "net/native_http_client.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/http_peer.h"

namespace quorlet::net {
namespace {

using quorlet::testing::HttpPeer;

HttpRequest request(HttpMethod method, std::string url, std::vector<HttpHeader> headers = {},
                    std::string body = {},
                    std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
  // The braces fill HttpRequest by position, so this order has to follow the order of its fields.
  return {method, std::move(url), std::move(headers), std::move(body), timeout};
}

Result<HttpResponse> send(const HttpRequest& request) {
  NativeHttpClientFactory factory;
  auto client = factory.make_client();
  // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and so need a
  // void function.
  EXPECT_TRUE(client.ok());
  return (*client)->send(request);
}

#ifdef _WIN32
using Socket = SOCKET;
using AddressLength = int;
// Winsock has its own socket type, length type and close call; with these names RawPeer can be
// written once for both platforms.
void close_socket(Socket s) {
  ::closesocket(s);
}
#else
using Socket = int;
using AddressLength = socklen_t;
void close_socket(Socket s) {
  ::close(s);
}
#endif

// Accepts one connection, keeps the raw request bytes and answers with a fixed response, so the
// exact header lines on the wire can be checked.
class RawPeer {
 public:
  RawPeer() {
#ifdef _WIN32
    // Winsock has to be started before the first socket call; the destructor makes the matching
    // WSACleanup() after the listener is closed.
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one, and getsockname() below reads back
    // which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    AddressLength length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, when the socket is listening and every member is built, including received_,
    // which is declared after thread_. A client that connects before accept() runs waits in the
    // backlog.
    thread_ = std::thread([this] { serve(); });
  }
  ~RawPeer() {
    // Joined before the listener is closed, since serve() uses it. The thread waits in accept()
    // for its one client, so a test that creates a RawPeer has to send it a request.
    thread_.join();
    close_socket(listener_);
#ifdef _WIN32
    ::WSACleanup();
#endif
  }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/f";
  }
  // Complete once the client has its answer.
  const std::string& received() const {
    // Read without a lock: serve() appends only before it sends the answer, so nothing changes
    // once the client has that answer.
    return received_;
  }

 private:
  void serve() {
    const Socket connection = ::accept(listener_, nullptr, nullptr);
    char buffer[4096];
    // A request may arrive in several pieces, so the whole text is searched after each. The loop
    // knows no Content-Length: a request has to carry a body starting with "body", or it reads on
    // until the client closes.
    while (received_.find("\r\n\r\nbody") == std::string::npos) {
      const auto n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    // "Connection: close" tells the client not to reuse a connection that is closed right after
    // this answer.
    const std::string answer =
        "HTTP/1.1 201 Created\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    (void)::send(connection, answer.data(), static_cast<int>(answer.size()), 0);
    close_socket(connection);
  }

  Socket listener_;
  int port_ = 0;
  std::thread thread_;
  std::string received_;
};

TEST(NativeHttpClient, SendsHeadersInTheGivenOrderAndTheBodyAsItIs) {
  RawPeer peer;
  auto response = send(request(HttpMethod::Post, peer.url(),
                               {{"apikey", "k"},
                                {"Authorization", "Bearer t"},
                                {"Content-Type", "application/octet-stream"},
                                {"x-language-prompt", "以下是普通话的句子。"}},
                               "body"));
  ASSERT_TRUE(response.ok()) << response.error().text;
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, "ok");
  const std::string& wire = peer.received();
  EXPECT_TRUE(wire.starts_with("POST /f HTTP/1.1\r\n")) << wire;
  const auto apikey = wire.find("\r\napikey: k\r\n");
  const auto authorization = wire.find("\r\nAuthorization: Bearer t\r\n");
  const auto type = wire.find("\r\nContent-Type: application/octet-stream\r\n");
  const auto prompt = wire.find("\r\nx-language-prompt: 以下是普通话的句子。\r\n");
  // This one check covers the other headers too: npos is the largest value, so if one of them were
  // missing, its comparison with the next position would fail.
  ASSERT_NE(prompt, std::string::npos) << wire;
  EXPECT_LT(apikey, authorization);
  EXPECT_LT(authorization, type);
  EXPECT_LT(type, prompt);
  // The client must not announce "Expect: 100-continue" and wait, since RawPeer sends no interim
  // answer.
  EXPECT_EQ(wire.find("Expect:"), std::string::npos);
  EXPECT_TRUE(wire.ends_with("\r\n\r\nbody"));
}

TEST(NativeHttpClient, ReturnsEveryStatusWithItsWholeBody) {
  const std::string big(300000, 'x');
  HttpPeer peer([&](httplib::Server& server) {
    server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(big, "text/plain");
    });
    server.Post("/busy", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 503;
      // "busy" in the answer shows that the request's body arrived. The 503 has to come back as a
      // response with its body, not as an error.
      res.set_content(req.body.empty() ? "empty" : "busy", "text/plain");
    });
  });
  auto whole = send(request(HttpMethod::Get, peer.url("/big")));
  ASSERT_TRUE(whole.ok()) << whole.error().text;
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, big);

  auto busy = send(request(HttpMethod::Post, peer.url("/busy"), {}, "x"));
  ASSERT_TRUE(busy.ok());
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->body, "busy");
}

TEST(NativeHttpClient, BodySinkGetsStatusLengthAndEveryPieceInOrder) {
  const std::string big(300000, 'y');
  HttpPeer peer([&](httplib::Server& server) {
    server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(big, "application/octet-stream");
    });
    server.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("", "text/plain");
    });
  });
  struct Seen {
    std::optional<int> status;
    std::optional<std::uint64_t> length;
    std::string body;
    int pieces = 0;
  };
  // Runs one streaming GET and notes in seen what the sink is told. keep_going is what the first
  // callback returns; with false the transfer has to stop before any piece of the body.
  auto stream = [](Seen& seen, std::string url, bool keep_going = true) {
    NativeHttpClientFactory factory;
    auto client = factory.make_client();
    EXPECT_TRUE(client.ok());
    const HttpBodySink sink{[&seen, keep_going](int status, std::optional<std::uint64_t> length) {
                              seen.status = status;
                              seen.length = length;
                              return keep_going;
                            },
                            [&seen](std::string_view piece) {
                              seen.body += piece;
                              ++seen.pieces;
                              return true;
                            }};
    return (*client)->send_streaming(request(HttpMethod::Get, std::move(url)), sink);
  };

  Seen whole;
  auto response = stream(whole, peer.url("/big"));
  ASSERT_TRUE(response.ok()) << response.error().text;
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.length, big.size());
  EXPECT_EQ(whole.body, big);
  // More than one piece shows that the body is passed on as it arrives and not collected first.
  EXPECT_GT(whole.pieces, 1);
  // The pieces went to the sink, so the response itself carries no body.
  EXPECT_EQ(response->body, "");

  Seen empty;
  ASSERT_TRUE(stream(empty, peer.url("/empty")).ok());
  // The status callback has to run even when no body follows it.
  EXPECT_EQ(empty.status, 404);

  Seen refused;
  // Stopping from the sink makes the whole call an error, although the server answered normally.
  EXPECT_FALSE(stream(refused, peer.url("/big"), false).ok());
  EXPECT_EQ(refused.body, "");
}

TEST(NativeHttpClient, DoesNotFollowRedirects) {
  HttpPeer peer([](httplib::Server& server) {
    server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/elsewhere");
    });
  });
  auto response = send(request(HttpMethod::Get, peer.url("/moved")));
  ASSERT_TRUE(response.ok());
  // Nothing is registered at /elsewhere, so a client that followed the redirect would come back
  // with a 404.
  EXPECT_EQ(response->status, 302);
}

TEST(NativeHttpClient, TimeLimitCoversTheWholeExchange) {
  HttpPeer peer([](httplib::Server& server) {
    server.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
      // The peer accepts the connection and then stays silent for 1500 ms, so the 200 ms limit has
      // to cover the wait for the answer and not just the connecting.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("late", "text/plain");
    });
  });
  auto response =
      send(request(HttpMethod::Post, peer.url("/slow"), {}, "", std::chrono::milliseconds(200)));
  ASSERT_FALSE(response.ok());
  EXPECT_NE(response.error().text.find("timed out"), std::string::npos) << response.error().text;
}

struct RefusedCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  std::string name;
  HttpRequest request;
};

class NativeHttpClientRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(NativeHttpClientRefuses, WithAnErrorText) {
  auto response = send(GetParam().request);
  ASSERT_FALSE(response.ok());
  EXPECT_FALSE(response.error().text.empty());
}

// The first case expects no listener on port 1, so connecting fails. The other two use schemes
// that a general transfer library may support; the client has to turn them down with an error and
// not read a file or speak FTP.
INSTANTIATE_TEST_SUITE_P(
    Requests, NativeHttpClientRefuses,
    ::testing::Values(RefusedCase{"closed_port", request(HttpMethod::Post, "http://127.0.0.1:1/")},
                      RefusedCase{"local_file", request(HttpMethod::Get, "file:///etc/hostname")},
                      RefusedCase{"other_scheme",
                                  request(HttpMethod::Post, "ftp://127.0.0.1:1/x")}),
    [](const auto& info) { return info.param.name; });

TEST(NativeHttpClient, RefusesHeadersThatWouldSmuggleInOthers) {
  int reached = 0;
  HttpPeer peer([&](httplib::Server& server) {
    server.Post("/", [&](const httplib::Request&, httplib::Response& res) {
      ++reached;
      res.set_content("ok", "text/plain");
    });
  });
  // In turn: CRLF in a value, a bare LF in a value, a colon in a name, and an empty name. Sent as
  // it is, the third would give the line "X-A: b: c", which a server reads as a header X-A with
  // the value "b: c".
  const std::vector<HttpHeader> malformed[] = {
      {{"Authorization", "Bearer a\r\nX-Injected: y"}},
      {{"x-language", "en\nX-Injected: y"}},
      {{"X-A: b", "c"}},
      {{"", "c"}},
  };
  for (const auto& headers : malformed) {
    auto response = send(request(HttpMethod::Post, peer.url("/"), headers));
    EXPECT_FALSE(response.ok()) << headers.front().name;
  }
  // Each malformed set has to be refused before anything is sent, so the handler has not run at
  // all.
  EXPECT_EQ(reached, 0);
  // An empty value is allowed. This request also proves that the handler can be reached, so the
  // zero above is due to the refusals and not to a peer that does not answer.
  auto fine = send(request(HttpMethod::Post, peer.url("/"), {{"x-empty", ""}}));
  ASSERT_TRUE(fine.ok()) << fine.error().text;
  EXPECT_EQ(reached, 1);
}

}  // namespace
}  // namespace quorlet::net
