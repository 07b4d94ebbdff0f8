// The two Debian packages as a person gets them: installed by dpkg into a fresh root, the
// server started with its user unit's command line, the desktop program pointed at it with
// quorlet-cli and signed in, one dictation by the transcribe hotkey into a focused text field,
// then both packages purged without a trace. Runs on a private X server, session bus with an
// unlocked keyring, PulseAudio and, where the system allows it, loopback network.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program/support/xtest_keys.h"
#include "support/child_process.h"
#include "support/process.h"
#include "support/pulse_server.h"
#include "support/session_bus.h"
#include "support/speech.h"
#include "support/temp_dir.h"
#include "support/text_window.h"
#include "support/unlocked_keyring.h"
#include "support/x_server.h"

namespace quorlet::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr const char* k_email = "ada@example.com";
constexpr const char* k_password = "correct horse battery";
constexpr const char* k_server_unit = "usr/lib/systemd/user/quorlet-server.service";

template <class Condition>
bool eventually(Condition condition, std::chrono::steady_clock::duration deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// The package files NAME_*.deb that scripts/package.sh made.
std::vector<fs::path> package_files(const std::string& name) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(QUORLET_PACKAGE_DIR, error)) {
    const auto file = entry.path().filename().string();
    if (file.starts_with(name + "_") && file.ends_with(".deb")) files.push_back(entry.path());
  }
  return files;
}

// Every path under `root`, relative to it, but those under `except`.
std::set<std::string> paths_under(const fs::path& root, const fs::path& except) {
  std::set<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path() == except) {
      it.disable_recursion_pending();
      continue;
    }
    paths.insert(fs::relative(it->path(), root).string());
  }
  return paths;
}

// A network namespace of this process's own, inherited by every program it starts: the unit's
// fixed port and the program's single-instance socket cannot meet those of other programs on
// this machine. False when the system does not allow one.
bool use_private_network() {
  if (::unshare(CLONE_NEWNET) != 0) return false;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  ::close(fd);
  return up;
}

// The words of the unit's ExecStart line with %h as `home`; none when the line is missing or
// needs more than splitting at spaces (quotes, other specifiers).
std::optional<std::vector<std::string>> exec_start(const std::string& unit, const fs::path& home) {
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("ExecStart=")) continue;
    std::vector<std::string> words;
    std::istringstream split(line.substr(std::strlen("ExecStart=")));
    for (std::string word; split >> word;) {
      if (word.find_first_of("\"'\\") != std::string::npos) return std::nullopt;
      for (auto at = word.find('%'); at != std::string::npos; at = word.find('%', at)) {
        if (word.compare(at, 2, "%h") != 0) return std::nullopt;
        word.replace(at, 2, home.string());
        at += home.string().size();
      }
      words.push_back(word);
    }
    if (words.empty()) return std::nullopt;
    return words;
  }
  return std::nullopt;
}

// The value after `flag` in a command line; empty when there is none.
std::string option_value(const std::vector<std::string>& words, const std::string& flag) {
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == flag) return words[i + 1];
  }
  return "";
}

class InstalledPackages : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"dpkg", "Xvfb", "pulseaudio", "pactl", "paplay", "espeak-ng", "sox",
                                "xdotool", "dbus-daemon", "dbus-send", "gnome-keyring-daemon"}) {
      if (!find_program(program)) GTEST_SKIP() << "needs " << program;
    }
    fs::create_directories(home_);
  }

  // dpkg on the fresh root; its messages go to dpkg.log.
  int dpkg(std::vector<std::string> args) {
    args.insert(args.begin(), {*find_program("dpkg"), "--root=" + root_.string()});
    auto process = ChildProcess::start(
        args, {.capture_stdout = true, .stderr_file = dir_.path() / "dpkg.log"});
    if (!process) return -1;
    while (process->read_stdout_line(60s)) {
    }
    return process->wait();
  }

  std::string log(const char* name) const { return read_text(dir_.path() / name); }

  // A program of the installed packages, by its path on the system.
  fs::path installed(const fs::path& path) const { return root_ / path.relative_path(); }

  TempDir dir_;
  fs::path root_ = dir_.path() / "root";
  fs::path home_ = dir_.path() / "home";
};

