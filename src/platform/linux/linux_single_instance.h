#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/single_instance.h"

namespace quorlet::platform {

// Claims an abstract Unix socket name: the kernel frees it when the process dies, however it
// dies, so a killed instance never blocks the next start. The socket is also the channel of
// `quorlet --action`: a later start connects and writes the action's name on one line.
class LinuxSingleInstance final : public SingleInstance {
 public:
  // How long a peer may take to send its line before the channel drops it.
  static constexpr std::chrono::milliseconds k_peer_time{500};
  // How long a later start waits for the running instance to take its action.
  static constexpr std::chrono::milliseconds k_answer_time{3000};

  explicit LinuxSingleInstance(std::string name);
  ~LinuxSingleInstance() override;
  LinuxSingleInstance(const LinuxSingleInstance&) = delete;
  LinuxSingleInstance& operator=(const LinuxSingleInstance&) = delete;

  bool acquire() override;
  Result<void> hand_over(DesktopAction action) override;
  ActionSource* handed_over_actions() override;

 private:
  class Channel;

  std::string name_;
  int fd_ = -1;
  std::unique_ptr<Channel> channel_;
};

// The program's claim is per user and per data folder: abstract socket names are shared by
// every user of the machine, and two programs with different data folders (tests side by side)
// are different instances.
std::string single_instance_name(uid_t user, const std::filesystem::path& data_folder);

}  // namespace quorlet::platform
