#pragma once

// Real programs started by integration tests: found on PATH, started with extra environment
// variables, read line by line, and always stopped when the test ends.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quorlet::testing {

inline std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const auto dir = rest.substr(0, colon);
    const auto candidate = std::filesystem::path(dir) / name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  return std::nullopt;
}

class ChildProcess {
 public:
  struct Options {
    std::map<std::string, std::string> environment = {};  // added to this process's own
    bool capture_stdout = false;
    bool quiet = false;  // standard error (and standard output unless captured) to /dev/null
    // A pipe whose write end the child sees as this descriptor (Xvfb's -displayfd).
    std::optional<int> report_fd = std::nullopt;
    // Standard error written to this file instead.
    std::optional<std::filesystem::path> stderr_file = std::nullopt;
    // Standard input read from this file (a password a daemon reads once).
    std::optional<std::filesystem::path> stdin_file = std::nullopt;
    // The child leads a process group of its own, and stop() ends the whole group (a
    // dbus-run-session with its bus and program).
    bool own_process_group = false;
  };

  // The program is argv[0], a full path.
  static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                             const Options& options) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : options.environment)
      env[name] = value;
    std::vector<std::string> env_entries;
    for (const auto& [name, value] : env)
      env_entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : env_entries)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& arg : args)
      argp.push_back(arg.data());
    argp.push_back(nullptr);

    std::unique_ptr<ChildProcess> child(new ChildProcess());
    int out_pipe[2] = {-1, -1};
    int report_pipe[2] = {-1, -1};
    if (options.capture_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) return nullptr;
    if (options.report_fd && ::pipe2(report_pipe, O_CLOEXEC) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.capture_stdout) {
      posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    }
    if (options.report_fd) {
      posix_spawn_file_actions_adddup2(&actions, report_pipe[1], *options.report_fd);
    }
    if (options.stdin_file) {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdin_file->c_str(),
                                       O_RDONLY, 0);
    }
    if (options.stderr_file) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.stderr_file->c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else if (options.quiet) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      if (!options.capture_stdout) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      }
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.own_process_group) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
      child->group_ = true;
    }
    const int spawned =
        posix_spawn(&child->pid_, argp[0], &actions, &attributes, argp.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (out_pipe[1] >= 0) ::close(out_pipe[1]);
    if (report_pipe[1] >= 0) ::close(report_pipe[1]);
    child->stdout_fd_ = out_pipe[0];
    child->report_fd_ = report_pipe[0];
    if (spawned != 0) {
      child->pid_ = -1;
      return nullptr;
    }
    return child;
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    stop();
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
    if (report_fd_ >= 0) ::close(report_fd_);
  }

  pid_t pid() const { return pid_; }

  // Terminates the child (killing it if it lingers past `grace`) and reaps it; its exit code,
  // or -1 when a signal ended it or it had been reaped before.
  int stop(std::chrono::milliseconds grace = std::chrono::seconds(2)) {
    if (pid_ <= 0) return -1;
    const pid_t target = group_ ? -pid_ : pid_;
    ::kill(target, SIGTERM);
    int status = 0;
    for (auto waited = std::chrono::milliseconds(0); waited < grace;
         waited += std::chrono::milliseconds(20)) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(target, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits for the child to end by itself; its exit code, or -1 when it did not exit normally.
  int wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The exit code once the child has ended by itself within the timeout (-1 when it did not
  // exit normally); none while it still runs.
  std::optional<int> wait_for(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::optional<std::string> read_stdout_line(std::chrono::milliseconds timeout) {
    return read_line(stdout_fd_, stdout_buffer_, timeout);
  }
  std::optional<std::string> read_report_line(std::chrono::milliseconds timeout) {
    return read_line(report_fd_, report_buffer_, timeout);
  }

 private:
  ChildProcess() = default;

  static std::optional<std::string> read_line(int fd, std::string& buffer,
                                              std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto newline = buffer.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer.substr(0, newline);
        buffer.erase(0, newline + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (fd < 0 || left.count() <= 0) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const auto n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  bool group_ = false;
  int stdout_fd_ = -1;
  int report_fd_ = -1;
  std::string stdout_buffer_;
  std::string report_buffer_;
};

}  // namespace quorlet::testing
