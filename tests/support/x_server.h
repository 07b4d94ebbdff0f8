#pragma once

// A private X server (Xvfb) on a display number it picks itself, set as DISPLAY while it
// lives.

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace quorlet::testing {

class XServer {
 public:
  // None when Xvfb is missing or does not come up.
  static std::unique_ptr<XServer> start() {
    const auto xvfb = find_program("Xvfb");
    if (!xvfb) return nullptr;
    constexpr int k_report_fd = 3;
    auto process = ChildProcess::start({*xvfb, "-displayfd", std::to_string(k_report_fd), "-screen",
                                        "0", "1280x800x24", "-nolisten", "tcp"},
                                       {.quiet = true, .report_fd = k_report_fd});
    if (!process) return nullptr;
    const auto number = process->read_report_line(std::chrono::seconds(10));
    if (!number || number->empty()) return nullptr;
    return std::unique_ptr<XServer>(new XServer(std::move(process), ":" + *number));
  }

  const std::string& display() const { return display_; }

 private:
  XServer(std::unique_ptr<ChildProcess> process, std::string display)
      : process_(std::move(process)),
        display_(std::move(display)),
        display_env_("DISPLAY", display_) {}

  std::unique_ptr<ChildProcess> process_;
  std::string display_;
  ScopedEnv display_env_;
};

}  // namespace quorlet::testing
