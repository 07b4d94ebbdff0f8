// The HTTP server layer on loopback, spoken to over raw sockets: what is refused before a body
// is read, the deadline and the per-address cap, and streams on a polled server that sleep
// without holding its threads.

#include "httpd/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorlet::httpd {
namespace {

using namespace std::chrono_literals;

// A blocking IPv4 socket to loopback. Everything received piles up in one buffer that is searched
// but never consumed, so text that arrived together with an earlier answer is still found later.
class Client {
 public:
  explicit Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    connected_ =
        fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }

  bool send(std::string_view data) {
    while (!data.empty()) {
      // send() may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL
      // turns a write to a closed connection into an error return; a SIGPIPE would end the test
      // process.
      const ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Reads until `text` has arrived; false when the connection ends or the time is up first.
  bool receive_until(std::string_view text, std::chrono::milliseconds within = 5s) {
    // Fixed once for the whole wait, so a server that trickles bytes cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (received_.find(text) == std::string::npos) {
      if (!read_some(deadline)) return false;
    }
    return true;
  }

  // The answer's status once its head arrived, or 0.
  int status(std::chrono::milliseconds within = 5s) {
    // "HTTP/1.1 " is nine characters long, so substr(9, 3) of "HTTP/1.1 200 OK" is "200". The
    // buffer keeps its beginning, so a later call gives the first answer's status again.
    if (!receive_until("\r\n\r\n", within) || !received_.starts_with("HTTP/1.1 ")) return 0;
    return std::stoi(received_.substr(9, 3));
  }

  // True when the server ends the connection within the time.
  bool closed_by_server(std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (read_some(deadline)) {
    }
    // read_some() returns false both at the end of the connection and when time runs out; ended_
    // tells the two apart.
    return ended_;
  }

  const std::string& received() const { return received_; }

 private:
  bool read_some(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    // A negative timeout would make poll() wait without limit, so a spent deadline returns before
    // the call. The cast drops fractions, so less than 1 ms left counts as spent.
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    // A reset counts as an end just as an orderly close does: a server that closes with request
    // bytes still unread may cause one.
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool ended_ = false;
  std::string received_;
};

// Pieces handed in by the test; "" until one is, over once finished.
class QueueStream final : public ResponseStream {
 public:
  void push(std::string piece) {
    {
      std::lock_guard lock(mutex_);
      pieces_.push_back(std::move(piece));
    }
    // Called after the lock is released, because next() takes the same mutex.
    wake();
  }
  void finish() {
    {
      std::lock_guard lock(mutex_);
      // Pieces still queued are delivered first: next() looks at finished_ only when the queue is
      // empty.
      finished_ = true;
    }
    wake();
  }
  bool was_closed() const { return closed_; }

  std::optional<std::string> next() override {
    std::lock_guard lock(mutex_);
    if (pieces_.empty()) return finished_ ? std::nullopt : std::optional<std::string>("");
    std::string piece = std::move(pieces_.front());
    pieces_.pop_front();
    return piece;
  }
  void closed() override { closed_ = true; }

 private:
  std::mutex mutex_;
  std::deque<std::string> pieces_;
  bool finished_ = false;
  // Atomic because the server sets it through closed() while a test polls was_closed(), neither
  // holding the mutex.
  std::atomic<bool> closed_ = false;
};

// /refused is turned away from its head; /stream answers with a new stream; anything else with
// its body's size, taking bodies up to 1 KB.
class TestHandler final : public HttpHandler {
 public:
  Admission admit(const HttpRequest& head) override {
    if (head.path == "/refused") return {HttpResponse{401, "text/plain", "no", {}}, 0};
    // The second value is the longest body taken: 1024 bytes pass, 1025 are answered with 413.
    return {std::nullopt, 1024};
  }
  HttpResponse handle(const HttpRequest& request) override {
    if (request.path == "/stream") {
      auto stream = std::make_shared<QueueStream>();
      {
        std::lock_guard lock(mutex_);
        // The handler shares ownership with the response, so a test can feed the very object the
        // server reads, and can still ask was_closed() after the server has let go of it.
        streams_.push_back(stream);
      }
      return {.status = 200, .content_type = "text/event-stream", .stream = stream};
    }
    return {200, "text/plain", std::to_string(request.body.size()), {}};
  }

  // Returns a copy made under the lock, so a test can walk it while further requests add streams.
  std::vector<std::shared_ptr<QueueStream>> streams() {
    std::lock_guard lock(mutex_);
    return streams_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<QueueStream>> streams_;
};

std::string get(const std::string& path) {
  // Without "Connection: close" an HTTP/1.1 connection may stay open after the answer, so callers
  // wait for a status or a text, not for the end.
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

class PolledServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, which port() reports. With a single polling thread,
    // one connection that held it would stall the others. The cap of 48 per address lies below the
    // total of 64, so loopback clients meet the address cap first.
    auto started = HttpServer::start("127.0.0.1", 0, handler_,
                                     {.request_deadline = 1s,
                                      .connections_per_address = 48,
                                      .polling_threads = 1,
                                      .max_connections = 64,
                                      .log_target = "http_test"});
    ASSERT_TRUE(started.ok()) << started.error().text;
    server_ = std::move(*started);
  }

  int port() const { return server_->port(); }

  // Declared before server_, and so destroyed after it: the server uses the handler for as long as
  // it runs.
  TestHandler handler_;
  std::unique_ptr<HttpServer> server_;
};

struct RefusalCase {
  const char* name;
  std::string head;  // sent without the body it announces
  int status;
};

class RefusedBeforeTheBody : public PolledServer,
                             public ::testing::WithParamInterface<RefusalCase> {};

// The announced body never comes, so the expected status can only result from a decision made on
// the head.
TEST_P(RefusedBeforeTheBody, AnswersFromTheHeadAlone) {
  Client client(port());
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.send(GetParam().head));
  EXPECT_EQ(client.status(), GetParam().status) << client.received();
}

// The first case announces 16 MB, yet expects the handler's 401 and not 413: the handler's refusal
// comes before the length check. The last announces 1025 bytes, one over the limit of admit(). The
// names become part of the test names, where googletest allows no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Heads, RefusedBeforeTheBody,
    ::testing::Values(
        RefusalCase{"ByTheHandler",
                    "POST /refused HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 16777216\r\n\r\n",
                    401},
        RefusalCase{"Chunked",
                    "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                    411},
        RefusalCase{"Compressed",
                    "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Encoding: gzip\r\n"
                    "Content-Length: 10\r\n\r\n",
                    415},
        RefusalCase{"TooLongForTheHandler",
                    "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1025\r\n"
                    "Expect: 100-continue\r\n\r\n",
                    413}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PolledServer, TakesABodyWithinTheLimit) {
  Client client(port());
  ASSERT_TRUE(client.send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1024\r\n\r\n" +
                          std::string(1024, 'x')));
  // The handler answers with the body's size as text, so "1024" directly after the blank line
  // shows that the whole body was counted.
  ASSERT_TRUE(client.receive_until("\r\n\r\n1024")) << client.received();
}

TEST_F(PolledServer, ClosesAConnectionWhoseRequestDoesNotArriveWithinTheDeadline) {
  Client slow(port());
  // The head breaks off inside the Host line. The deadline is 1 s, and the 5 s below leave room
  // for a slow machine.
  ASSERT_TRUE(slow.send("GET / HTTP/1.1\r\nHost: 127"));
  EXPECT_TRUE(slow.closed_by_server(5s));
}

TEST_F(PolledServer, RefusesConnectionsBeyondTheCapOfOneAddress) {
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 48; ++i) {
    held.push_back(std::make_unique<Client>(port()));
    // An unfinished head keeps the connection open and counted, but only until the 1 s deadline;
    // the extra client has to arrive before places become free again.
    ASSERT_TRUE(held.back()->send("GET / HTTP/1.1\r\n"));
  }
  Client over(port());
  ASSERT_TRUE(over.connected());  // the system accepts; the server closes it at once
  // The result is ignored, since the server may have closed the connection before this write.
  over.send(get("/echo"));
  EXPECT_TRUE(over.closed_by_server(2s));
  EXPECT_EQ(over.received(), "");
}

