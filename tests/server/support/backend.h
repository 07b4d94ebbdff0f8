/*
 * Sends the HTTP requests that the tests make to the running backend, adding the headers and form
 * the client would use. A test usually signs in first, takes the access token from the JSON it
 * gets and passes it to the function calls. Starting the server, its address and its anonymous key
 * come from the base class.
 */
#pragma once

// The stand-in backend driven over HTTP exactly as the desktop client drives it.

#include <httplib.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/backend_server.h"

namespace quorlet::testing {

// Set by the build as a macro; the header does not compile without it.
inline constexpr const char* k_exe = QUORLET_SERVER_EXE;

class Backend : public BackendServer {
 public:
  using BackendServer::BackendServer;

  // Each request gets a new client, so no connection carries over from one call to the next.
  httplib::Client client() const {
    httplib::Client client(base_url());
    client.set_read_timeout(30);
    return client;
  }

  // The token endpoint exactly as the client calls it.
  httplib::Result grant(const std::string& grant_type, const nlohmann::json& body) const {
    // No user token exists yet, so the anonymous key also serves as the bearer token.
    return client().Post("/auth/v1/token?grant_type=" + grant_type,
                         {{"apikey", anon_key()}, {"Authorization", "Bearer " + anon_key()}},
                         body.dump(), "application/json");
  }

  nlohmann::json signed_in() const {
    const auto res = grant("password", {{"email", k_email}, {"password", k_password}});
    EXPECT_TRUE(res && res->status == 200);
    // After a failed request the caller still gets a value: null without a response, a discarded
    // value when the body is not JSON.
    return res ? nlohmann::json::parse(res->body, nullptr, false) : nlohmann::json();
  }

  httplib::Headers function_headers(const std::string& access_token) const {
    return {{"apikey", anon_key()}, {"Authorization", "Bearer " + access_token}};
  }

  httplib::Result transcribe(const std::string& access_token, const std::string& wav,
                             httplib::Headers extra = {}) const {
    httplib::Headers headers = function_headers(access_token);
    headers.insert({{"x-audio-format", "wav"},
                    {"x-polish-punct", "true"},
                    {"x-polish-filler", "true"},
                    {"x-polish-stutter", "false"}});
    // Headers is a multimap: an extra header with a name from above is sent beside it and does not
    // replace it.
    headers.insert(extra.begin(), extra.end());
    return client().Post("/functions/v1/transcribe", headers, wav, "application/octet-stream");
  }

  httplib::Result chat(const std::string& access_token, const nlohmann::json& body) const {
    return client().Post("/functions/v1/chat", function_headers(access_token), body.dump(),
                         "application/json");
  }
};

}  // namespace quorlet::testing
