// quorlet.exe started as a person starts it, under Wine, which has no WebView2 Runtime: it must
// say so in a message box and in its log, and end with a failure code; with a runtime
// registered, its loader missing or refusing must end it the same way.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/win32/webview2_runtime.h"
#include "app/win32/win32_text.h"

namespace quorlet::app {
namespace {

// The build's Unix paths as Wine sees them: its drive Z: is the root of the file system.
std::filesystem::path from_build(const char* unix_path) {
  std::wstring path = L"Z:" + wide(unix_path);
  for (auto& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A shown dialog box (the message box's window class) of the process, looked for until the
// time limit.
HWND find_box(DWORD process, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    struct Search {
      DWORD process;
      HWND found;
    } search{process, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          DWORD owner = 0;
          ::GetWindowThreadProcessId(window, &owner);
          wchar_t name[16] = {};
          ::GetClassNameW(window, name, 16);
          if (owner == s->process && std::wstring(name) == L"#32770" && ::IsWindowVisible(window)) {
            s->found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr || std::chrono::steady_clock::now() >= end) return search.found;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

class Program {
 public:
  // Starts the copy of quorlet.exe in `folder` with standard error going to a file there.
  explicit Program(const std::filesystem::path& folder) : log_(folder / L"stderr.txt") {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE log = ::CreateFileW(log_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = log;
    startup.hStdError = log;
    std::wstring command = L"\"" + (folder / L"quorlet.exe").native() + L"\"";
    started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                folder.c_str(), &startup, &process_);
    ::CloseHandle(log);
  }
  ~Program() {
    if (!started_) return;
    if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(process_.hProcess, 99);
    }
    ::CloseHandle(process_.hProcess);
    ::CloseHandle(process_.hThread);
  }

  bool started() const { return started_; }
  DWORD id() const { return process_.dwProcessId; }

  // The text of the message box it shows, which is then closed with its button; empty when
  // none came.
  std::string confirm_message_box() {
    HWND box = find_box(process_.dwProcessId, std::chrono::seconds(60));
    if (box == nullptr) return {};
    wchar_t text[1024] = {};
    // A message box's text is its static control 0xFFFF.
    ::GetDlgItemTextW(box, 0xFFFF, text, static_cast<int>(std::size(text)));
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, IDOK)));
    return narrow(text);
  }

  // The exit code, or nothing when it runs on past the limit.
  std::optional<DWORD> wait(std::chrono::seconds limit) {
    if (::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count() * 1000)) !=
        WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  std::string log() const { return read_file(log_); }

 private:
  std::filesystem::path log_;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

class QuorletProgram : public testing::Test {
 protected:
  QuorletProgram() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    folder_ = std::filesystem::path(temp) /
              (L"quorlet-program-" + std::to_wstring(::GetCurrentProcessId()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::filesystem::copy_file(from_build(QUORLET_EXECUTABLE), folder_ / L"quorlet.exe");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, k_webview2_client_key);
  }
  ~QuorletProgram() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, k_webview2_client_key);
    ::SetEnvironmentVariableW(L"QUORLET_LOADER_RECORD", nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Registers a runtime for the user, as its installer would.
  void register_runtime(const std::wstring& version, const std::filesystem::path& location) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, k_webview2_client_key, 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& [name, value] :
         {std::pair<const wchar_t*, std::wstring>{L"pv", version}, {L"location", location}}) {
      ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    ::RegCloseKey(key);
  }

  std::filesystem::path folder_;
};

TEST_F(QuorletProgram, SaysTheWebView2RuntimeIsMissingAndStops) {
  Program program(folder_);
  ASSERT_TRUE(program.started());
  const std::string message = program.confirm_message_box();
  EXPECT_NE(message.find("Quorlet needs the Microsoft Edge WebView2 Runtime, which is not "
                         "installed on this computer."),
            std::string::npos)
      << message;
  EXPECT_EQ(program.wait(std::chrono::seconds(60)), std::optional<DWORD>(1));
  EXPECT_NE(program.log().find("error while running Quorlet: Quorlet needs the Microsoft Edge "
                               "WebView2 Runtime"),
            std::string::npos)
      << program.log();
}

TEST_F(QuorletProgram, AnotherStartWhileOneRunsEndsAtOnceShowingNothing) {
  Program first(folder_);
  ASSERT_TRUE(first.started());
  // The first one holds the instance from before it shows its message.
  ASSERT_NE(find_box(first.id(), std::chrono::seconds(60)), nullptr);
  const auto second_folder = folder_ / L"second";
  std::filesystem::create_directories(second_folder);
  std::filesystem::copy_file(folder_ / L"quorlet.exe", second_folder / L"quorlet.exe");
  Program second(second_folder);
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait(std::chrono::seconds(60)), std::optional<DWORD>(0));
  EXPECT_EQ(find_box(second.id(), std::chrono::seconds(0)), nullptr);
  EXPECT_EQ(second.log().find("error"), std::string::npos) << second.log();

  EXPECT_FALSE(first.confirm_message_box().empty());
  EXPECT_EQ(first.wait(std::chrono::seconds(60)), std::optional<DWORD>(1));
}

TEST_F(QuorletProgram, SaysItsLoaderIsMissingWhenARuntimeIsRegistered) {
  register_runtime(L"121.0.2277.83", folder_ / L"runtime");
  Program program(folder_);
  ASSERT_TRUE(program.started());
  const std::string message = program.confirm_message_box();
  EXPECT_NE(message.find("Quorlet cannot start its windows: cannot load "), std::string::npos)
      << message;
  EXPECT_NE(message.find("WebView2Loader.dll (error "), std::string::npos) << message;
  EXPECT_EQ(program.wait(std::chrono::seconds(60)), std::optional<DWORD>(1));
}

TEST_F(QuorletProgram, HandsTheRuntimeItsFolderProfileAndSchemeAndStopsWhenItRefuses) {
  register_runtime(L"121.0.2277.83", folder_ / L"runtime");
  std::filesystem::copy_file(from_build(QUORLET_LOADER_STAND_IN), folder_ / L"WebView2Loader.dll");
  const auto record = folder_ / L"loader-record.txt";
  ::SetEnvironmentVariableW(L"QUORLET_LOADER_RECORD", record.c_str());
  Program program(folder_);
  ASSERT_TRUE(program.started());
  const std::string message = program.confirm_message_box();
  EXPECT_NE(message.find("Quorlet cannot start its windows: the WebView2 Runtime did not start "
                         "(0x80070002)"),
            std::string::npos)
      << message;
  EXPECT_EQ(program.wait(std::chrono::seconds(60)), std::optional<DWORD>(1));

  const std::string asked = read_file(record);
  EXPECT_NE(
      asked.find("browser " + narrow((folder_ / L"runtime" / L"121.0.2277.83").native()) + "\n"),
      std::string::npos)
      << asked;
  EXPECT_NE(asked.find("\\app.quorlet.windows\\WebView2\n"), std::string::npos) << asked;
  EXPECT_NE(asked.find("schemes quorlet secure authority;\n"), std::string::npos) << asked;
}

}  // namespace
}  // namespace quorlet::app
