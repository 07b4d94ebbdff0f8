#pragma once

// The desktop program as a user runs it, on a private desktop: Xvfb, a PulseAudio daemon with
// a virtual microphone, a session bus of its own (dbus-run-session), a private home and, when
// the bench runs as root, a network namespace of its own so that an instance already running
// on this machine cannot stand in the way. Everything stops when the object ends.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "support/child_process.h"
#include "support/pulse_server.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace quorlet::bench {

using Clock = std::chrono::steady_clock;

// The windows' titles.
inline constexpr const char* k_main_title = "Quorlet";
inline constexpr const char* k_overlay_title = "Quorlet Recording";

struct ProcessMemory {
  pid_t pid;
  std::string name;
  // Proportional set size as the kernel counts it (/proc/PID/smaps_rollup): a page shared with
  // N processes counts 1/N, whichever processes they are, so the figure drops when anything
  // else on the machine maps the same libraries.
  long pss_kb;
  // The same with only the private desktop's processes sharing (Xvfb, PulseAudio, the session
  // bus and its services, the program): what the program costs on a desktop that runs nothing
  // else. None when the page frames cannot be read (not root).
  std::optional<long> desktop_pss_kb;
};

class DesktopProgram {
 public:
  // The error names the part that did not come up.
  static Result<std::unique_ptr<DesktopProgram>> start(const std::string& executable);

  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;
  ~DesktopProgram();

  Clock::time_point started() const { return started_; }
  const std::string& display() const { return x_server_->display(); }

  // False when no line of the program's log contained the text within the timeout, or the
  // program ended.
  bool wait_for_log(std::string_view text, Clock::duration timeout);
  std::string log() const;
  // The labels of the windows whose page has loaded, in the order they loaded.
  std::vector<std::string> loaded_pages() const;

  // The program's process and every process it started (the WebKit processes), with their
  // memory now; empty when the program no longer runs.
  std::vector<ProcessMemory> memory() const;

  // Sends the request a window manager sends when the user clicks the window's close button,
  // then waits until the window is no longer shown. False when it still is after the timeout.
  bool close_window(const char* title, Clock::duration timeout);

 private:
  DesktopProgram() = default;
  std::optional<pid_t> program_pid() const;

  std::unique_ptr<testing::XServer> x_server_;
  std::unique_ptr<testing::PulseServer> pulse_;
  testing::TempDir home_;
  std::string executable_;
  std::unique_ptr<testing::ChildProcess> session_;
  Clock::time_point started_;
};

// The median of the values (the mean of the middle two for an even count); 0 for none.
double median(std::vector<double> values);

}  // namespace quorlet::bench
