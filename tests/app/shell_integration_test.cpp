// Runs the real program under a private X server and session bus.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// A child process with its standard error in a file.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const fs::path& stderr_file) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text(*entry);
      const auto eq = text.find('=');
      if (eq != std::string::npos) merged[text.substr(0, eq)] = text.substr(eq + 1);
    }
    merged.erase("DBUS_SESSION_BUS_ADDRESS");
    for (const auto& [name, value] : env)
      merged[name] = value;
    std::vector<std::string> env_text;
    for (const auto& [name, value] : merged)
      env_text.push_back(name + "=" + value);

    std::vector<char*> args;
    for (const auto& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env_text)
      envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that ending it ends what it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }

  ~Process() { stop(); }

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }

  // The exit status once the process has ended within the deadline.
  std::optional<int> wait_for_exit(Clock::duration deadline) {
    const auto until = Clock::now() + deadline;
    while (pid_ > 0) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (Clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
    return exit_status_;
  }

  bool running() {
    if (pid_ <= 0) return false;
    return !wait_for_exit(0ms).has_value();
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    if (!wait_for_exit(10s)) {
      ::kill(-pid_, SIGKILL);
      wait_for_exit(10s);
    }
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Top-level X windows by name, with whether each is mapped.
struct TopLevel {
  Window id;
  std::string name;
  bool mapped;
  std::optional<long> pid;  // _NET_WM_PID of the client that made it
};

class XServer {
 public:
  explicit XServer(Display* display) : display_(display) {}
  ~XServer() { XCloseDisplay(display_); }

  std::vector<TopLevel> top_levels() {
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<TopLevel> result;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children,
                    &count)) {
      return result;
    }
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
      char* name = nullptr;
      std::string text;
      if (XFetchName(display_, children[i], &name) && name != nullptr) {
        text = name;
        XFree(name);
      }
      result.push_back(
          {children[i], text, attributes.map_state == IsViewable, pid_of(children[i])});
    }
    if (children != nullptr) XFree(children);
    return result;
  }

  std::optional<long> pid_of(Window window) {
    Atom type;
    int format;
    unsigned long items, remaining;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), 0, 1,
                           False, XA_CARDINAL, &type, &format, &items, &remaining,
                           &data) == Success &&
        data != nullptr && items == 1 && format == 32) {
      pid = *reinterpret_cast<long*>(data);
    }
    if (data != nullptr) XFree(data);
    return pid;
  }

  std::optional<TopLevel> find(const std::string& name) {
    for (const auto& window : top_levels()) {
      if (window.name == name) return window;
    }
    return std::nullopt;
  }

  // What a window manager sends when the user clicks a window's close button.
  void request_close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

 private:
  Display* display_;
};

