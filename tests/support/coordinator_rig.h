#pragma once

// A coordinator wired to fakes: a scripted backend, an in-memory shell, microphone, clipboard
// and keyboard, a private data directory, and background work that runs only when the test
// says so.

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coordinator/coordinator.h"
#include "platform/fake/fake_audio_host.h"
#include "platform/fake/fake_autostart.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_shell.h"
#include "stores/history.h"
#include "stores/settings.h"
#include "stores/snippets.h"
#include "support/fake_http.h"
#include "support/overlay_events.h"
#include "support/profile.h"

namespace quorlet::testing {

// Queues every task; the test runs the processing threads' bodies and fires the timers.
class QueuedBackground final : public coordinator::Background {
 public:
  void run(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void run_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    delays_.push_back(delay);
    timers_.push_back(std::move(task));
  }
  // Runs the queued tasks, and any they queue, on the calling thread.
  void run_tasks() {
    while (auto task = next(tasks_))
      (*task)();
  }
  void fire_timers() {
    while (auto timer = next(timers_))
      (*timer)();
  }
  std::size_t queued_tasks() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }
  std::vector<std::chrono::milliseconds> timer_delays() const {
    std::lock_guard lock(mutex_);
    return delays_;
  }

 private:
  std::optional<std::function<void()>> next(std::deque<std::function<void()>>& queue) {
    std::lock_guard lock(mutex_);
    if (queue.empty()) return std::nullopt;
    auto task = std::move(queue.front());
    queue.pop_front();
    return task;
  }

  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::deque<std::function<void()>> timers_;
  std::vector<std::chrono::milliseconds> delays_;
};

struct CoordinatorRig {
  explicit CoordinatorRig(platform::FakeAudioHost::Setup microphone = {})
      : audio(std::make_shared<platform::FakeAudioHost>(std::move(microphone))) {}

  Profile profile;
  platform::FakeAutostart autostart;
  stores::SettingsStore settings{profile.data_dir, profile.protector, autostart};
  stores::HistoryStore history{profile.data_dir};
  stores::SnippetStore snippets{profile.data_dir};
  FakeHttp http;
  supabase::Backend backend{{"http://backend.test", "anon"}, http};
  platform::FakeShell shell;
  std::shared_ptr<platform::FakeAudioHost> audio;
  platform::FakeClipboard clipboard;
  platform::FakeKeyboard keyboard;
  QueuedBackground background;
  // What a stopped Ask session runs; set by the Ask tests.
  coordinator::AskFlow ask_flow;
  std::shared_ptr<coordinator::Coordinator> coordinator = coordinator::Coordinator::create(
      {shell,
       audio,
       clipboard,
       keyboard,
       {settings, history, snippets, profile.tokens, backend},
       background,
       [this](coordinator::Coordinator& session, const std::string& instruction,
              const stores::Settings& snapshot, std::uint64_t duration_ms) {
         if (ask_flow) ask_flow(session, instruction, snapshot, duration_ms);
       }});

  // Feeds the running capture `count` samples of a quiet tone.
  void speak(std::size_t count) {
    const std::vector<float> samples(count, 0.125f);
    audio->deliver(std::span<const float>(samples));
  }

  std::vector<std::string> overlay_states() const { return testing::overlay_states(shell); }
  std::string last_overlay_event() const { return testing::last_overlay_event(shell); }
};

}  // namespace quorlet::testing
