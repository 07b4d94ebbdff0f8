#pragma once

// The real quorlet-server on a loopback port chosen by the system, with a fresh data directory
// and one user, for the life of the object. QUORLET_SERVER_EXE names the executable.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace quorlet::testing {

class BackendServer {
 public:
  static constexpr const char* k_email = "ada@example.com";
  static constexpr const char* k_password = "correct horse battery";

  // `config_json`, when given, becomes the server's config.json (its chat provider).
  explicit BackendServer(const std::string& config_json = "") {
    const std::string data = (dir_.path() / "data").string();
    const auto init = run_program({QUORLET_SERVER_EXE, "init", "--data", data});
    anon_key_ = init.output.substr(0, init.output.find('\n'));
    run_program({QUORLET_SERVER_EXE, "add-user", k_email, "--data", data},
                std::string(k_password) + "\n");
    if (!config_json.empty()) std::ofstream(dir_.path() / "data" / "config.json") << config_json;
    start({QUORLET_SERVER_EXE, "serve", "--data", data, "--listen", "127.0.0.1:0"});
  }
  BackendServer(const BackendServer&) = delete;
  BackendServer& operator=(const BackendServer&) = delete;
  ~BackendServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (output_ >= 0) ::close(output_);
  }

  bool running() const { return base_url_.starts_with("http://127.0.0.1:"); }
  const std::string& base_url() const { return base_url_; }
  const std::string& anon_key() const { return anon_key_; }

 private:
  // Starts the server and reads the base URL it announces on its first line (20 s at most).
  void start(const std::vector<std::string>& args) {
    int from_child[2];
    if (::pipe(from_child) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    pid_ = spawn_program(args, actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(from_child[1]);
    output_ = from_child[0];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string line;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{output_, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char c;
      if (::read(output_, &c, 1) != 1) break;
      line.push_back(c);
    }
    base_url_ = line.substr(0, line.find('\n'));
  }

  TempDir dir_;
  std::string anon_key_;
  pid_t pid_ = -1;
  int output_ = -1;
  std::string base_url_;
};

}  // namespace quorlet::testing
