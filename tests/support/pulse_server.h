#pragma once

// A private PulseAudio daemon whose default microphone hears whatever is played to its
// speaker: a null sink, and a remap of the sink's monitor as the default source (a monitor
// itself does not count as a microphone). PULSE_SERVER and XDG_RUNTIME_DIR point at it while
// it lives.

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace quorlet::testing {

class PulseServer {
 public:
  static constexpr const char* k_speaker = "speaker";
  static constexpr const char* k_microphone = "microphone";
  // A sound played at this rate reaches the microphone without the daemon's resampler, which
  // colours speech enough to trouble a recognizer.
  static constexpr int k_speaker_rate = 44100;

  // None when a program is missing or the daemon does not come up.
  static std::unique_ptr<PulseServer> start() {
    const auto daemon = find_program("pulseaudio");
    const auto pactl = find_program("pactl");
    const auto paplay = find_program("paplay");
    if (!daemon || !pactl || !paplay) return nullptr;
    std::unique_ptr<PulseServer> server(new PulseServer(*pactl, *paplay));
    const auto script = server->dir_.path() / "server.pa";
    write_text(script, "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                           server->socket_.string() + "\n");
    server->daemon_ = ChildProcess::start(
        {*daemon, "--daemonize=no", "--system=false", "--exit-idle-time=-1", "--disallow-exit",
         "--use-pid-file=false", "-n", "-F", script.string(), "--log-target=stderr"},
        // With a display but no session bus, the daemon would start one through the display
        // that outlives the test.
        {.environment = {{"HOME", server->home_.string()},
                         {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}},
         .quiet = true});
    if (!server->daemon_) return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (server->pactl({"info"})) {
        const bool added =
            server->add_microphone(k_microphone, k_speaker, "s16le", k_speaker_rate, 2);
        return added ? std::move(server) : nullptr;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
  }

  // A new speaker sink with the given sample spec and, hearing it, a new default source.
  bool add_microphone(const std::string& microphone, const std::string& speaker,
                      const std::string& format, int rate, int channels) {
    return pactl({"load-module", "module-null-sink", "sink_name=" + speaker, "format=" + format,
                  "rate=" + std::to_string(rate), "channels=" + std::to_string(channels)}) &&
           pactl({"load-module", "module-remap-source", "source_name=" + microphone,
                  "master=" + speaker + ".monitor"}) &&
           pactl({"set-default-source", microphone});
  }

  bool pactl(std::vector<std::string> args) {
    args.insert(args.begin(), pactl_);
    auto process = ChildProcess::start(args, {.quiet = true});
    return process && process->wait() == 0;
  }

  // Plays a sound file to a speaker in real time and returns when it has been played. The
  // player keeps a second buffered ahead: a player starved on a busy machine has the sink skip
  // what it wrote late, and words vanish from the middle of the speech.
  bool play(const std::filesystem::path& file, const std::string& speaker) {
    auto process = ChildProcess::start(
        {paplay_, "--latency-msec=1000", "-d", speaker, file.string()}, {.quiet = true});
    return process && process->wait() == 0;
  }

  const std::filesystem::path& scratch() const { return dir_.path(); }

 private:
  PulseServer(std::string pactl, std::string paplay)
      : pactl_(std::move(pactl)),
        paplay_(std::move(paplay)),
        home_(make_dir("home")),
        socket_(make_dir("run") / "pulse-native"),
        runtime_env_("XDG_RUNTIME_DIR", (dir_.path() / "run").string()),
        server_env_("PULSE_SERVER", "unix:" + socket_.string()) {}

  std::filesystem::path make_dir(const char* name) {
    const auto path = dir_.path() / name;
    std::filesystem::create_directories(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  TempDir dir_;
  std::string pactl_;
  std::string paplay_;
  std::filesystem::path home_;
  std::filesystem::path socket_;
  ScopedEnv runtime_env_;
  ScopedEnv server_env_;
  std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace quorlet::testing
