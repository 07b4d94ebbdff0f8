#include "platform/linux/linux_single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace quorlet::platform {

LinuxSingleInstance::LinuxSingleInstance(std::string name) : name_(std::move(name)) {}

LinuxSingleInstance::~LinuxSingleInstance() {
  if (fd_ >= 0) ::close(fd_);
}

bool LinuxSingleInstance::acquire() {
  if (fd_ >= 0) return true;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Leading zero byte: the abstract namespace, no file on disk.
  if (name_.empty() || name_.size() + 1 > sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path + 1, name_.data(), name_.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());

  // Close-on-exec, so that child processes (web views, the browser) never keep the claim.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

}  // namespace quorlet::platform
