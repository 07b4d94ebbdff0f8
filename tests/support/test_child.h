#pragma once

// The test program started again as a second process, in a role a test declares: a writer to
// race or to kill halfway through its work. Windows has no fork, so on every system the child
// is a fresh start of the same program that runs its role instead of the tests. Parent and
// child talk in lines over the child's standard input and output.
//
//   const testing::ChildRole writer("writer", [] { ...; return 0; });  // at namespace scope
//   auto child = testing::TestChild::start("writer");

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
extern char** environ;
#endif

namespace quorlet::testing {

namespace child_detail {

// Names the role a child process was started for.
constexpr const char* k_role_variable = "QUORLET_TEST_CHILD_ROLE";
// Marks the child's own lines: the test program may write others first (gtest_main's banner).
constexpr std::string_view k_line_prefix = "child: ";

inline std::map<std::string, int (*)()>& roles() {
  static std::map<std::string, int (*)()> table;
  return table;
}

// Runs the role when the program starts, before the tests would run and before GoogleTest has
// written anything to standard output, which belongs to the parent's conversation.
class RoleRunner final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    const char* role = std::getenv(k_role_variable);
    if (!role) return;
#ifdef _WIN32
    // Lines go through unchanged, as on POSIX systems.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
    const auto found = roles().find(role);
    const int code = found == roles().end() ? 2 : found->second();
    std::cout.flush();
    std::exit(code);
  }
};

}  // namespace child_detail

// What a child started for `name` does instead of running the tests; `run` returns its exit
// code.
class ChildRole {
 public:
  ChildRole(const char* name, int (*run)()) {
    if (child_detail::roles().empty()) {
      ::testing::UnitTest::GetInstance()->listeners().Append(new child_detail::RoleRunner);
    }
    child_detail::roles()[name] = run;
  }
};

// In a child: the parent's next line, none once the parent has closed the input.
inline std::optional<std::string> read_parent_line() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return line;
}

inline void write_parent_line(std::string_view line) {
  std::cout << child_detail::k_line_prefix << line << '\n' << std::flush;
}

// Paths travel as UTF-8, whatever the system's code page.
inline std::string utf8_path(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The child as the parent sees it. Destroying it kills the child if it still runs.
class TestChild {
 public:
  static std::unique_ptr<TestChild> start(const std::string& role) {
    std::unique_ptr<TestChild> child(new TestChild);
#ifdef _WIN32
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE child_in = nullptr;
    HANDLE child_out = nullptr;
    if (!::CreatePipe(&child_in, &child->to_child_, &inherit, 0)) return nullptr;
    if (!::CreatePipe(&child->from_child_, &child_out, &inherit, 0)) {
      ::CloseHandle(child_in);
      return nullptr;
    }
    // Only the child's ends are inherited.
    ::SetHandleInformation(child->to_child_, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(child->from_child_, HANDLE_FLAG_INHERIT, 0);

    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
      if (length < program.size()) {
        program.resize(length);
        break;
      }
      program.resize(program.size() * 2);
    }
    std::wstring command_line = L"\"" + program + L"\"";
    // The parent's environment and the role.
    std::wstring environment;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
      for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
        environment.append(entry).push_back(L'\0');
      }
      ::FreeEnvironmentStringsW(block);
    }
    const std::string variable = std::string(child_detail::k_role_variable) + "=" + role;
    environment.append(variable.begin(), variable.end());
    environment.push_back(L'\0');
    environment.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                                          TRUE, CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                          nullptr, &startup, &process) != 0;
    ::CloseHandle(child_in);
    ::CloseHandle(child_out);
    if (!started) return nullptr;
    ::CloseHandle(process.hThread);
    child->process_ = process.hProcess;
#else
    // A child that ended early makes writing to it fail instead of ending the test program.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return nullptr;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return nullptr;
    }
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
      if (!std::string_view(*e).starts_with(std::string(child_detail::k_role_variable) + "=")) {
        entries.emplace_back(*e);
      }
    }
    entries.push_back(std::string(child_detail::k_role_variable) + "=" + role);
    std::vector<char*> envp;
    for (auto& entry : entries)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int spawned =
        ::posix_spawn(&child->pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    child->to_child_ = in[1];
    child->from_child_ = out[0];
    if (spawned != 0) {
      child->pid_ = -1;
      return nullptr;
    }
#endif
    return child;
  }

  TestChild(const TestChild&) = delete;
  TestChild& operator=(const TestChild&) = delete;
  ~TestChild() {
    kill();
#ifdef _WIN32
    if (to_child_) ::CloseHandle(to_child_);
    if (from_child_) ::CloseHandle(from_child_);
#else
    if (to_child_ >= 0) ::close(to_child_);
    if (from_child_ >= 0) ::close(from_child_);
#endif
  }

  bool write_line(std::string_view line) {
    const std::string text = std::string(line) + "\n";
#ifdef _WIN32
    DWORD written = 0;
    return ::WriteFile(to_child_, text.data(), static_cast<DWORD>(text.size()), &written,
                       nullptr) &&
           written == text.size();
#else
    return ::write(to_child_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
#endif
  }

  // The child's next line; none once it has closed its output (or ended).
  std::optional<std::string> read_line() {
    for (;;) {
      const auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        if (line.starts_with(child_detail::k_line_prefix)) {
          return line.substr(child_detail::k_line_prefix.size());
        }
        continue;
      }
      char chunk[4096];
#ifdef _WIN32
      DWORD n = 0;
      if (!::ReadFile(from_child_, chunk, sizeof chunk, &n, nullptr) || n == 0) {
        return std::nullopt;
      }
#else
      const auto n = ::read(from_child_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
#endif
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Ends the child at once, wherever it is, as a crash or a power cut would.
  void kill() {
#ifdef _WIN32
    if (!process_) return;
    ::TerminateProcess(process_, 1);
#else
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
#endif
    (void)wait();
  }

  // Waits for the child to end; its exit code, -1 when a signal ended it.
  int wait() {
#ifdef _WIN32
    if (!process_) return -1;
    ::WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    const bool known = ::GetExitCodeProcess(process_, &code) != 0;
    ::CloseHandle(process_);
    process_ = nullptr;
    return known ? static_cast<int>(code) : -1;
#else
    if (pid_ <= 0) return -1;
    int status = 0;
    const bool reaped = ::waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  }

 private:
  TestChild() = default;

#ifdef _WIN32
  HANDLE process_ = nullptr;
  HANDLE to_child_ = nullptr;
  HANDLE from_child_ = nullptr;
#else
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
#endif
  std::string buffer_;
};

}  // namespace quorlet::testing
