#pragma once

// An OpenAI-compatible chat-completions service on loopback: it answers every request with one
// choice whose content is set by the test, and keeps the last request body.

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>

#include "support/http_peer.h"

namespace quorlet::testing {

class ChatProvider {
 public:
  ChatProvider()
      : peer_([this](httplib::Server& server) {
          server.Post(
              "/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(mutex_);
                last_request_ = nlohmann::json::parse(req.body, nullptr, false);
                res.set_content(
                    nlohmann::json{{"choices", {{{"message", {{"content", content_}}}}}}}.dump(),
                    "application/json");
              });
        }) {}

  std::string base_url() const { return peer_.url("/v1"); }
  // The config.json of a backend that forwards its chat function here.
  std::string backend_config() const {
    return nlohmann::json{{"chat", {{"base_url", base_url()}, {"model", "test-model"}}}}.dump();
  }
  void answer_with(std::string content) {
    std::lock_guard lock(mutex_);
    content_ = std::move(content);
  }
  nlohmann::json last_request() {
    std::lock_guard lock(mutex_);
    return last_request_;
  }

 private:
  std::mutex mutex_;
  std::string content_;
  nlohmann::json last_request_;
  HttpPeer peer_;
};

}  // namespace quorlet::testing
