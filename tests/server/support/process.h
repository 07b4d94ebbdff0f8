#pragma once

// Running the real server executable from tests.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace quorlet::server::testing {

struct CommandResult {
  int exit_code;
  std::string output;  // standard output
};

// Runs the program to its end with `input` on its standard input.
CommandResult run_command(const std::vector<std::string>& argv, std::string_view input = {});

// A program that announces itself with one line on standard output (the server's base URL);
// it gets SIGTERM when the object goes.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& argv);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // Empty when the program ended or stayed silent for 20 s.
  const std::string& first_line() const { return first_line_; }
  // Sends SIGTERM and returns the exit code (-1 when a signal ended it).
  int stop();

 private:
  pid_t pid_ = -1;
  int output_fd_ = -1;
  std::string first_line_;
};

}  // namespace quorlet::server::testing
