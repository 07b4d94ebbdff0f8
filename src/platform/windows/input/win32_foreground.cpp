#include "platform/windows/input/win32_foreground.h"

#include <windows.h>

#include <cstdint>

namespace quorlet::platform {

std::optional<WindowId> Win32Foreground::foreground_window() {
  HWND window = ::GetForegroundWindow();
  if (!window) return std::nullopt;
  return static_cast<WindowId>(reinterpret_cast<std::intptr_t>(window));
}

void Win32Foreground::set_foreground_window(WindowId window) {
  ::SetForegroundWindow(reinterpret_cast<HWND>(static_cast<std::intptr_t>(window)));
}

}  // namespace quorlet::platform
