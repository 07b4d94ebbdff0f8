// Quitting a desktop form while a page's asynchronous command still runs: the coordinator
// stops first, then the keys, then the command is waited for, and only then is anything
// destroyed.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_foreground.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_package_installer.h"
#include "platform/fake/fake_secret_protector.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fake_url_opener.h"
#include "program/desktop.h"
#include "program/thread_task_runner.h"
#include "support/fake_http.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include "app/win32/win32_task_runner.h"
#else
#include "app/gtk/gtask_runner.h"
#endif

namespace quorlet::program {
namespace {

using namespace std::chrono_literals;

// Tells the test when the keys are stopped; delivers nothing.
class SignallingKeySource final : public platform::KeySource {
 public:
  explicit SignallingKeySource(std::function<void()> on_stop) : on_stop_(std::move(on_stop)) {}
  Result<void> start(Handler) override { return success(); }
  void stop() override { on_stop_(); }

 private:
  std::function<void()> on_stop_;
};

// What the command saw, shared with the test, which outlives the desktop.
struct Witness {
  std::mutex mutex;
  std::condition_variable changed;
  bool command_started = false;
  bool keys_stopped = false;
  // Whether the coordinator still took a dictation when the keys stopped.
  bool coordinator_open_at_keys_stop = false;
  bool command_finished = false;
  bool command_waited_in_vain = false;

  void set(bool Witness::*flag) {
    {
      std::lock_guard lock(mutex);
      this->*flag = true;
    }
    changed.notify_all();
  }
  // False after a generous deadline: a shutdown in the wrong order fails instead of hanging.
  bool wait_for(bool Witness::*flag) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return this->*flag; });
  }
};

// A form's worker pool and the loop its outcomes go to; the loop is never run again, as after
// the form's event loop has returned.
struct FormRunner {
  std::string name;
  std::function<std::shared_ptr<app::TaskRunner>()> make;
};

std::vector<FormRunner> form_runners() {
  return {
#ifdef _WIN32
      {"Win32",
       [] {
         struct Pool {
           app::UiQueue ui;
           app::Win32TaskRunner workers{ui};
         };
         auto pool = std::make_shared<Pool>();
         return std::shared_ptr<app::TaskRunner>(pool, &pool->workers);
       }},
#else
      {"GTK", [] { return std::make_shared<app::GTaskRunner>(); }},
#endif
      {"serve-ui",
       [] {
         struct Pool {
           std::mutex mutex;
           std::vector<std::function<void()>> posted;
           ThreadTaskRunner workers{[this](std::function<void()> task) {
             std::lock_guard lock(mutex);
             posted.push_back(std::move(task));
           }};
         };
         auto pool = std::make_shared<Pool>();
         return std::shared_ptr<app::TaskRunner>(pool, &pool->workers);
       }},
  };
}

class DesktopShutdownTest : public ::testing::TestWithParam<FormRunner> {};

TEST_P(DesktopShutdownTest, QuittingWaitsForTheRunningCommandAfterStoppingCoordinatorAndKeys) {
  testing::TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  platform::FakeSecretProtector protector;
  platform::FakeAutostart autostart;
  stores::Stores stores(data_dir, protector, autostart);
  testing::FakeHttp http;
  const supabase::Backend backend{{"http://127.0.0.1:9", "anon"}, http};
  platform::FakeUrlOpener browser;
  platform::FakeShell shell;
  const auto workers = GetParam().make();
  auto witness = std::make_shared<Witness>();

  std::shared_ptr<coordinator::Coordinator> coordinator;
  auto keys = std::make_unique<SignallingKeySource>([witness, &coordinator] {
    const bool open = coordinator->try_begin(coordinator::DictationMode::Transcribe);
    if (open) witness->set(&Witness::coordinator_open_at_keys_stop);
    witness->set(&Witness::keys_stopped);
  });
  auto desktop = std::make_unique<Desktop>(
      Form{.shell = shell,
           .workers = *workers,
           .to_page = [](std::string_view, const nlohmann::ordered_json&) {}},
      Devices{std::make_shared<platform::FakeAudioHost>(),
              std::make_unique<platform::FakeClipboard>(),
              std::make_unique<platform::FakeKeyboard>(),
              std::make_unique<platform::FakeForeground>(), std::move(keys)},
      Profile{stores, backend, http, browser, data_dir},
      Updates{{}, std::make_unique<platform::FakePackageInstaller>(), dir.path() / "updates"});
  coordinator = desktop->core().coordinator;
  desktop->listen_to_hotkeys();

  // A command that holds its worker until the keys have stopped, then uses the desktop.
  DesktopCore& core = desktop->core();
  core.dispatcher.add(commands::Runs::OnWorker, "hold", {}, "string",
                      [witness, &core]() -> commands::CommandResult {
                        witness->set(&Witness::command_started);
                        if (!witness->wait_for(&Witness::keys_stopped)) {
                          witness->set(&Witness::command_waited_in_vain);
                        }
                        const auto phase = core.coordinator->phase();
                        witness->set(&Witness::command_finished);
                        return nlohmann::ordered_json(coordinator::phase_name(phase));
                      });
  desktop->receive("main", R"({"id":1,"cmd":"hold","args":{}})");
  ASSERT_TRUE(witness->wait_for(&Witness::command_started));

  desktop.reset();

  std::lock_guard lock(witness->mutex);
  EXPECT_TRUE(witness->keys_stopped);
  EXPECT_FALSE(witness->coordinator_open_at_keys_stop);
  EXPECT_FALSE(witness->command_waited_in_vain);
  EXPECT_TRUE(witness->command_finished);
}

INSTANTIATE_TEST_SUITE_P(Forms, DesktopShutdownTest, ::testing::ValuesIn(form_runners()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace quorlet::program