template <class Condition>
bool eventually(Condition condition, Clock::duration deadline) {
  const auto until = Clock::now() + deadline;
  while (Clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return condition();
}

class DesktopShell : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"Xvfb", "dbus-run-session"}) {
      if (!on_path(tool)) {
        skip_reason_ = std::string(tool) + " is not installed";
        return;
      }
    }
    // Xvfb picks a free display and writes its number to this pipe.
    int display_pipe[2];
    if (::pipe(display_pipe) != 0) {
      skip_reason_ = "no pipe";
      return;
    }
    scratch_ = fs::temp_directory_path() / ("quorlet-shell-" + std::to_string(::getpid()));
    fs::create_directories(scratch_);
    xvfb_ = new Process({"Xvfb", "-displayfd", std::to_string(display_pipe[1]), "-screen", "0",
                         "1920x1080x24", "-nolisten", "tcp"},
                        {}, scratch_ / "xvfb.log");
    ::close(display_pipe[1]);
    std::string number;
    char c;
    while (::read(display_pipe[0], &c, 1) == 1 && c != '\n')
      number.push_back(c);
    ::close(display_pipe[0]);
    if (number.empty()) {
      skip_reason_ = "Xvfb did not start";
      return;
    }
    display_ = ":" + number;
    // Programs in their own network namespace have their own abstract sockets, so an
    // instance already running on this machine cannot stand in the way.
    isolate_ = ::geteuid() == 0 && on_path("unshare") && on_path("nsenter") &&
               std::system("unshare --net true >/dev/null 2>&1") == 0;
  }

  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    home_ = scratch_ / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(home_);
    display_connection_ = XOpenDisplay(display_.c_str());
    ASSERT_NE(display_connection_, nullptr);
    x_ = std::make_unique<XServer>(display_connection_);
  }

  std::map<std::string, std::string> environment() const {
    return {{"DISPLAY", display_},
            {"HOME", home_.string()},
            {"XDG_DATA_HOME", (home_ / "data").string()},
            {"XDG_CONFIG_HOME", (home_ / "config").string()},
            {"XDG_CACHE_HOME", (home_ / "cache").string()},
            {"QUORLET_LOG", "info"}};
  }

  // The first instance, with a session bus of its own.
  std::unique_ptr<Process> start_first() {
    std::vector<std::string> argv;
    if (isolate_) argv = {"unshare", "--net", "--"};
    argv.insert(argv.end(), {"dbus-run-session", "--", QUORLET_EXECUTABLE});
    return std::make_unique<Process>(argv, environment(), home_ / "first.log");
  }

  // Another start next to the first one, as the user would double-click again.
  std::unique_ptr<Process> start_second(const Process& first) {
    std::vector<std::string> argv;
    if (isolate_)
      argv = {"nsenter", "--net=/proc/" + std::to_string(first.pid()) + "/ns/net", "--"};
    argv.push_back(QUORLET_EXECUTABLE);
    return std::make_unique<Process>(argv, environment(), home_ / "second.log");
  }

  // Waits for the first instance's main window; skips when another instance owns the claim.
  void wait_until_running(Process& first) {
    ASSERT_TRUE(first.started());
    const bool shown = eventually(
        [&] {
          const auto main = x_->find("Quorlet");
          return (main && main->mapped) || !first.running();
        },
        60s);
    if (!first.running() &&
        read_file(home_ / "first.log").find("already running") != std::string::npos) {
      GTEST_SKIP() << "another Quorlet runs on this display's machine";
    }
    ASSERT_TRUE(shown) << read_file(home_ / "first.log");
    ASSERT_TRUE(first.running()) << read_file(home_ / "first.log");
    // Hidden or not, every window has its page from the executable.
    ASSERT_TRUE(eventually(
        [&] {
          const auto log = read_file(home_ / "first.log");
          if (log.find("tray set up") == std::string::npos) return false;
          for (const char* label : {"main", "overlay", "ask", "note_review"}) {
            if (log.find("page of window " + std::string(label) + " loaded") == std::string::npos) {
              return false;
            }
          }
          return true;
        },
        30s))
        << read_file(home_ / "first.log");
  }

  void TearDown() override { x_.reset(); }

  inline static Process* xvfb_ = nullptr;
  inline static std::string skip_reason_;
  inline static std::string display_;
  inline static fs::path scratch_;
  inline static bool isolate_ = false;
  fs::path home_;
  Display* display_connection_ = nullptr;
  std::unique_ptr<XServer> x_;
};

TEST_F(DesktopShell, RunsWithItsMainWindowAndTurnsAwayASecondStart) {
  auto first = start_first();
  wait_until_running(*first);
  if (IsSkipped()) return;

  auto second = start_second(*first);
  const long second_pid = second->pid();
  const auto status = second->wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the second start kept running";
  EXPECT_EQ(*status, 0);
  EXPECT_NE(
      read_file(home_ / "second.log").find("another Quorlet instance is already running; exiting"),
      std::string::npos)
      << read_file(home_ / "second.log");

  for (const auto& window : x_->top_levels()) {
    EXPECT_NE(window.pid, second_pid) << "the second start made the window " << window.name;
  }
  EXPECT_TRUE(first->running());
  EXPECT_TRUE(x_->find("Quorlet")->mapped);
}

TEST_F(DesktopShell, ClosingTheMainWindowHidesItAndKeepsRunning) {
  auto first = start_first();
  wait_until_running(*first);
  if (IsSkipped()) return;

  x_->request_close(x_->find("Quorlet")->id);
  EXPECT_TRUE(eventually(
      [&] {
        const auto main = x_->find("Quorlet");
        return main && !main->mapped;
      },
      10s))
      << "the main window is still shown";
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(first->running()) << read_file(home_ / "first.log");
}

}  // namespace
