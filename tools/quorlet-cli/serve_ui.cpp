#include "serve_ui.h"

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
#include "browser_windows.h"
#include "coordinator/coordinator.h"
#include "core/log.h"
#include "program/desktop_core.h"
#include "serve_ui_system.h"
#include "system_forms.h"
#include "ui_server.h"
#include "updates/update_commands.h"

namespace quorlet::cli {

namespace {

constexpr const char* k_usage =
    "usage: quorlet-cli [BACKEND] serve-ui [--listen 127.0.0.1:PORT] [--pages DIR]\n"
    "                 [--update-feed URL]... [--update-key KEY]... [--install-program PATH]\n";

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

struct Options {
  UiServerOptions server;
  updates::UpdateConfig updates = updates::built_in_update_config();
  std::optional<std::string> install_program;
};

Result<Options> parse_options(std::vector<std::string> args) {
  Options options;
  bool feeds_given = false;
  bool keys_given = false;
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
      options.server.pages_dir = path_argument(value);
    } else if (flag == "--update-feed") {
      if (!feeds_given) options.updates.feeds.clear();
      feeds_given = true;
      options.updates.feeds.push_back(value);
    } else if (flag == "--update-key") {
      if (!keys_given) options.updates.public_keys.clear();
      keys_given = true;
      options.updates.public_keys.push_back(value);
    } else if (flag == "--install-program") {
      options.install_program = value;
    } else {
      return Error{"unknown option " + flag};
    }
  }
  return options;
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
  const StopOnInterrupt interrupt([&ui] { ui.stop(0); });
  BrowserWindows windows([&ui](int code) { ui.stop(code); });

  const Devices devices = open_devices();
  program::DesktopCore core({.shell = windows,
                             .audio_host = devices.audio_host,
                             .clipboard = *devices.clipboard,
                             .keyboard = *devices.keyboard,
                             .foreground = *devices.foreground,
                             .browser = browser},
                            stores, backend);
  auto installer = package_installer(options->install_program);
  if (!installer) {
    std::cerr << installer.error().text << "\n\n" << k_usage;
    return 2;
  }
  updates::Updater updater(options->updates, std::string(updates::running_version()), http,
                           **installer, update_downloads());
  updates::register_update_commands(core.dispatcher, updater, windows);

  ThreadTasks workers(ui);
  app::CommandBridge bridge(
      app::command_table(core.dispatcher), workers, windows, browser,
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
  core.session->shut_down();
  core.background.shut_down();
  return code;
}

}  // namespace quorlet::cli
