// The real program in a real Wayland session: Weston drawing into a private Xvfb, with
// Xwayland, where the program runs as an X11 client. Its hotkeys are desktop shortcuts that run
// `quorlet --action`, so the test runs that twice around a spoken sentence; nothing can press
// Ctrl+V there, so the text must wait on the clipboard, read from the Wayland side with wl-paste.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>

#include "auth/sign_in.h"
#include "program/profile.h"
#include "program/support/desktop_hotkeys.h"
#include "support/backend_server.h"
#include "support/child_process.h"
#include "support/process.h"
#include "support/pulse_server.h"
#include "support/session_bus.h"
#include "support/speech.h"
#include "support/temp_dir.h"
#include "support/unlocked_keyring.h"
#include "support/x_server.h"

namespace quorlet::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

template <class Condition>
bool eventually(Condition condition, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return condition();
}

// Weston with its x11 backend in the test's Xvfb (its headless backend has no seat for the
// clipboard), and Xwayland for X11 clients.
class Weston {
 public:
  static std::unique_ptr<Weston> start(const std::filesystem::path& folder) {
    std::unique_ptr<Weston> weston(new Weston(folder));
    ::chmod(weston->runtime_.c_str(), 0700);
    weston->process_ = ChildProcess::start(
        {*find_program("weston"), "--backend=x11-backend.so", "--use-pixman", "--width=1280",
         "--height=800", "--xwayland", "--socket=" + weston->socket_, "--idle-time=0",
         "--no-config", "--log=" + weston->log_.string()},
        {.environment = {{"XDG_RUNTIME_DIR", weston->runtime_.string()}},
         .quiet = true,
         .own_process_group = true});
    if (!weston->process_) return nullptr;
    static const std::regex listening("xserver listening on display (:[0-9]+)");
    const bool up = eventually(
        [&] {
          std::smatch found;
          const auto log = read_text(weston->log_);
          if (!std::regex_search(log, found, listening)) return false;
          weston->xwayland_display_ = found[1];
          return std::filesystem::exists(weston->runtime_ / weston->socket_);
        },
        20s);
    return up ? std::move(weston) : nullptr;
  }

  // What a program of the session is started with.
  std::map<std::string, std::string> environment() const {
    return {{"WAYLAND_DISPLAY", socket_},
            {"XDG_RUNTIME_DIR", runtime_.string()},
            {"XDG_SESSION_TYPE", "wayland"},
            {"XDG_CURRENT_DESKTOP", "Weston"},
            {"DISPLAY", xwayland_display_}};
  }
  std::string log() const { return read_text(log_); }

 private:
  explicit Weston(const std::filesystem::path& folder)
      : runtime_(folder / "runtime"), log_(folder / "weston.log") {
    std::filesystem::create_directories(runtime_);
  }

  std::filesystem::path runtime_;
  std::filesystem::path log_;
  std::string socket_ = "quorlet-test-" + std::to_string(::getpid());
  std::string xwayland_display_;
  std::unique_ptr<ChildProcess> process_;
};

class WaylandSession : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program :
         {"Xvfb", "weston", "Xwayland", "wl-paste", "pulseaudio", "pactl", "paplay", "espeak-ng",
          "sox", "dbus-daemon", "dbus-send", "gnome-keyring-daemon", "xdotool"}) {
      if (!find_program(program)) GTEST_SKIP() << "needs " << program;
    }
  }

  std::string program_log() const { return read_text(dir_.path() / "quorlet.log"); }

  // `quorlet ARGS` as the desktop's shortcut runs it; its exit code.
  int run_quorlet(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {QUORLET_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    auto process = ChildProcess::start(argv, {.environment = session_, .quiet = true});
    if (!process) return -1;
    return process->wait_for(30s).value_or(-1);
  }

  TempDir dir_;
  std::map<std::string, std::string> session_;
};