TEST_F(PolledServer, SlowClientsHoldUpNobody) {
  std::vector<std::unique_ptr<Client>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<Client>(port()));
    ASSERT_TRUE(slow.back()->send("GET / HTTP/1.1\r\nHost: 127"));
  }
  Client honest(port());
  ASSERT_TRUE(honest.send(get("/echo")));
  // 41 connections stay below the cap of 48, so this one is not refused. The 500 ms are shorter
  // than the request deadline, so the answer should not have to wait for the slow clients to be
  // dropped.
  EXPECT_EQ(honest.status(500ms), 200);
}

TEST_F(PolledServer, SleepingStreamsHoldNoThreadAndWakeWhenFed) {
  std::vector<std::unique_ptr<Client>> readers;
  for (int i = 0; i < 36; ++i) {
    readers.push_back(std::make_unique<Client>(port()));
    ASSERT_TRUE(readers.back()->send(get("/stream")));
    // Waiting for each status before opening the next connection makes streams()[i] belong to
    // readers[i]; the indices 7 and 8 below rely on it.
    ASSERT_EQ(readers.back()->status(), 200);
  }
  // The one polling thread is free for other requests.
  Client other(port());
  ASSERT_TRUE(other.send(get("/echo")));
  EXPECT_EQ(other.status(500ms), 200);

  const auto streams = handler_.streams();
  ASSERT_EQ(streams.size(), readers.size());
  streams[7]->push("data: seventh\n\n");
  EXPECT_TRUE(readers[7]->receive_until("data: seventh\n\n"));
  // A second piece shows that the stream went back to sleep after the first and can be woken
  // again.
  streams[7]->push("data: again\n\n");
  EXPECT_TRUE(readers[7]->receive_until("data: again\n\n"));
  streams[8]->finish();
  // Nothing was pushed to this stream, so its chunked body is the closing "0" chunk alone, and the
  // CRLF in front of it is the one that ends the head.
  EXPECT_TRUE(readers[8]->receive_until("\r\n0\r\n\r\n")) << "the chunked body ends";
}

