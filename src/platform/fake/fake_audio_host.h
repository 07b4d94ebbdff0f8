/*
 * The host, its devices and its streams share one State through shared_ptr, so a device or stream
 * stays usable after the host object is gone. Control runs from default_input_device() through
 * build_input_stream() to start(), and only a successful start() lets deliver() and
 * report_stream_error() reach the callbacks. One mutex guards the whole State; its condition
 * variable wakes the threads held in start() or wait_until_closed().
 */
#pragma once

// An audio host in memory: the test decides what the device reports, and delivers blocks
// and stream errors by hand.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/audio_host.h"

namespace quorlet::platform {

class FakeAudioHost : public AudioHost {
 public:
  struct Setup {
    bool has_device = true;
    Result<InputConfig> config = InputConfig{"F32", 1, 16000};
    std::optional<std::string> build_error = std::nullopt;
    std::optional<std::string> start_error = std::nullopt;
    // start() waits for release_start(), as a device that never becomes ready.
    bool hold_start = false;
    // Opening throws, as a library that fails in an unexpected way.
    bool throw_on_open = false;
  };

  FakeAudioHost() : FakeAudioHost(Setup{}) {}
  explicit FakeAudioHost(Setup setup) : state_(std::make_shared<State>(std::move(setup))) {}

  std::unique_ptr<InputDevice> default_input_device() override {
    std::lock_guard lock(state_->mutex);
    if (state_->setup.throw_on_open) throw std::runtime_error("device vanished");
    if (!state_->setup.has_device) return nullptr;
    return std::make_unique<Device>(state_);
  }

  // Hands a block to the running stream's data callback; false when no stream runs.
  bool deliver(InputBlock block) {
    std::lock_guard lock(state_->mutex);
    if (!state_->running) return false;
    // The callback runs with the mutex held, so closing the stream has to wait for it to finish.
    // It must not call back into this host or destroy the stream itself, since the mutex is not
    // recursive.
    state_->on_data(block);
    return true;
  }

  bool report_stream_error(const std::string& text) {
    std::lock_guard lock(state_->mutex);
    if (!state_->running) return false;
    state_->on_error(text);
    return true;
  }

  void release_start() {
    {
      // Changed under the mutex so that a start() between testing the flag and going to sleep
      // cannot miss the notification. The flag stays set, so later starts do not wait.
      std::lock_guard lock(state_->mutex);
      state_->start_released = true;
    }
    state_->changed.notify_all();
  }

  // Waits until the stream that was built has been closed again.
  void wait_until_closed() {
    std::unique_lock lock(state_->mutex);
    // A closed stream and one not built yet both have open == false; the build count tells them
    // apart, so a test may wait before another thread has built anything.
    state_->changed.wait(lock, [this] { return state_->streams_built > 0 && !state_->open; });
  }

  bool stream_open() const {
    std::lock_guard lock(state_->mutex);
    return state_->open;
  }

  StreamConfig last_stream_config() const {
    std::lock_guard lock(state_->mutex);
    return state_->stream_config;
  }

 private:
  struct State {
    explicit State(Setup s) : setup(std::move(s)) {}
    mutable std::mutex mutex;
    std::condition_variable changed;
    Setup setup;
    bool start_released = false;
    int streams_built = 0;
    bool open = false;
    bool running = false;
    StreamConfig stream_config;
    DataCallback on_data;
    ErrorCallback on_error;
  };

  class Stream : public InputStream {
   public:
    explicit Stream(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // Drops both callbacks under the lock, so none runs once the destructor has returned, then
    // wakes wait_until_closed().
    ~Stream() override {
      {
        std::lock_guard lock(state_->mutex);
        state_->open = false;
        state_->running = false;
        state_->on_data = nullptr;
        state_->on_error = nullptr;
      }
      state_->changed.notify_all();
    }
    Result<void> start() override {
      std::unique_lock lock(state_->mutex);
      if (state_->setup.hold_start) {
        // Waiting gives up the mutex, which release_start() needs to set the flag.
        state_->changed.wait(lock, [this] { return state_->start_released; });
      }
      // Checked after the hold, so a test can combine both settings: a start that hangs first and
      // then fails.
      if (state_->setup.start_error) return Error{*state_->setup.start_error};
      state_->running = true;
      return success();
    }

   private:
    std::shared_ptr<State> state_;
  };

  class Device : public InputDevice {
   public:
    explicit Device(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Result<InputConfig> default_input_config() override {
      std::lock_guard lock(state_->mutex);
      return state_->setup.config;
    }
    Result<std::unique_ptr<InputStream>> build_input_stream(const StreamConfig& config,
                                                            DataCallback on_data,
                                                            ErrorCallback on_error) override {
      {
        std::lock_guard lock(state_->mutex);
        // A refused build changes nothing in State, so wait_until_closed() does not count it.
        if (state_->setup.build_error) return Error{*state_->setup.build_error};
        ++state_->streams_built;
        state_->open = true;
        state_->stream_config = config;
        state_->on_data = std::move(on_data);
        state_->on_error = std::move(on_error);
      }
      state_->changed.notify_all();
      return std::unique_ptr<InputStream>(std::make_unique<Stream>(state_));
    }

   private:
    std::shared_ptr<State> state_;
  };

  std::shared_ptr<State> state_;
};

}  // namespace quorlet::platform
