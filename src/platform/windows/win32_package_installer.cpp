#include "platform/windows/win32_package_installer.h"

#include <windows.h>

#include <string>
#include <system_error>

#include "core/crypto.h"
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

// Reads the whole file through `file` and compares its size and SHA-256.
bool is_the_signed_package(HANDLE file, const SignedPackage& package) {
  crypto::Sha256Stream hash;
  std::uint64_t size = 0;
  std::string buffer(1 << 16, '\0');
  while (size <= package.size) {
    DWORD read = 0;
    if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      return false;
    }
    if (read == 0) break;
    hash.add(std::string_view(buffer.data(), read));
    size += read;
  }
  const auto digest = hash.finish();
  return size == package.size &&
         crypto::hex_encode(std::string_view(reinterpret_cast<const char*>(digest.data()),
                                             digest.size())) == package.sha256;
}

}  // namespace

Result<void> Win32PackageInstaller::install(const SignedPackage& signed_package) {
  const auto& package = signed_package.file;
  // CreateProcess would run a batch file through the command interpreter: only programs.
  const auto extension = package.extension().wstring();
  if (::CompareStringOrdinal(extension.c_str(), -1, L".exe", -1, TRUE) != CSTR_EQUAL) {
    return Error{std::string(k_failed) + "the package is not a Windows installer."};
  }
  // Held until the installer has ended: others may read the file (the installer itself does),
  // but not write, rename or delete it.
  const HANDLE held = ::CreateFileW(package.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    return Error{std::string(k_failed) + system_text(code) + "."};
  }
  struct Closed {
    HANDLE handle;
    ~Closed() { ::CloseHandle(handle); }
  } closed{held};
  if (!is_the_signed_package(held, signed_package)) {
    log::error(log::k_lib, "the package {} changed after it was checked", package.string());
    return Error{std::string(k_failed) + "the package changed after it was checked."};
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
