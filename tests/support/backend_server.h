#pragma once

// The real quorlet-server on a loopback port chosen by the system, with a fresh data directory
// and one user, for the life of the object. QUORLET_SERVER_EXE names the executable.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace quorlet::testing {

class BackendServer {
 public:
  static constexpr const char* k_email = "ada@example.com";
  static constexpr const char* k_password = "correct horse battery";

  // `config_json`, when given, becomes the server's config.json (its chat provider).
  explicit BackendServer(const std::string& config_json = "") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorlet-backend-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    const std::string data = (dir_ / "data").string();
    anon_key_ = first_line_of(run({QUORLET_SERVER_EXE, "init", "--data", data}, ""));
    run({QUORLET_SERVER_EXE, "add-user", k_email, "--data", data}, std::string(k_password) + "\n");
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
  static std::string first_line_of(const std::string& text) {
    return text.substr(0, text.find('\n'));
  }

  // Runs a program to its end with `input` on its standard input; returns its standard output.
  static std::string run(const std::vector<std::string>& args, const std::string& input) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    const pid_t pid = spawn(args, actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    (void)::write(to_child[1], input.data(), input.size());
    ::close(to_child[1]);
    std::string output;
    char buffer[512];
    for (ssize_t n; (n = ::read(from_child[0], buffer, sizeof buffer)) > 0;) {
      output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(from_child[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return output;
  }

  static pid_t spawn(const std::vector<std::string>& args,
                     const posix_spawn_file_actions_t& actions) {
    std::vector<char*> argv;
    for (const auto& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
  }

  // Starts the server and reads the base URL it announces on its first line (20 s at most).
  void start(const std::vector<std::string>& args) {
    int from_child[2];
    if (::pipe(from_child) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    pid_ = spawn(args, actions);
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
    base_url_ = first_line_of(line);
  }

  TempDir dir_;
  std::string anon_key_;
  pid_t pid_ = -1;
  int output_ = -1;
  std::string base_url_;
};

}  // namespace quorlet::testing
