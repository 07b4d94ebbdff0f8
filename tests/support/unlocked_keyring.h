#pragma once

// The Secret Service of a desktop session: gnome-keyring, unlocked, on the current session bus
// (a SessionBus). Without it, a program that stores a secret would have the bus start a keyring
// that waits for a password prompt nobody answers.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quorlet::testing {

class UnlockedKeyring {
 public:
  // None when gnome-keyring-daemon is missing or does not take the service's name.
  static std::unique_ptr<UnlockedKeyring> start(const std::filesystem::path& scratch) {
    const auto daemon_program = find_program("gnome-keyring-daemon");
    if (!daemon_program) return nullptr;
    const auto password = scratch / "keyring-password";
    write_text(password, "keyring password");
    auto daemon =
        ChildProcess::start({*daemon_program, "--foreground", "--unlock", "--components=secrets"},
                            {.quiet = true, .stdin_file = password});
    if (!daemon) return nullptr;
    std::unique_ptr<UnlockedKeyring> keyring(new UnlockedKeyring(std::move(daemon)));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (run_program({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                        "string:org.freedesktop.secrets"})
               .output.find("boolean true") == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return keyring;
  }

 private:
  explicit UnlockedKeyring(std::unique_ptr<ChildProcess> daemon) : daemon_(std::move(daemon)) {}

  std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace quorlet::testing
