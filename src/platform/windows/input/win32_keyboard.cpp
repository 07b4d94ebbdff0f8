/*
 * Turns one key change into a single SendInput event; the return value is the number of events
 * inserted, so 0 means failure.
 */
#include "platform/windows/input/win32_keyboard.h"

#include <windows.h>

namespace quorlet::platform {

unsigned Win32Keyboard::send_key(VirtualKey key, bool pressed) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = static_cast<WORD>(key);
  input.ki.dwFlags = pressed ? 0 : KEYEVENTF_KEYUP;
  return ::SendInput(1, &input, sizeof input);
}

}  // namespace quorlet::platform
