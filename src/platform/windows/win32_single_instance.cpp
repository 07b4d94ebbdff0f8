/*
 * Lets one process at a time claim a name through a mutex: whether the name already exists
 * decides, and nobody ever waits on it.
 */
#include "platform/windows/win32_single_instance.h"

#include <windows.h>

namespace quorlet::platform {

Win32SingleInstance::Win32SingleInstance(std::wstring name) : name_(std::move(name)) {}

Win32SingleInstance::~Win32SingleInstance() {
  if (mutex_) ::CloseHandle(mutex_);
}

bool Win32SingleInstance::acquire() {
  if (mutex_) return true;
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, name_.c_str());
  if (!mutex || mutex == INVALID_HANDLE_VALUE) return false;
  // CreateMutexW also succeeds for an existing name, and only the last error tells the difference,
  // so no other system call may come between.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return false;
  }
  mutex_ = mutex;
  return true;
}

Result<void> Win32SingleInstance::hand_over(DesktopAction) {
  return Error{"handing an action to the running Quorlet is not available on Windows"};
}

}  // namespace quorlet::platform
