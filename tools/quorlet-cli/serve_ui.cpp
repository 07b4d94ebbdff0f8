#include "serve_ui.h"

#include <signal.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/command_bridge.h"
#include "app/command_table.h"
#include "ask/ask_flow.h"
#include "ask/result_actions.h"
#include "browser_windows.h"
#include "commands/commands.h"
#include "coordinator/background.h"
#include "coordinator/coordinator.h"
#include "coordinator/page_commands.h"
#include "core/log.h"
#include "platform/linux/linux_package_installer.h"
#include "platform/linux/pulse/pulse_audio_host.h"
#include "platform/linux/x11/x11_clipboard.h"
#include "platform/linux/x11/x11_foreground.h"
#include "platform/linux/x11/x11_keyboard.h"
#include "platform/linux/xdg.h"
#include "ui_server.h"
#include "updates/update_commands.h"

namespace quorlet::cli {

namespace {

constexpr const char* k_usage =
    "usage: quorlet-cli [BACKEND] serve-ui [--listen 127.0.0.1:PORT] [--pages DIR]\n"
    "                 [--update-feed URL]... [--update-key KEY] [--install-program PATH]\n";

// The thread the desktop program's UI thread stands for: page messages and the answers of
// asynchronous commands are handled here, one at a time.
class UiThread {
 public:
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    changed_.notify_one();
  }
  // Runs tasks until stop(); returns the exit code given to it.
  int run() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return exit_code_ || !tasks_.empty(); });
      if (exit_code_) return *exit_code_;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }
  void stop(int code) {
    {
      std::lock_guard lock(mutex_);
      if (!exit_code_) exit_code_ = code;
    }
    changed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  std::optional<int> exit_code_;
};

// Each asynchronous command on a thread of its own; its answer goes back to the UI thread.
class ThreadTasks final : public app::TaskRunner {
 public:
  explicit ThreadTasks(UiThread& ui) : ui_(ui) {}
  void run(std::function<Result<nlohmann::ordered_json>()> work,
           std::function<void(Result<nlohmann::ordered_json>)> done) override {
    std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
      auto outcome = std::make_shared<Result<nlohmann::ordered_json>>(work());
      ui_.post([done = std::move(done), outcome] { done(std::move(*outcome)); });
    }).detach();
  }

 private:
  UiThread& ui_;
};

// Without an X display there is no clipboard to paste through; a dictation then fails at the
// paste with the reason.
class NoClipboard final : public platform::Clipboard {
 public:
  explicit NoClipboard(std::string reason) : reason_(std::move(reason)) {}
  Result<std::string> read_text() override { return Error{reason_}; }
  Result<void> write_text(std::string_view) override { return Error{reason_}; }

 private:
  std::string reason_;
};

class NoKeyboard final : public platform::Keyboard {
 public:
  unsigned send_key(platform::VirtualKey, bool) override { return 0; }
  std::string_view mechanism() const override { return "no display"; }
};

class NoForeground final : public platform::Foreground {
 public:
  std::optional<platform::WindowId> foreground_window() override { return std::nullopt; }
  void set_foreground_window(platform::WindowId) override {}
};

struct Options {
  UiServerOptions server;
  updates::UpdateConfig updates = updates::built_in_update_config();
  std::vector<std::string> install_command = {"pkexec", "apt-get", "install", "-y"};
};

Result<Options> parse_options(std::vector<std::string> args) {
  Options options;
  bool feeds_given = false;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Error{args[i] + " needs a value"};
    const auto& flag = args[i];
    const auto& value = args[i + 1];
    if (flag == "--listen") {
      auto address = parse_listen_address(value);
      if (!address) return address.error();
      options.server.host = address->host;
      options.server.port = address->port;
    } else if (flag == "--pages") {
      options.server.pages_dir = value;
    } else if (flag == "--update-feed") {
      if (!feeds_given) options.updates.feeds.clear();
      feeds_given = true;
      options.updates.feeds.push_back(value);
    } else if (flag == "--update-key") {
      options.updates.public_key = value;
    } else if (flag == "--install-program") {
      options.install_command = {value};
    } else {
      return Error{"unknown option " + flag};
    }
  }
  return options;
}

