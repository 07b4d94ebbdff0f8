#pragma once

// A whole desktop for real dictations, started in this order and stopped in reverse when the
// object ends: Xvfb; a PulseAudio daemon whose default microphone hears what is played to its
// speaker; the real backend stand-in with a user signed in through the client; a GTK text
// field that holds the keyboard focus; and a coordinator on the real microphone, clipboard,
// keyboard and foreground window, with a recording shell, background work on owned threads and its
// stores in a private data directory. QUORLET_SERVER_EXE and QUORLET_TEXT_WINDOW name the programs.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "auth/sign_in.h"
#include "coordinator/background.h"
#include "coordinator/coordinator.h"
#include "core/error.h"
#include "net/native_http_client.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_shell.h"
#include "platform/linux/pulse/pulse_audio_host.h"
#include "platform/linux/x11/x11_clipboard.h"
#include "platform/linux/x11/x11_foreground.h"
#include "platform/linux/x11/x11_keyboard.h"
#include "stores/history.h"
#include "stores/settings.h"
#include "stores/snippets.h"
#include "support/backend_server.h"
#include "support/child_process.h"
#include "support/profile.h"
#include "support/pulse_server.h"
#include "support/speech.h"
#include "support/text_window.h"
#include "support/x_server.h"

namespace quorlet::testing {

class DesktopDictation {
#ifdef QUORLET_TEXT_WINDOW
  static constexpr const char* k_text_window = QUORLET_TEXT_WINDOW;
#else
  static constexpr const char* k_text_window = nullptr;
#endif

 public:
  // The programs it needs that cannot be found; empty when it can run here.
  static std::vector<std::string> missing_programs() {
    std::vector<std::string> missing;
    for (const char* program :
         {"Xvfb", "pulseaudio", "pactl", "paplay", "espeak-ng", "sox", "xdotool"}) {
      if (!find_program(program)) missing.emplace_back(program);
    }
    if (!k_text_window) missing.emplace_back("quorlet-test-text-window (GTK 3)");
    return missing;
  }

  // `backend_config` becomes the backend stand-in's config.json (empty: its built-in
  // recognizer); the text field starts with `window_text`, in the text window's `window_mode`
  // ("caret" or "select"). The error names the part that did not come up.
  static Result<std::unique_ptr<DesktopDictation>> start(const std::string& backend_config = "",
                                                         const std::string& window_text = "",
                                                         const std::string& window_mode = "caret") {
    std::unique_ptr<DesktopDictation> desk(new DesktopDictation());
    if (auto started = desk->start_parts(backend_config, window_text, window_mode); !started) {
      return started.error();
    }
    return desk;
  }

  DesktopDictation(const DesktopDictation&) = delete;
  DesktopDictation& operator=(const DesktopDictation&) = delete;

  coordinator::Coordinator& coordinator() {
    return *coordinator_;
  }
  TextWindow& window() {
    return *window_;
  }
  stores::HistoryStore& history() {
    return *history_;
  }
  const platform::FakeShell& shell() const {
    return shell_;
  }
  platform::FakeShell& shell() {
    return shell_;
  }
  stores::SettingsStore& settings() {
    return *settings_;
  }
  const platform::AppDataDir& data_dir() const {
    return profile_.data_dir;
  }
  stores::TokenStore& tokens() {
    return profile_.tokens;
  }
  const supabase::Backend& backend() const {
    return *backend_;
  }
  platform::X11Clipboard& clipboard() {
    return *clipboard_;
  }
  platform::X11Keyboard& keyboard() {
    return *keyboard_;
  }
  platform::X11Foreground& foreground() {
    return *foreground_;
  }
  std::shared_ptr<coordinator::Coordinator> shared_coordinator() {
    return coordinator_;
  }

  // What a stopped Ask session runs (the Ask module's flow); none: it ends after the
  // transcription.
  coordinator::AskFlow ask_flow;

  // The text spoken by espeak-ng, as a WAV file at the speaker's own rate.
  Result<std::filesystem::path> synthesize(const std::string& text, const std::string& name) {
    const auto file = scratch_.path() / (name + ".wav");
    if (auto made = synthesize_speech(text, file); !made) return made.error();
    return file;
  }

