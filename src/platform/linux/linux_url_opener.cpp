#include "platform/linux/linux_url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace quorlet::platform {

Result<void> LinuxUrlOpener::open_url(std::string_view url) {
  std::string address(url);
  char* argv[] = {program_.data(), address.data(), nullptr};
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) return Error{program_ + ": " + std::strerror(error)};
  // Nobody waits for the browser, but the finished child must not linger as a zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return success();
}

}  // namespace quorlet::platform
