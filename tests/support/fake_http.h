#pragma once

// An HTTP client factory that answers from a script and keeps every request it was given.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_client.h"

namespace quorlet::testing {

class FakeHttp final : public HttpClientFactory {
 public:
  // The next answers, in order; a request beyond the script fails like a dead network.
  void answer(int status, std::string body) {
    script_.emplace_back(HttpResponse{status, std::move(body)});
  }
  void fail_transport(std::string text) { script_.emplace_back(Error{std::move(text)}); }
  // make_client fails from now on.
  std::optional<std::string> client_failure;
  // Called with each request before it is answered, outside any lock: a test can hold the
  // caller there (a request that takes its time).
  std::function<void(const HttpRequest&)> on_request;
  // Streamed requests get their scripted body in pieces of this size.
  std::size_t sink_piece_size = 4;
  // Whether streamed answers announce their length, as a Content-Length header does.
  bool announce_length = true;

  Result<std::unique_ptr<HttpClient>> make_client() const override {
    if (client_failure) return Error{*client_failure};
    return std::unique_ptr<HttpClient>(std::make_unique<Client>(*this));
  }

  const std::vector<HttpRequest>& requests() const { return requests_; }

  // The value of the first header named `name` in request `index`.
  std::optional<std::string> header(std::size_t index, const std::string& name) const {
    for (const auto& header : requests_.at(index).headers) {
      if (header.name == name) return header.value;
    }
    return std::nullopt;
  }
  std::vector<std::string> header_names(std::size_t index) const {
    std::vector<std::string> names;
    for (const auto& header : requests_.at(index).headers)
      names.push_back(header.name);
    return names;
  }

 private:
  class Client final : public HttpClient {
   public:
    explicit Client(const FakeHttp& owner) : owner_(owner) {}
    Result<HttpResponse> send(const HttpRequest& request) override {
      if (owner_.on_request) owner_.on_request(request);
      std::lock_guard lock(owner_.mutex_);
      owner_.requests_.push_back(request);
      if (owner_.script_.empty()) return Error{"no answer scripted"};
      auto next = std::move(owner_.script_.front());
      owner_.script_.pop_front();
      return next;
    }
    Result<HttpResponse> send_streaming(const HttpRequest& request,
                                        const HttpBodySink& sink) override {
      auto next = send(request);
      if (!next) return next;
      const auto length =
          owner_.announce_length ? std::optional<std::uint64_t>(next->body.size()) : std::nullopt;
      if (!sink.start(next->status, length)) return Error{"transfer stopped"};
      for (std::size_t at = 0; at < next->body.size(); at += owner_.sink_piece_size) {
        if (!sink.piece(std::string_view(next->body).substr(at, owner_.sink_piece_size))) {
          return Error{"transfer stopped"};
        }
      }
      return HttpResponse{next->status, ""};
    }

   private:
    const FakeHttp& owner_;
  };

  mutable std::mutex mutex_;
  mutable std::deque<Result<HttpResponse>> script_;
  mutable std::vector<HttpRequest> requests_;
};

}  // namespace quorlet::testing
