#pragma once

// Recording the default microphone as 16 kHz mono float samples.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "core/error.h"
#include "platform/audio_host.h"

namespace quorlet::audio {

inline constexpr std::chrono::milliseconds READY_TIMEOUT{750};
// Thirty seconds, so that appends from the audio callback rarely reallocate.
inline constexpr std::size_t RESERVED_SAMPLES = 480000;

// The recording so far, shared by the audio callback (which appends) and the stop (which
// copies it out once).
class SampleBuffer {
 public:
  SampleBuffer() { samples_.reserve(RESERVED_SAMPLES); }
  void append(std::span<const float> samples);
  std::vector<float> copy() const;

 private:
  mutable std::mutex mutex_;
  std::vector<float> samples_;
};

// Wakes the capture thread once, either by an explicit stop or because the sending end is
// gone.
class StopChannel {
 public:
  void close();
  void wait();

 private:
  std::mutex mutex_;
  std::condition_variable closed_cv_;
  bool closed_ = false;
};

class StopSender {
 public:
  explicit StopSender(std::shared_ptr<StopChannel> channel) : channel_(std::move(channel)) {}
  StopSender(StopSender&&) noexcept = default;
  StopSender& operator=(StopSender&& other) noexcept;
  ~StopSender() { send(); }
  void send();

 private:
  std::shared_ptr<StopChannel> channel_;
};

// A running capture. A handle dropped without stop_capture still ends its capture, in the
// background.
class CaptureHandle {
 public:
  CaptureHandle(CaptureHandle&&) noexcept = default;
  CaptureHandle& operator=(CaptureHandle&& other) noexcept;
  ~CaptureHandle();

 private:
  friend Result<CaptureHandle> start_capture(std::shared_ptr<platform::AudioHost> host);
  friend std::vector<float> stop_capture(CaptureHandle handle);
  CaptureHandle(StopSender stop, std::shared_ptr<SampleBuffer> buffer, std::thread thread);
  void release();

  StopSender stop_;
  std::shared_ptr<SampleBuffer> buffer_;
  std::thread thread_;
};

// Opens the default input device on a capture thread and waits up to READY_TIMEOUT for its
// stream to run. The host is shared because a capture thread that misses the deadline goes
// on without its starter.
Result<CaptureHandle> start_capture(std::shared_ptr<platform::AudioHost> host);

// Ends the capture and returns every sample it recorded.
std::vector<float> stop_capture(CaptureHandle handle);

}  // namespace quorlet::audio
