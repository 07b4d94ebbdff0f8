// Runs the real program under a private X server and session bus.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quorlet::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A top-level X window, with the process that made it.
struct TopLevel {
  Window id;
  std::string name;
  bool mapped;
  std::optional<long> pid;  // _NET_WM_PID
};

class XClient {
 public:
  explicit XClient(Display* display) : display_(display) {
    // Windows come and go while they are listed; a vanished one must not end the test
    // process (Xlib's default handler exits), which would leave the program running.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XClient() { XCloseDisplay(display_); }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  std::vector<TopLevel> top_levels() {
    Window root, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<TopLevel> result;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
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

class DesktopShell : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dbus_run_session_ = find_program("dbus-run-session");
    if (dbus_run_session_) x_server_ = XServer::start().release();
    // Programs in their own network namespace have their own abstract sockets, so an instance
    // already running on this machine cannot stand in the way.
    unshare_ = find_program("unshare");
    nsenter_ = find_program("nsenter");
    isolate_ = ::geteuid() == 0 && unshare_ && nsenter_ &&
               std::system("unshare --net true >/dev/null 2>&1") == 0;
  }

  static void TearDownTestSuite() {
    delete x_server_;
    x_server_ = nullptr;
  }

  void SetUp() override {
    if (!dbus_run_session_) GTEST_SKIP() << "dbus-run-session is not installed";
    if (x_server_ == nullptr) GTEST_SKIP() << "Xvfb is not installed or did not start";
    Display* display = XOpenDisplay(x_server_->display().c_str());
    ASSERT_NE(display, nullptr);
    x_ = std::make_unique<XClient>(display);
  }

  std::map<std::string, std::string> environment() const {
    const auto& home = home_.path();
    return {{"HOME", home.string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"QUORLET_LOG", "info"}};
  }

  std::string first_log() const { return read_text(home_.path() / "first.log"); }
  std::string second_log() const { return read_text(home_.path() / "second.log"); }

  // The first instance, with a session bus of its own.
  void start_first() {
    std::vector<std::string> argv;
    if (isolate_) argv = {*unshare_, "--net", "--"};
    argv.insert(argv.end(), {*dbus_run_session_, "--", QUORLET_EXECUTABLE});
    first_ = ChildProcess::start(argv, {.environment = environment(),
                                        .stderr_file = home_.path() / "first.log",
                                        .own_process_group = true});
    ASSERT_NE(first_, nullptr);
  }

  // Another start next to the first one, as when the user double-clicks again.
  std::unique_ptr<ChildProcess> start_second() {
    std::vector<std::string> argv;
    if (isolate_) {
      argv = {*nsenter_, "--net=/proc/" + std::to_string(first_->pid()) + "/ns/net", "--"};
    }
    argv.push_back(QUORLET_EXECUTABLE);
    return ChildProcess::start(
        argv, {.environment = environment(), .stderr_file = home_.path() / "second.log"});
  }

  bool first_running() { return !first_->wait_for(0ms).has_value(); }

  // Waits for the main window and for every window's page; skips when another instance on
  // this machine already holds the claim.
  void wait_until_running() {
    const bool shown = eventually(
        [&] {
          const auto main = x_->find("Quorlet");
          return (main && main->mapped) || !first_running();
        },
        60s);
    if (!first_running() && first_log().find("already running") != std::string::npos) {
      GTEST_SKIP() << "another Quorlet runs on this machine";
    }
    ASSERT_TRUE(shown) << first_log();
    ASSERT_TRUE(first_running()) << first_log();
    // The main window's page and, hidden, the overlay's, from the executable.
    ASSERT_TRUE(eventually(
        [&] {
          const auto log = first_log();
          if (log.find("tray set up") == std::string::npos) return false;
          for (const char* label : {"main", "overlay"}) {
            if (log.find("page of window " + std::string(label) + " loaded") == std::string::npos) {
              return false;
            }
          }
          return true;
        },
        30s))
        << first_log();
  }

  inline static XServer* x_server_ = nullptr;
  inline static std::optional<std::string> dbus_run_session_;
  inline static std::optional<std::string> unshare_;
  inline static std::optional<std::string> nsenter_;
  inline static bool isolate_ = false;
  TempDir home_;
  std::unique_ptr<XClient> x_;
  std::unique_ptr<ChildProcess> first_;
};

TEST_F(DesktopShell, RunsWithItsMainWindowAndTurnsAwayASecondStart) {
  start_first();
  wait_until_running();
  if (IsSkipped() || HasFatalFailure()) return;

  auto second = start_second();
  ASSERT_NE(second, nullptr);
  const long second_pid = second->pid();
  const auto status = second->wait_for(30s);
  ASSERT_TRUE(status.has_value()) << "the second start kept running";
  EXPECT_EQ(*status, 0);
  EXPECT_NE(second_log().find("another Quorlet instance is already running; exiting"),
            std::string::npos)
      << second_log();

  for (const auto& window : x_->top_levels()) {
    EXPECT_NE(window.pid, second_pid) << "the second start made the window " << window.name;
  }
  EXPECT_TRUE(first_running());
  EXPECT_TRUE(x_->find("Quorlet")->mapped);
}

TEST_F(DesktopShell, ClosingTheMainWindowHidesItAndKeepsRunning) {
  start_first();
  wait_until_running();
  if (IsSkipped() || HasFatalFailure()) return;

  x_->request_close(x_->find("Quorlet")->id);
  EXPECT_TRUE(eventually(
      [&] {
        const auto main = x_->find("Quorlet");
        return main && !main->mapped;
      },
      10s))
      << "the main window is still shown";
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(first_running()) << first_log();
}

struct BackendFileCase {
  const char* name;
  const char* content;
  std::vector<std::string> log_lines;  // "FILE" stands for the file's path
};

class BackendFile : public DesktopShell, public ::testing::WithParamInterface<BackendFileCase> {};

// backend.json is read at start; one that cannot be used is reported and the program still runs.
TEST_P(BackendFile, ChoosesTheBackendOrIsReported) {
  const auto file = home_.path() / "config" / "Quorlet" / "backend.json";
  std::filesystem::create_directories(file.parent_path());
  write_text(file, GetParam().content);
  start_first();
  wait_until_running();
  if (IsSkipped() || HasFatalFailure()) return;

  const auto log = first_log();
  for (auto line : GetParam().log_lines) {
    if (const auto at = line.find("FILE"); at != std::string::npos) {
      line.replace(at, 4, file.string());
    }
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("k3y-of-test"), std::string::npos) << "the key is in the log";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BackendFile,
    ::testing::Values(
        BackendFileCase{"Usable",
                        R"({"url": "https://api.example.org", "anonKey": "k3y-of-test"})",
                        {"backend https://api.example.org (FILE)"}},
        BackendFileCase{
            "Unusable",
            R"({"url": "api.example.org", "anonKey": "k3y-of-test"})",
            {"error quorlet_lib] FILE cannot be used (the url is not an http:// or https:// "
             "address); the build's backend ",
             "(built in)"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlet::testing
