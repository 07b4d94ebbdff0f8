#include <windows.h>

#include <mutex>

#include "stop_on_interrupt.h"

namespace quorlet::cli {

namespace {

// The console calls its handlers on a thread it starts for each event.
std::mutex g_stop_mutex;
std::function<void()> g_stop;

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  std::lock_guard lock(g_stop_mutex);
  if (g_stop) g_stop();
  return TRUE;
}

}  // namespace

struct StopOnInterrupt::Waiter {};

StopOnInterrupt::StopOnInterrupt(std::function<void()> stop) {
  {
    std::lock_guard lock(g_stop_mutex);
    g_stop = std::move(stop);
  }
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopOnInterrupt::~StopOnInterrupt() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  std::lock_guard lock(g_stop_mutex);
  g_stop = nullptr;
}

}  // namespace quorlet::cli