  // Plays a sound file to the microphone in real time; returns once it has been played.
  bool play(const std::filesystem::path& sound) {
    return pulse_->play(sound, PulseServer::k_speaker);
  }

  // False when the session was not idle again within the timeout.
  bool wait_until_idle(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (coordinator_->phase() != coordinator::RecordingPhase::Idle) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  DesktopDictation() = default;

  Result<void> start_parts(const std::string& backend_config, const std::string& window_text,
                           const std::string& window_mode) {
    if (!k_text_window) return Error{"the target window was not built"};
    x_server_ = XServer::start();
    if (!x_server_) return Error{"Xvfb did not start"};
    pulse_ = PulseServer::start();
    if (!pulse_) return Error{"the PulseAudio daemon did not start"};
    backend_server_ = std::make_unique<BackendServer>(backend_config);
    if (!backend_server_->running()) return Error{"quorlet-server did not start"};

    window_ = TextWindow::open(k_text_window, window_text, window_mode);
    if (!window_) return Error{"the target window did not open"};
    // No window manager gives the focus under Xvfb.
    auto focus = ChildProcess::start(
        {*find_program("xdotool"), "windowfocus", "--sync", std::to_string(window_->id())},
        {.quiet = true});
    if (!focus || focus->wait_for(std::chrono::seconds(10)) != 0) {
      return Error{"xdotool could not focus the target window"};
    }

    settings_ =
        std::make_unique<stores::SettingsStore>(profile_.data_dir, profile_.protector, autostart_);
    // The defaults, not a first start's guess from this machine's locale.
    if (auto saved = settings_->save_settings(stores::default_settings()); !saved) return saved;
    history_ = std::make_unique<stores::HistoryStore>(profile_.data_dir);
    snippets_ = std::make_unique<stores::SnippetStore>(profile_.data_dir);
    backend_ = std::make_unique<supabase::Backend>(
        supabase::Backend{{backend_server_->base_url(), backend_server_->anon_key()}, http_});
    if (auto signed_in =
            auth::sign_in_with_password(*backend_, profile_.tokens, k_email, k_password);
        !signed_in) {
      return signed_in.error();
    }

    auto clipboard = platform::X11Clipboard::open();
    if (!clipboard) return clipboard.error();
    clipboard_ = std::move(*clipboard);
    auto keyboard = platform::X11Keyboard::open();
    if (!keyboard) return keyboard.error();
    keyboard_ = std::move(*keyboard);
    auto foreground = platform::X11Foreground::open();
    if (!foreground) return foreground.error();
    foreground_ = std::move(*foreground);
    coordinator_ = coordinator::Coordinator::create(
        {shell_,
         std::make_shared<platform::PulseAudioHost>(),
         *clipboard_,
         *keyboard_,
         {*settings_, *history_, *snippets_, profile_.tokens, *backend_},
         background_,
         [this](coordinator::Coordinator& session, const std::string& instruction,
                const stores::Settings& snapshot, std::uint64_t duration_ms) {
           if (ask_flow) ask_flow(session, instruction, snapshot, duration_ms);
         }});
    return success();
  }

  TempDir scratch_;
  std::unique_ptr<XServer> x_server_;
  std::unique_ptr<PulseServer> pulse_;
  std::unique_ptr<BackendServer> backend_server_;
  std::unique_ptr<TextWindow> window_;
  Profile profile_;
  platform::FakeAutostart autostart_;
  std::unique_ptr<stores::SettingsStore> settings_;
  std::unique_ptr<stores::HistoryStore> history_;
  std::unique_ptr<stores::SnippetStore> snippets_;
  net::NativeHttpClientFactory http_;
  std::unique_ptr<supabase::Backend> backend_;
  std::unique_ptr<platform::X11Clipboard> clipboard_;
  std::unique_ptr<platform::X11Keyboard> keyboard_;
  std::unique_ptr<platform::X11Foreground> foreground_;
  platform::FakeShell shell_;
  // Joined before anything a task may use goes away.
  coordinator::OwnedThreads background_;
  std::shared_ptr<coordinator::Coordinator> coordinator_;
};

}  // namespace quorlet::testing
