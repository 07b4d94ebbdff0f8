#pragma once

// A private session bus (dbus-daemon), set as DBUS_SESSION_BUS_ADDRESS while it lives, as
// dbus-run-session gives a program: GTK's accessibility bus and WebKit's processes use it
// instead of starting daemons that outlive the test. The services it starts end with it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace quorlet::testing {

class SessionBus {
 public:
  // None when dbus-daemon is missing or does not come up. A configuration file of the test's
  // own replaces the session bus's (one that lists no services, so none is started on demand).
  static std::unique_ptr<SessionBus> start(
      const std::optional<std::filesystem::path>& config = std::nullopt) {
    const auto daemon = find_program("dbus-daemon");
    if (!daemon) return nullptr;
    constexpr int k_report_fd = 3;
    auto process =
        ChildProcess::start({*daemon, config ? "--config-file=" + config->string() : "--session",
                             "--nofork", "--print-address=" + std::to_string(k_report_fd)},
                            {.quiet = true, .report_fd = k_report_fd, .own_process_group = true});
    if (!process) return nullptr;
    const auto address = process->read_report_line(std::chrono::seconds(10));
    if (!address || address->empty()) return nullptr;
    return std::unique_ptr<SessionBus>(new SessionBus(std::move(process), *address));
  }

 private:
  SessionBus(std::unique_ptr<ChildProcess> process, const std::string& address)
      : process_(std::move(process)), address_env_("DBUS_SESSION_BUS_ADDRESS", address) {}

  std::unique_ptr<ChildProcess> process_;
  ScopedEnv address_env_;
};

}  // namespace quorlet::testing
