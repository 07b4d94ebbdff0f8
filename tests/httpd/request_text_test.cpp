// The listening layer in-process, spoken to over a raw loopback socket.

#include "httpd/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <mutex>
#include <sstream>
#include <string>

#include "core/log.h"

namespace quorlet::httpd {
namespace {

// Used both to start the server and to set the log filter; if the two differed, the filter would
// not apply to the server's records.
constexpr const char* k_log_target = "http_test";

// Answers 404 to everything, and keeps the last request it saw.
class Recorder final : public HttpHandler {
 public:
  Admission admit(const HttpRequest&) override { return {std::nullopt, 1024}; }
  HttpResponse handle(const HttpRequest& request) override {
    // The server calls handle() on a thread of its own while the test reads through last(), hence
    // the lock and the copy that last() returns.
    std::lock_guard lock(mutex_);
    last_ = request;
    return {404, "text/plain", "not found", {}};
  }
  HttpRequest last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  std::mutex mutex_;
  HttpRequest last_;
};

// Sends the request whole and reads until the server closes the connection.
std::string exchange(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
  // Stays empty when connecting or sending fails, so a caller can take "" as no answer.
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    // Stops at the end of the connection or at an error. Without the "Connection: close" that
    // get() sends, this would wait for as long as the server kept the connection open.
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
      answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return answer;
}

std::string get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = HttpServer::start("127.0.0.1", 0, recorder, {.log_target = k_log_target});
    ASSERT_TRUE(started.ok()) << started.error().text;
    server = std::move(*started);
  }

  // Declared before the server, so it is destroyed after the server that calls it.
  Recorder recorder;
  std::unique_ptr<HttpServer> server;
};

TEST_F(HttpServerTest, PlusIsASpaceInQueryValuesOnly) {
  // In q, the plus has to become a space before %2B is decoded: "a+b%2Bc" gives "a b+c", while the
  // other order would give "a b c". In r, "%20+" gives two spaces. The plus in the path stays.
  ASSERT_NE(exchange(server->port(), get("/releases/quorlet-1.0.0+b1.deb?q=a+b%2Bc&r=%20+")), "");
  const HttpRequest seen = recorder.last();
  EXPECT_EQ(seen.path, "/releases/quorlet-1.0.0+b1.deb");
  EXPECT_EQ(seen.query.at("q"), "a b+c");
  EXPECT_EQ(seen.query.at("r"), "  ");
  EXPECT_EQ(form_fields("email=ada%2Bx%40example.com&password=correct+horse")["password"],
            "correct horse");
  EXPECT_EQ(form_fields("email=ada%2Bx%40example.com")["email"], "ada+x@example.com");
}

// A client must not be able to write a record of its choosing into the server's log.
TEST_F(HttpServerTest, WhatARequestSendsIsLoggedAsOneLine) {
  std::ostringstream captured;
  const auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
  log::add_sink(sink);
  // Lets info records through, the level the request line needs to reach the sink; the filter is
  // set back to "error" below.
  log::set_filter(std::string(k_log_target) + "=info");
  const std::string forged = "[2026-01-01T00:00:00+0000 error http_test] forged";
  // %0a, %0d and %1b decode to line feed, carriage return and escape. Written raw, the first would
  // put the forged text at the start of a line of its own.
  exchange(server->port(), get("/a%0a" + forged + "%0d%1b[2J"));
  server.reset();  // every answer logged
  log::remove_sink(sink);
  log::set_filter("error");

  const std::string log = captured.str();
  // The control bytes must appear as visible text such as \x0a, followed by the 404 that Recorder
  // gives to every request.
  EXPECT_NE(log.find("/a\\x0a" + forged + "\\x0d\\x1b[2J 404"), std::string::npos) << log;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.starts_with(forged)) << log;
    EXPECT_EQ(line.find('\r'), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace quorlet::httpd
