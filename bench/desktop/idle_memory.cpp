// Idle memory of the desktop program: the proportional set size (PSS) of the program's process
// and of every process it started (WebKit's web and network processes), summed, a while after
// start. The user's path: the program starts with its main window, which the user closes once
// its page is there, and then nothing happens; every window is hidden. The figure to report is
// the one a minute after start (the default); a shorter wait serves quick comparisons.
//
// Two sums are printed. PSS is the kernel's: a page shared with other processes counts a
// share, so it drops whenever something else on the machine (another WebKit program, another
// developer's tests) maps the same libraries. Desktop PSS shares pages only among the
// processes of the private desktop (Xvfb, PulseAudio, the session bus, the program): the
// program alone on a desktop, which stays the same from run to run; compare changes with it.
//
// Usage: quorlet-idle-memory-bench [--after SECONDS] [QUORLET]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "desktop/desktop_program.h"

namespace {

using namespace quorlet;
using namespace std::chrono_literals;

int usage() {
  std::fputs("usage: quorlet-idle-memory-bench [--after SECONDS] [QUORLET]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string executable = QUORLET_EXECUTABLE;
  long after_seconds = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--after" && i + 1 < argc) {
      after_seconds = std::strtol(argv[++i], nullptr, 10);
      if (after_seconds <= 0) return usage();
    } else if (!arg.starts_with("-")) {
      executable = arg;
    } else {
      return usage();
    }
  }

  auto started = bench::DesktopProgram::start(executable);
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().text.c_str());
    return 1;
  }
  auto& desk = **started;
  for (const char* line :
       {"tray set up", "page of window main loaded", "page of window overlay loaded"}) {
    if (!desk.wait_for_log(line, 60s)) {
      std::fprintf(stderr, "the program did not log \"%s\":\n%s", line, desk.log().c_str());
      return 1;
    }
  }
  if (!desk.close_window(bench::k_main_title, 10s)) {
    std::fputs("the main window could not be closed\n", stderr);
    return 1;
  }
  const auto measure_at = desk.started() + std::chrono::seconds(after_seconds);
  if (bench::Clock::now() > measure_at) {
    std::fputs("the program took longer than the wait to come up\n", stderr);
    return 1;
  }
  std::this_thread::sleep_until(measure_at);

  const auto processes = desk.memory();
  if (processes.empty()) {
    std::fprintf(stderr, "the program no longer runs:\n%s", desk.log().c_str());
    return 1;
  }
  std::string pages;
  for (const auto& label : desk.loaded_pages())
    pages += " " + label;
  std::printf("pages loaded:%s\n", pages.c_str());
  std::printf("idle memory %ld s after start, every window hidden (PSS, kB):\n", after_seconds);
  std::printf("  %-24s %10s %10s\n", "process", "PSS", "desktop PSS");
  long total = 0;
  long desktop_total = 0;
  bool desktop_known = true;
  for (const auto& process : processes) {
    std::printf("  %-24s %10ld %10s\n", process.name.c_str(), process.pss_kb,
                process.desktop_pss_kb ? std::to_string(*process.desktop_pss_kb).c_str() : "?");
    total += process.pss_kb;
    desktop_known = desktop_known && process.desktop_pss_kb.has_value();
    if (process.desktop_pss_kb) desktop_total += *process.desktop_pss_kb;
  }
  std::printf("  %-24s %10ld %10s\n", "total", total,
              desktop_known ? std::to_string(desktop_total).c_str() : "?");
  std::printf("total PSS %.1f MiB", total / 1024.0);
  if (desktop_known) std::printf(", desktop PSS %.1f MiB", desktop_total / 1024.0);
  std::printf("\n");
  return 0;
}
