/*
 * Installs a package by running an external command with the package file and its signed manifest
 * as the last two arguments. run_package_command() starts the process, collects its error output
 * through a pipe, waits for it to end and turns the exit status into success or a readable error.
 */
#include "platform/linux/linux_package_installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/log.h"

extern char** environ;

namespace quorlet::platform {

namespace {

constexpr std::string_view k_failed = "Update install failed: ";

// The last line of what the installer wrote to its error output, without trailing space.
std::string last_line(std::string text) {
  // The cast matters because isspace is undefined for negative char values. Trimming first makes
  // "a\nb\n" give "b" rather than an empty line.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.pop_back();
  const auto newline = text.rfind('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  while (true) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // End of file and real read errors both return what was gathered so far; only an interrupted
      // read is retried.
      return text;
    }
  }
}

// Ties the spawn actions to a scope, so they are released on every return path.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

Result<void> run_package_command(std::vector<std::string> words) {
  // The pointers refer into `words`, which must stay unchanged until the spawn returns. `words`
  // needs at least one element, the program to run.
  std::vector<char*> argv;
  for (auto& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  int error_pipe[2];
  // Close-on-exec keeps the pipe's own descriptors out of the new program; the copy that dup2
  // makes as its standard error stays open.
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
    return Error{std::string(k_failed) + std::strerror(errno)};
  }
  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, error_pipe[1], STDERR_FILENO);
  pid_t pid = 0;
  // posix_spawnp returns its error code directly, so errno is not consulted.
  const int spawn_error =
      ::posix_spawnp(&pid, argv[0], &files.actions, nullptr, argv.data(), environ);
  ::close(error_pipe[1]);
  if (spawn_error != 0) {
    ::close(error_pipe[0]);
    return Error{std::string(k_failed) + words.front() + ": " + std::strerror(spawn_error)};
  }
  // Read to the end before waiting: a child that filled the pipe would block and never exit. The
  // end is seen only because the parent's write end was closed above.
  const std::string errors = read_all(error_pipe[0]);
  ::close(error_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return success();
  const std::string detail = last_line(errors);
  if (!detail.empty()) log::warn(log::k_lib, "the package installer reported: {}", detail);
  // Without a normal exit, as after a signal, there is no exit status for the switch below to
  // read.
  if (!WIFEXITED(status)) return Error{std::string(k_failed) + "the installer was stopped."};
  // pkexec's own statuses: the person dismissed the password dialog, or may not install.
  switch (WEXITSTATUS(status)) {
    case 126:
      return Error{std::string(k_failed) + "permission to install was not given."};
    case 127:
      return Error{std::string(k_failed) + "this account may not install software."};
    default:
      return Error{std::string(k_failed) + "the package manager ended with status " +
                   std::to_string(WEXITSTATUS(status)) +
                   (detail.empty() ? "." : " (" + detail + ").")};
  }
}

LinuxPackageInstaller::LinuxPackageInstaller()
    : LinuxPackageInstaller({"pkexec", QUORLET_INSTALL_UPDATE_PROGRAM}) {}

Result<void> LinuxPackageInstaller::install(const SignedPackage& package) {
  // Works on a copy, so the paths of one install do not pile up in command_ for the next.
  std::vector<std::string> words = command_;
  words.push_back(package.file.string());
  words.push_back(package.signed_manifest.string());
  return run_package_command(std::move(words));
}

}  // namespace quorlet::platform