// SIGINT and SIGTERM end the program through the UI thread. They are blocked before any other
// thread exists, so every thread inherits the mask and only the waiter takes them.
std::jthread stop_on_signals(UiThread& ui) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return std::jthread([&ui, signals] {
    int signal_number = 0;
    sigwait(&signals, &signal_number);
    ui.stop(0);
  });
}

// Where the desktop program keeps its downloads too: the user's cache.
std::filesystem::path update_downloads() {
  const auto cache = platform::xdg_base_directory("XDG_CACHE_HOME", ".cache");
  return (cache ? *cache : std::filesystem::temp_directory_path()) / "app.quorlet.windows" /
         "updates";
}

}  // namespace

int serve_ui(std::vector<std::string> args, stores::Stores& stores,
             const supabase::Backend& backend, const HttpClientFactory& http,
             platform::UrlOpener& browser) {
  auto options = parse_options(std::move(args));
  if (!options) {
    std::cerr << options.error().text << "\n\n" << k_usage;
    return 2;
  }

  UiThread ui;
  auto signal_waiter = stop_on_signals(ui);
  BrowserWindows windows([&ui](int code) { ui.stop(code); });

  std::unique_ptr<platform::Clipboard> clipboard;
  std::unique_ptr<platform::Keyboard> keyboard;
  if (auto x11 = platform::X11Clipboard::open()) {
    clipboard = std::move(*x11);
  } else {
    clipboard = std::make_unique<NoClipboard>("no clipboard: " + x11.error().text);
  }
  if (auto x11 = platform::X11Keyboard::open()) {
    keyboard = std::move(*x11);
  } else {
    keyboard = std::make_unique<NoKeyboard>();
  }
  std::unique_ptr<platform::Foreground> foreground;
  if (auto x11 = platform::X11Foreground::open()) {
    foreground = std::move(*x11);
  } else {
    foreground = std::make_unique<NoForeground>();
  }
  const ask::AskServices ask_services{windows,
                                      *clipboard,
                                      *keyboard,
                                      *foreground,
                                      {stores.settings, stores.history, stores.tokens, backend}};
  coordinator::OwnedThreads background;
  const auto session = coordinator::Coordinator::create(
      {.shell = windows,
       .audio_host = std::make_shared<platform::PulseAudioHost>(),
       .clipboard = *clipboard,
       .keyboard = *keyboard,
       .text = {stores.settings, stores.history, stores.snippets, stores.tokens, backend},
       .background = background,
       .ask_flow = ask::ask_flow(ask_services)});

  commands::CommandContext context{stores, backend, browser};
  commands::Dispatcher dispatcher;
  commands::register_commands(dispatcher, context);
  coordinator::register_coordinator_commands(dispatcher, session);
  ask::register_ask_commands(dispatcher, session, ask_services);
  platform::LinuxPackageInstaller installer(options->install_command);
  updates::Updater updater(options->updates, std::string(updates::running_version()), http,
                           installer, update_downloads());
  updates::register_update_commands(dispatcher, updater, windows);

  ThreadTasks workers(ui);
  app::CommandBridge bridge(
      app::command_table(dispatcher), workers, windows, browser,
      [&windows](std::string_view connection, const nlohmann::ordered_json& message) {
        windows.send(std::string(connection), message);
      });

  auto server = UiServer::start(options->server, windows,
                                [&ui, &bridge](const std::string& connection, std::string message) {
                                  ui.post([&bridge, connection, message = std::move(message)] {
                                    bridge.receive(connection, message);
                                  });
                                });
  if (!server) {
    std::cerr << server.error().text << "\n";
    return 1;
  }
  // The token is the key to this profile's data: it goes to the person who started the
  // bridge, never into the log.
  std::cout << (*server)->main_page_url() << std::endl;
  log::info(log::k_lib, "serving the pages on port {}", (*server)->port());

  const int code = ui.run();
  (*server)->stop();
  session->shut_down();
  background.shut_down();
  signal_waiter.request_stop();
  pthread_kill(signal_waiter.native_handle(), SIGTERM);
  return code;
}

}  // namespace quorlet::cli