TEST_F(WaylandSession, ShortcutsRunningQuorletActionDictateIntoTheClipboard) {
  const auto home = dir_.path() / "home";
  ScopedEnv home_env("HOME", home.string());
  ScopedEnv data_env("XDG_DATA_HOME", (home / "data").string());
  ScopedEnv config_env("XDG_CONFIG_HOME", (home / "config").string());
  ScopedEnv cache_env("XDG_CACHE_HOME", (home / "cache").string());

  const auto x_server = XServer::start();
  ASSERT_NE(x_server, nullptr);
  const auto weston = Weston::start(dir_.path());
  ASSERT_NE(weston, nullptr) << "Weston did not start";
  const auto pulse = PulseServer::start();
  ASSERT_NE(pulse, nullptr);
  const auto bus = SessionBus::start();
  ASSERT_NE(bus, nullptr);
  const auto keyring = UnlockedKeyring::start(dir_.path());
  ASSERT_NE(keyring, nullptr) << "no unlocked keyring on the session bus";
  ScriptedTranscriber transcriber;
  transcriber.will_hear("it costs twenty five dollars");
  BackendServer backend(nlohmann::json{
      {"transcription", {{"base_url", transcriber.base_url()}, {"model", "scripted"}}}}
                            .dump());
  ASSERT_TRUE(backend.running());

  // The program's own profile, pointed at the stand-in and signed in, as quorlet-cli would.
  std::filesystem::create_directories(home / "config" / "Quorlet");
  std::ofstream(home / "config" / "Quorlet" / "backend.json")
      << nlohmann::json{{"url", backend.base_url()}, {"anonKey", backend.anon_key()}}.dump();
  {
    program::UserProfile user;
    ASSERT_TRUE(auth::sign_in_with_password(user.backend(), user.profile().stores.tokens, k_email,
                                            k_password));
  }

  session_ = weston->environment();
  session_["QUORLET_LOG"] = "info";
  session_["NO_AT_BRIDGE"] = "1";
  auto desktop =
      ChildProcess::start({QUORLET_EXECUTABLE}, {.environment = session_,
                                                 .stderr_file = dir_.path() / "quorlet.log",
                                                 .own_process_group = true});
  ASSERT_NE(desktop, nullptr);
  ASSERT_TRUE(eventually(
      [&] {
        const auto log = program_log();
        return log.find("tray set up") != std::string::npos &&
               log.find("page of window overlay loaded") != std::string::npos;
      },
      60s))
      << program_log() << weston->log();
  EXPECT_THAT(
      program_log(),
      HasSubstr("Wayland session (Weston); hotkeys: the desktop's own bindings running "
                "quorlet --action (hold toggles); paste: left on the clipboard for Ctrl+V"));
  // GDK's X11 backend, whatever the session: the main window is an Xwayland window.
  {
    ScopedEnv display("DISPLAY", session_["DISPLAY"]);
    EXPECT_TRUE(eventually(
        [] {
          return run_program({"xdotool", "search", "--name", "^Quorlet$"}).exit_code == 0;
        },
        10s));
  }

  const auto speech = dir_.path() / "price.wav";
  ASSERT_TRUE(synthesize_speech("it costs twenty five dollars", speech).ok());
  ASSERT_EQ(run_quorlet({"--action", "transcribe"}), 0) << program_log();
  ASSERT_TRUE(eventually(
      [] {
        return !run_program({"pactl", "list", "short", "source-outputs"}).output.empty();
      },
      10s))
      << program_log();
  ASSERT_TRUE(pulse->play(speech, PulseServer::k_speaker));
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(run_quorlet({"--action", "transcribe"}), 0) << program_log();

  ScopedEnv wayland("WAYLAND_DISPLAY", session_["WAYLAND_DISPLAY"]);
  ScopedEnv runtime("XDG_RUNTIME_DIR", session_["XDG_RUNTIME_DIR"]);
  std::string pasted;
  EXPECT_TRUE(eventually(
      [&] {
        pasted = run_program({"wl-paste", "--no-newline"}).output;
        return pasted.find("$25") != std::string::npos;
      },
      60s))
      << pasted << "\n"
      << program_log();
  EXPECT_EQ(pasted, "It costs $25");
  // The clipboard holds the text a moment before the keystroke is tried.
  EXPECT_TRUE(eventually(
      [&] {
        return program_log().find("paste failed: no keyboard portal sent 0 events") !=
               std::string::npos;
      },
      10s))
      << program_log();

  // A later start without --action leaves the running one alone.
  EXPECT_EQ(run_quorlet({}), 0);
  EXPECT_FALSE(desktop->wait_for(0ms).has_value()) << "the program ended";
}

}  // namespace
}  // namespace quorlet::testing
