#pragma once

// The real quorlet-server on a loopback port chosen by the system, with a fresh data directory
// and one user, for the life of the object. QUORLET_SERVER_EXE names the executable.

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quorlet::testing {

// The one user of every backend server a test starts.
inline constexpr const char* k_email = "ada@example.com";
inline constexpr const char* k_password = "correct horse battery";

class BackendServer {
 public:
  // `config_json`, when given, becomes the server's config.json (its chat provider).
  explicit BackendServer(const std::string& config_json = "") {
    const std::string data = data_dir().string();
    const auto init = run_program({QUORLET_SERVER_EXE, "init", "--data", data});
    anon_key_ = init.output.substr(0, init.output.find('\n'));
    run_program({QUORLET_SERVER_EXE, "add-user", k_email, "--data", data},
                std::string(k_password) + "\n");
    if (!config_json.empty()) std::ofstream(data_dir() / "config.json") << config_json;
    // The request log goes nowhere; the first line of standard output is the base URL.
    process_ = ChildProcess::start(
        {QUORLET_SERVER_EXE, "serve", "--data", data, "--listen", "127.0.0.1:0"},
        {.capture_stdout = true, .quiet = true});
    if (process_) base_url_ = process_->read_stdout_line(std::chrono::seconds(20)).value_or("");
  }

  bool running() const { return base_url_.starts_with("http://127.0.0.1:"); }
  const std::string& base_url() const { return base_url_; }
  const std::string& anon_key() const { return anon_key_; }
  std::filesystem::path data_dir() const { return dir_.path() / "data"; }
  int port() const { return std::stoi(base_url_.substr(base_url_.rfind(':') + 1)); }

 private:
  TempDir dir_;
  std::string anon_key_;
  std::unique_ptr<ChildProcess> process_;
  std::string base_url_;
};

}  // namespace quorlet::testing
