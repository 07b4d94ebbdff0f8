#include "platform/windows/win32_package_installer.h"

#include <windows.h>

#include <string>
#include <system_error>

#include "core/log.h"

namespace quorlet::platform {

namespace {

constexpr std::string_view k_failed = "Update install failed: ";

std::string system_text(DWORD code) {
  std::string text = std::system_category().message(static_cast<int>(code));
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

Result<void> Win32PackageInstaller::install(const std::filesystem::path& package) {
  // CreateProcess would run a batch file through the command interpreter: only programs.
  const auto extension = package.extension().wstring();
  if (::CompareStringOrdinal(extension.c_str(), -1, L".exe", -1, TRUE) != CSTR_EQUAL) {
    return Error{std::string(k_failed) + "the package is not a Windows installer."};
  }
  std::wstring command_line = L"\"" + package.wstring() + L"\" /S";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(package.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    const DWORD code = ::GetLastError();
    log::warn(log::k_lib, "the installer {} did not start: {}", package.string(),
              system_text(code));
    return Error{std::string(k_failed) + system_text(code) + "."};
  }
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hProcess);
  if (status == 0) return success();
  // NSIS ends with 2 when its script gave up (a file it could not write, a failed step).
  if (status == 2) return Error{std::string(k_failed) + "the installer stopped with an error."};
  return Error{std::string(k_failed) + "the installer ended with status " + std::to_string(status) +
               "."};
}

}  // namespace quorlet::platform
