#include "platform/windows/win32_executable.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace quorlet::platform {

Result<std::filesystem::path> running_executable() {
  // A path that fills the buffer may have been cut short: the buffer grows until it fits
  // (long paths reach 32767 characters).
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return Error{std::system_category().message(static_cast<int>(::GetLastError()))};
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(std::move(buffer));
    }
    if (buffer.size() >= 32768) {
      return Error{std::system_category().message(ERROR_INSUFFICIENT_BUFFER)};
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace quorlet::platform
