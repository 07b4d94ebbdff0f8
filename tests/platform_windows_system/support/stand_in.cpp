/*
 * Lets the test program play other programs, and starts and observes those copies. A static
 * initializer looks at the environment: with the record or hold variable set, the process does
 * that job and never reaches main, otherwise the tests run as usual. The record file carries
 * command lines back to the test, and ChildProcess starts a copy with a variable set.
 */
#include "platform_windows_system/support/stand_in.h"

#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/unicode.h"
#include "platform/windows/win32_single_instance.h"

namespace quorlet::testing {

namespace {

std::wstring wide(const std::string& text) {
  const auto utf16 = unicode::to_utf16(text);
  return std::wstring(utf16.begin(), utf16.end());
}

// The cast relies on wchar_t being 16 bits wide, as it is on Windows.
std::string narrow(std::wstring_view text) {
  return unicode::from_utf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::optional<std::string> variable(const char* name) {
  const std::wstring wide_name = wide(name);
  const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  // The first call counts the terminating zero and the second does not, so the resize drops it:
  // for "2" they return 2 and 1.
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
  return narrow(value);
}

// Runs before main when the program was started as a stand-in.
[[maybe_unused]] const bool k_stand_in_done = [] {
  if (auto record = variable(k_record_variable)) {
    if (auto tampered = variable(k_tamper_variable)) {
      // Opened before the attempts, so the file exists, empty, even when none of them succeeds.
      std::ofstream file(std::filesystem::path(wide(*tampered)), std::ios::binary | std::ios::app);
      const auto self = this_program();
      // Opening for writing is the whole attempt; no byte of the program is changed. Sharing
      // everything keeps this call's own share mode from causing a refusal.
      const HANDLE writable = ::CreateFileW(self.c_str(), GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
      if (writable != INVALID_HANDLE_VALUE) {
        file << "overwritten\n";
        ::CloseHandle(writable);
      }
      const auto moved = self.wstring() + L".moved";
      // Moved back at once so that the delete below finds the file under its own name.
      if (::MoveFileW(self.c_str(), moved.c_str())) {
        file << "renamed\n";
        ::MoveFileW(moved.c_str(), self.c_str());
      }
      if (::DeleteFileW(self.c_str())) file << "deleted\n";
    }
    {
      // Appending keeps earlier starts. The block closes the stream before ExitProcess, which does
      // not run the destructors of locals, so buffered text would be lost.
      std::ofstream file(std::filesystem::path(wide(*record)), std::ios::binary | std::ios::app);
      file << narrow(::GetCommandLineW()) << "\n";
    }
    const auto status = variable(k_status_variable);
    ::ExitProcess(status ? static_cast<UINT>(std::stoul(*status)) : 0);
  }
  if (auto name = variable(k_hold_variable)) {
    static platform::Win32SingleInstance held(wide(*name));
    if (held.acquire()) {
      // Opens the event if the waiting test has already created it under this name. It is set only
      // after the claim succeeded, so the waiter knows the name is held.
      HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, wide(*name + ".ready").c_str());
      ::SetEvent(ready);
    }
    ::Sleep(INFINITE);
  }
  return false;
}();

}  // namespace

std::filesystem::path this_program() {
  // 32768 characters hold the longest path Windows allows, with its zero.
  wchar_t buffer[32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer, 32768);
  return std::filesystem::path(std::wstring(buffer, length));
}

std::vector<std::vector<std::wstring>> recorded_starts(const std::filesystem::path& record) {
  std::ifstream file(record, std::ios::binary);
  std::vector<std::vector<std::wstring>> starts;
  std::string line;
  // A record file that does not exist yields no lines and so no starts, which is how tests see
  // that nothing ran.
  while (std::getline(file, line)) {
    int count = 0;
    // The array and its strings are one block, hence the single LocalFree.
    LPWSTR* arguments = ::CommandLineToArgvW(wide(line).c_str(), &count);
    std::vector<std::wstring> start;
    for (int i = 0; arguments && i < count; ++i)
      start.emplace_back(arguments[i]);
    ::LocalFree(arguments);
    starts.push_back(std::move(start));
  }
  return starts;
}

std::vector<std::vector<std::wstring>> wait_for_starts(const std::filesystem::path& record,
                                                       std::size_t count) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto starts = recorded_starts(record);
  // After the time limit the starts found so far are returned, so callers must check the count.
  while (starts.size() < count && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    starts = recorded_starts(record);
  }
  return starts;
}

ChildProcess::ChildProcess(const char* name, const std::string& value) {
  // The child inherits a copy of this process's environment, so the variable is set just for the
  // call and removed afterwards; later children would otherwise inherit it too.
  const std::wstring wide_name = wide(name);
  ::SetEnvironmentVariableW(wide_name.c_str(), wide(value).c_str());
  const auto program = this_program();
  // CreateProcessW may write to its command line, so it needs a buffer of its own. The quotes keep
  // a path with spaces in one piece.
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                   nullptr, &startup, &process_);
  ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
}

ChildProcess::~ChildProcess() {
  kill();
}

// TerminateProcess only starts the end, so the wait is what lets a caller rely on the process
// being gone. Clearing process_ makes a second call, such as the destructor's, return at once.
void ChildProcess::kill() {
  if (!process_.hProcess) return;
  ::TerminateProcess(process_.hProcess, 1);
  ::WaitForSingleObject(process_.hProcess, INFINITE);
  ::CloseHandle(process_.hProcess);
  ::CloseHandle(process_.hThread);
  process_ = {};
}

}  // namespace quorlet::testing
