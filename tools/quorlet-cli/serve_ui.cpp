/*
 * Serves the program's pages to a web browser and answers them with the desktop core. The server's
 * message callback and the workers hand closures to one queue, and the thread that called
 * serve_ui() drains it until an exit code is set, either by an interruption or by the browser
 * windows. Objects are declared so that each outlives the ones holding references to it, and the
 * interrupt handler comes before anything that starts threads.
 */
#include "serve_ui.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>

#include "arguments.h"
#include "browser_windows.h"
#include "core/log.h"
#include "program/desktop.h"
#include "program/thread_task_runner.h"
#include "stop_on_interrupt.h"
#include "ui_server.h"

namespace quorlet::cli {

namespace {

constexpr const char* k_usage =
    "usage: quorlet-cli [BACKEND] serve-ui [--listen 127.0.0.1:PORT] [--pages DIR]\n"
    "                 [--update-feed URL]... [--update-key KEY]... [--install-program PATH]\n";

// The thread the desktop program's UI thread stands for: page messages and the answers of
// asynchronous commands are handled here, one at a time.
class UiThread {
 public:
  // May be called from any thread; tasks run in the order they were posted. A task posted after
  // stop() is queued but not run.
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
      // Checked before the queue, so tasks still waiting when stop() is called are dropped.
      if (exit_code_) return *exit_code_;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      // Released while the task runs, so that the task itself can call post() or stop() without
      // deadlocking.
      lock.unlock();
      task();
      lock.lock();
    }
  }
  void stop(int code) {
    {
      std::lock_guard lock(mutex_);
      // The first code wins: stop(0) followed by stop(3) still makes run() return 0.
      if (!exit_code_) exit_code_ = code;
    }
    changed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  // Optional because 0 is a real exit code; empty means keep running.
  std::optional<int> exit_code_;
};

struct Options {
  UiServerOptions server;
  updates::UpdateConfig updates = updates::built_in_update_config();
  std::optional<std::string> install_program;
};

// Reads the arguments as pairs of flag and value, so a last word without a partner is an error: a
// lone --pages gives "--pages needs a value".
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
      // Copied field by field: assigning the whole parsed result would clear the pages_dir of an
      // earlier --pages.
      options.server.host = address->host;
      options.server.port = address->port;
    } else if (flag == "--pages") {
      options.server.pages_dir = path_argument(value);
    } else if (flag == "--update-feed") {
      // The first feed given replaces the built-in list and later ones add to it, so two
      // --update-feed flags leave exactly those two. Keys work the same way.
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

int serve_ui(std::vector<std::string> args, const program::Profile& profile) {
  auto options = parse_options(std::move(args));
  if (!options) {
    std::cerr << options.error().text << "\n\n" << k_usage;
    return 2;
  }
  auto installer = program::package_installer(options->install_program);
  if (!installer) {
    std::cerr << installer.error().text << "\n\n" << k_usage;
    return 2;
  }

  // Declared first and so destroyed last: the callbacks below keep a reference to it.
  UiThread ui;
  const StopOnInterrupt interrupt([&ui] { ui.stop(0); });
  BrowserWindows windows([&ui](int code) { ui.stop(code); });
  program::ThreadTaskRunner workers(
      [&ui](std::function<void()> task) { ui.post(std::move(task)); });
  // A browser page has no global keys to offer.
  program::Desktop desktop(
      {.shell = windows,
       .workers = workers,
       .to_page =
           [&windows](std::string_view connection, const nlohmann::ordered_json& message) {
             windows.send(std::string(connection), message);
           }},
      program::open_devices(program::Hotkeys::Ignored), profile,
      {std::move(options->updates), std::move(*installer), program::update_downloads()});

  // The callback only queues the message, so desktop.receive() runs inside ui.run() on this
  // thread. It refers to desktop, which must therefore outlive the server.
  auto server =
      UiServer::start(options->server, windows,
                      [&ui, &desktop](const std::string& connection, std::string message) {
                        ui.post([&desktop, connection, message = std::move(message)] {
                          desktop.receive(connection, message);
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
  return code;
}

}  // namespace quorlet::cli
