/*
 * Makes Windows start the program at sign-in, or stops it doing so, through one value in the
 * current user's Run key. Each call opens the key, creating it if absent, and then deletes the
 * value or writes a quoted path. Failures that are reported go to the log with the system's text,
 * while the caller gets a short fixed message.
 */
#include "platform/windows/win32_autostart.h"

#include <windows.h>

#include <system_error>

#include "core/log.h"
#include "platform/windows/win32_executable.h"

namespace quorlet::platform {

namespace {

// Owns an open key and closes it unconditionally, so it must be built only after the open has
// succeeded.
class RegistryKey {
 public:
  explicit RegistryKey(HKEY key) : key_(key) {}
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() { ::RegCloseKey(key_); }
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

std::string system_text(LSTATUS status) {
  return std::system_category().message(static_cast<int>(status));
}

}  // namespace

Result<void> Win32Autostart::apply_launch_at_login(bool enabled) {
  HKEY opened = nullptr;
  const LSTATUS created =
      ::RegCreateKeyExW(HKEY_CURRENT_USER, k_run_key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &opened, nullptr);
  if (created != ERROR_SUCCESS) {
    log::warn(log::k_lib, "open Windows startup registry key: {}", system_text(created));
    return Error{"open Windows startup registry key"};
  }
  const RegistryKey key(opened);
  if (!enabled) {
    // No value to delete is fine.
    ::RegDeleteValueW(key.get(), k_value_name);
    return success();
  }
  // Empty means no program was named: the running executable is then looked up at each call.
  std::filesystem::path program = program_;
  if (program.empty()) {
    auto running = running_executable();
    if (!running) {
      log::warn(log::k_lib, "resolve Quorlet executable path: {}", running.error().text);
      return Error{"resolve Quorlet executable path"};
    }
    program = std::move(*running);
  }
  // Quoted, so that a path with spaces starts this program and not a prefix of its path.
  const std::wstring data = L"\"" + program.wstring() + L"\"";
  // REG_SZ data is measured in bytes and includes the terminator: 10 characters take (10 + 1) * 2
  // = 22 bytes.
  const LSTATUS set = ::RegSetValueExW(key.get(), k_value_name, 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(data.c_str()),
                                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  if (set != ERROR_SUCCESS) {
    log::warn(log::k_lib, "enable launch at login: {}", system_text(set));
    return Error{"enable launch at login"};
  }
  return success();
}

}  // namespace quorlet::platform