TEST_F(PolledServer, TellsAStreamThatItsClientLeft) {
  auto reader = std::make_unique<Client>(port());
  ASSERT_TRUE(reader->send(get("/stream")));
  ASSERT_EQ(reader->status(), 200);
  const auto stream = handler_.streams().at(0);
  reader.reset();
  // A sleeping connection learns of the end when it next writes.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // One push may not be enough: the first write after the client has closed can still succeed, and
  // only the reset it provokes makes a later one fail.
  while (!stream->was_closed() && std::chrono::steady_clock::now() < deadline) {
    stream->push(": ping\n\n");
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(stream->was_closed());
}

TEST_F(PolledServer, StopsWithStreamsAsleep) {
  std::vector<std::unique_ptr<Client>> readers;
  for (int i = 0; i < 4; ++i) {
    readers.push_back(std::make_unique<Client>(port()));
    ASSERT_TRUE(readers.back()->send(get("/stream")));
    ASSERT_EQ(readers.back()->status(), 200);
  }
  // Has to return although no stream is finished. The handler outlives the server here, so its
  // streams can be asked afterwards whether closed() reached them.
  server_.reset();
  for (const auto& stream : handler_.streams())
    EXPECT_TRUE(stream->was_closed());
  for (const auto& reader : readers)
    EXPECT_TRUE(reader->closed_by_server(2s));
}

}  // namespace
}  // namespace quorlet::httpd
