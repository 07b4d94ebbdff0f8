#pragma once

// The real quorlet-server executable (QUORLET_SERVER_EXE) on a loopback port, with a fresh data
// directory and one user, driven over HTTP the way the desktop client drives it.

#include <httplib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/support/process.h"
#include "server/support/temp_dir.h"

namespace quorlet::server::testing {

inline constexpr const char* k_exe = QUORLET_SERVER_EXE;
inline constexpr const char* k_email = "ada@example.com";
inline constexpr const char* k_password = "correct horse battery";

// A data directory with one user and the server running on it.
class Backend {
 public:
  explicit Backend(const std::string& config_json = "") {
    const std::string data = (dir_.path() / "data").string();
    const auto init = run_command({k_exe, "init", "--data", data});
    EXPECT_EQ(init.exit_code, 0);
    anon_key_ = init.output.substr(0, init.output.find('\n'));
    EXPECT_EQ(
        run_command({k_exe, "add-user", k_email, "--data", data}, std::string(k_password) + "\n")
            .exit_code,
        0);
    if (!config_json.empty()) std::ofstream(dir_.path() / "data" / "config.json") << config_json;
    process_.emplace(
        std::vector<std::string>{k_exe, "serve", "--data", data, "--listen", "127.0.0.1:0"});
    base_url_ = process_->first_line();
  }

  const std::string& anon_key() const { return anon_key_; }
  std::filesystem::path data_dir() const { return dir_.path() / "data"; }
  const std::string& base_url() const { return base_url_; }
  bool running() const { return base_url_.starts_with("http://127.0.0.1:"); }
  int port() const { return std::stoi(base_url_.substr(base_url_.rfind(':') + 1)); }

  httplib::Client client() const {
    httplib::Client client(base_url_);
    client.set_read_timeout(30);
    return client;
  }

  // The token endpoint exactly as the client calls it.
  httplib::Result grant(const std::string& grant_type, const nlohmann::json& body) const {
    return client().Post("/auth/v1/token?grant_type=" + grant_type,
                         {{"apikey", anon_key_}, {"Authorization", "Bearer " + anon_key_}},
                         body.dump(), "application/json");
  }

  nlohmann::json signed_in() const {
    const auto res = grant("password", {{"email", k_email}, {"password", k_password}});
    EXPECT_TRUE(res && res->status == 200);
    return res ? nlohmann::json::parse(res->body, nullptr, false) : nlohmann::json();
  }

  httplib::Headers function_headers(const std::string& access_token) const {
    return {{"apikey", anon_key_}, {"Authorization", "Bearer " + access_token}};
  }

  httplib::Result transcribe(const std::string& access_token, const std::string& wav,
                             httplib::Headers extra = {}) const {
    httplib::Headers headers = function_headers(access_token);
    headers.insert({{"x-audio-format", "wav"},
                    {"x-polish-punct", "true"},
                    {"x-polish-filler", "true"},
                    {"x-polish-stutter", "false"}});
    headers.insert(extra.begin(), extra.end());
    return client().Post("/functions/v1/transcribe", headers, wav, "application/octet-stream");
  }

  httplib::Result chat(const std::string& access_token, const nlohmann::json& body) const {
    return client().Post("/functions/v1/chat", function_headers(access_token), body.dump(),
                         "application/json");
  }

 private:
  TempDir dir_;
  std::string anon_key_;
  std::optional<BackgroundProcess> process_;
  std::string base_url_;
};

}  // namespace quorlet::server::testing
