#pragma once

#include <string>

#include "platform/single_instance.h"

namespace quorlet::platform {

// Claims an abstract Unix socket name: the kernel frees it when the process dies, however it
// dies, so a killed instance never blocks the next start.
class LinuxSingleInstance final : public SingleInstance {
 public:
  // The program's own name; tests pass others.
  static constexpr const char* k_name = "Quorlet.Linux.SingleInstance";

  explicit LinuxSingleInstance(std::string name = k_name);
  ~LinuxSingleInstance() override;
  LinuxSingleInstance(const LinuxSingleInstance&) = delete;
  LinuxSingleInstance& operator=(const LinuxSingleInstance&) = delete;

  bool acquire() override;

 private:
  std::string name_;
  int fd_ = -1;
};

}  // namespace quorlet::platform