TEST_F(InstalledPackages, InstallConnectDictateAndPurge) {
  const auto desktop_packages = package_files("quorlet");
  const auto server_packages = package_files("quorlet-server");
  ASSERT_EQ(desktop_packages.size(), 1u) << "in " << QUORLET_PACKAGE_DIR;
  ASSERT_EQ(server_packages.size(), 1u) << "in " << QUORLET_PACKAGE_DIR;
  const bool isolated = use_private_network();

  // The root's package database is a copy of this system's, so dpkg checks the packages'
  // dependencies against what is installed here; their files go only into the root.
  const auto admin = root_ / "var/lib/dpkg";
  fs::create_directories(admin);
  fs::copy_file("/var/lib/dpkg/status", admin / "status");
  const auto before = paths_under(root_, admin);
  ASSERT_EQ(dpkg({"--install", desktop_packages[0].string(), server_packages[0].string()}), 0)
      << log("dpkg.log");

  {
    // The programs find their files in the home folder, as for any user.
    ScopedEnv home("HOME", home_.string());
    ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
    ScopedEnv config_home("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv cache_home("XDG_CACHE_HOME", std::nullopt);
    ScopedEnv log_filter("QUORLET_LOG", std::nullopt);
    const auto x_server = XServer::start();
    ASSERT_NE(x_server, nullptr);
    const auto pulse = PulseServer::start();
    ASSERT_NE(pulse, nullptr);
    const auto bus = SessionBus::start();
    ASSERT_NE(bus, nullptr);
    const auto keyring = UnlockedKeyring::start(dir_.path());
    ASSERT_NE(keyring, nullptr) << "no unlocked keyring on the session bus";

    auto command = exec_start(read_text(installed(k_server_unit)), home_);
    ASSERT_TRUE(command) << read_text(installed(k_server_unit));
    const auto server_program = installed((*command)[0]).string();
    const auto data = option_value(*command, "--data");
    ASSERT_THAT(data, ::testing::StartsWith((home_ / ".local/share").string()));
    (*command)[0] = server_program;
    auto server = ChildProcess::start(
        *command, {.capture_stdout = true, .stderr_file = dir_.path() / "server.log"});
    ASSERT_NE(server, nullptr);
    const auto url = server->read_stdout_line(30s).value_or("");
    ASSERT_THAT(url, ::testing::StartsWith("http://127.0.0.1:"))
        << (isolated ? "" : "(on this machine's network: is the unit's port taken?) ")
        << log("server.log");

    ASSERT_EQ(run_program({server_program, "add-user", k_email, "--data", data},
                          std::string(k_password) + "\n")
                  .exit_code,
              0);
    const auto info = run_program({server_program, "connect-info", "--data", data, "--url", url});
    ASSERT_EQ(info.exit_code, 0);
    const auto connect = nlohmann::json::parse(info.output);
    const auto cli = installed("/usr/bin/quorlet-cli").string();
    ASSERT_EQ(run_program({cli, "backend", "set", connect.at("url").get<std::string>()},
                          connect.at("anonKey").get<std::string>() + "\n")
                  .exit_code,
              0);
    ASSERT_EQ(run_program({cli, "sign-in", k_email}, std::string(k_password) + "\n").exit_code, 0);

    auto desktop =
        ChildProcess::start({installed("/usr/bin/quorlet").string()},
                            {.environment = {{"QUORLET_LOG", "info"}, {"NO_AT_BRIDGE", "1"}},
                             .stderr_file = dir_.path() / "quorlet.log",
                             .own_process_group = true});
    ASSERT_NE(desktop, nullptr);
    ASSERT_TRUE(eventually(
        [&] {
          const auto text = log("quorlet.log");
          return text.find("tray set up") != std::string::npos &&
                 text.find("page of window overlay loaded") != std::string::npos;
        },
        60s))
        << log("quorlet.log");

    const auto window = TextWindow::open(QUORLET_TEXT_WINDOW, "", "caret");
    ASSERT_NE(window, nullptr);
    // No window manager gives the focus under Xvfb.
    ASSERT_EQ(
        run_program({"xdotool", "windowfocus", "--sync", std::to_string(window->id())}).exit_code,
        0);
    const auto speech = dir_.path() / "price.wav";
    ASSERT_TRUE(synthesize_speech("it costs twenty five dollars", speech).ok());
    const auto keys = XTestKeys::open();
    ASSERT_NE(keys, nullptr);
    const auto transcribe_hotkey = [&keys] {
      keys->press("Control_L");
      keys->press("Shift_L");
      keys->tap("space");
      keys->release("Shift_L");
      keys->release("Control_L");
    };

    transcribe_hotkey();
    // The recording has begun once the program reads the microphone.
    ASSERT_TRUE(eventually(
        [] {
          return !run_program({"pactl", "list", "short", "source-outputs"}).output.empty();
        },
        10s))
        << log("quorlet.log");
    ASSERT_TRUE(pulse->play(speech, PulseServer::k_speaker));
    // The last block of the voice reaches the microphone a little after the speaker is done.
    std::this_thread::sleep_for(200ms);
    transcribe_hotkey();

    // The recognizer's wording may vary; the spoken amount is what it gets right.
    const auto pasted = window->wait_for(
        [](std::string_view text) { return text.find("$25") != std::string_view::npos; }, 60s);
    EXPECT_THAT(pasted, HasSubstr("$25")) << log("quorlet.log");
    const auto history = run_program({cli, "invoke", "cmd_load_history"});
    ASSERT_EQ(history.exit_code, 0);
    const auto entries = nlohmann::json::parse(history.output);
    ASSERT_EQ(entries.size(), 1u) << history.output.size() << " bytes of history";
    EXPECT_EQ(entries[0].at("text"), pasted);

    // Launch at login starts the installed program, whichever of the two saved the setting.
    ASSERT_EQ(
        run_program({cli, "invoke", "save_settings", R"({"settings": {"launchAtLogin": true}})"})
            .exit_code,
        0);
    EXPECT_THAT(read_text(home_ / ".config/autostart/quorlet.desktop"),
                HasSubstr("Exec=\"" + installed("/usr/bin/quorlet").string() + "\""));
  }

  ASSERT_EQ(dpkg({"--purge", "quorlet", "quorlet-server"}), 0) << log("dpkg.log");
  EXPECT_EQ(paths_under(root_, admin), before);
}

}  // namespace
}  // namespace quorlet::testing
