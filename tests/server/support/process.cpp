#include "server/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quorlet::server::testing {

namespace {

struct Pipe {
  int read_end;
  int write_end;
};

Pipe make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {fds[0], fds[1]};
}

// Starts argv with the given descriptors as its standard input and output (-1: inherit).
pid_t spawn(const std::vector<std::string>& argv, int stdin_fd, int stdout_fd) {
  std::vector<char*> args;
  for (const auto& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (stdin_fd >= 0) dup2(stdin_fd, STDIN_FILENO);
    if (stdout_fd >= 0) dup2(stdout_fd, STDOUT_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv, std::string_view input) {
  const Pipe in = make_pipe();
  const Pipe out = make_pipe();
  const pid_t pid = spawn(argv, in.read_end, out.write_end);
  close(in.read_end);
  close(out.write_end);
  // Inputs are a line or two: far below the pipe's buffer, so writing first cannot block.
  const bool written =
      write(in.write_end, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(in.write_end);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(out.read_end, buffer, sizeof buffer)) > 0;)
    output.append(buffer, n);
  close(out.read_end);
  const int exit_code = wait_for(pid);
  if (!written) throw std::runtime_error("could not write the command's input");
  return {exit_code, output};
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
  const Pipe out = make_pipe();
  pid_ = spawn(argv, -1, out.write_end);
  close(out.write_end);
  output_fd_ = out.read_end;
  pollfd watch{output_fd_, POLLIN, 0};
  char c = 0;
  while (poll(&watch, 1, 20000) == 1 && read(output_fd_, &c, 1) == 1 && c != '\n') {
    first_line_.push_back(c);
  }
  if (c != '\n') first_line_.clear();
}

int BackgroundProcess::stop() {
  if (pid_ < 0) return -1;
  kill(pid_, SIGTERM);
  // A server that ignores the request must not hang the test run.
  for (int waited_ms = 0; waited_ms < 10000; waited_ms += 10) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != 0) {
      break;
    }
    usleep(10000);
  }
  kill(pid_, SIGKILL);  // no effect on a program that has ended and waits to be reaped
  const int exit_code = wait_for(pid_);
  pid_ = -1;
  close(output_fd_);
  return exit_code;
}

BackgroundProcess::~BackgroundProcess() {
  stop();
}

}  // namespace quorlet::server::testing
