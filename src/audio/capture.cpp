/*
 * Records on a dedicated thread that opens the stream, reports through a promise whether it runs,
 * and then sleeps on a stop channel until it is told to close. The stream's callback converts each
 * block and appends it to a mutex-guarded buffer that the handle shares. Stopping signals, joins
 * and then copies the buffer, in that order; dropping a handle only signals and detaches. Host,
 * channel and buffer have shared ownership because the thread can outlive the code that started
 * it.
 */
#include "audio/capture.h"

#include <future>
#include <optional>
#include <string>

#include "audio/block_conversion.h"
#include "core/log.h"

namespace quorlet::audio {

namespace {

// Matches the device's format name against the three formats the conversion is written for; any
// other name gives none, which the caller turns into an error before a stream is built.
std::optional<platform::SampleFormat> stream_format(const std::string& name) {
  for (auto format :
       {platform::SampleFormat::I16, platform::SampleFormat::U16, platform::SampleFormat::F32}) {
    if (name == platform::sample_format_name(format)) return format;
  }
  return std::nullopt;
}

// A running stream keeps the device it was built on.
struct OpenStream {
  // Declared before the stream so that it is destroyed after it, since members go in reverse
  // order.
  std::unique_ptr<platform::InputDevice> device;
  std::unique_ptr<platform::InputStream> stream;
};

Result<OpenStream> open_default_stream(platform::AudioHost& host,
                                       const std::shared_ptr<SampleBuffer>& buffer) {
  OpenStream open;
  open.device = host.default_input_device();
  if (!open.device) return Error{"no default input device"};

  auto config = open.device->default_input_config();
  // A device that claims no channels or no rate has no usable configuration either.
  if (!config || config->channels == 0 || config->sample_rate == 0) {
    return Error{"default_input_config failed"};
  }
  const auto format = stream_format(config->sample_format);
  if (!format) return Error{"unsupported sample format " + config->sample_format};

  const std::uint16_t channels = config->channels;
  const std::uint32_t sample_rate = config->sample_rate;
  // The callback outlives this function, so it shares ownership of the buffer and copies the two
  // numbers.
  auto on_data = [buffer, channels, sample_rate](platform::InputBlock block) {
    // Converting before append() keeps the buffer's lock held for the insertion alone.
    const auto samples = convert_block(block, channels, sample_rate);
    buffer->append(samples);
  };
  auto on_error = [](const std::string& text) { log::error(log::k_audio, "{}", text); };
  auto stream = open.device->build_input_stream({*format, channels, sample_rate},
                                                std::move(on_data), std::move(on_error));
  if (!stream) return stream.error();
  open.stream = std::move(*stream);
  // On a failed start, returning the error destroys `open`, which releases the stream and then the
  // device.
  if (auto started = open.stream->start(); !started) return started.error();
  return open;
}

void run_capture(std::shared_ptr<platform::AudioHost> host, std::promise<Result<void>> ready,
                 std::shared_ptr<StopChannel> stop, std::shared_ptr<SampleBuffer> buffer) {
  std::optional<Result<OpenStream>> open;
  try {
    open.emplace(open_default_stream(*host, buffer));
  } catch (const std::exception& e) {
    // Ending without a report tells the starter that the stream never became ready.
    log::error(log::k_audio, "audio input stream stopped with error: {}", e.what());
    return;
  }
  if (!*open) {
    ready.set_value(open->error());
    log::error(log::k_audio, "audio input stream stopped with error: {}", open->error().text);
    return;
  }
  // Set only after start() succeeded, so a starter that reads success has a running stream. If the
  // starter has already timed out, nobody reads this value, and the wait below ends once the
  // starter's StopSender has closed the channel.
  ready.set_value(success());
  stop->wait();
  // Closing first guarantees that no callback appends after the stop has joined us.
  (*open)->stream.reset();
}

}  // namespace

void SampleBuffer::append(std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  samples_.insert(samples_.end(), samples.begin(), samples.end());
}

std::vector<float> SampleBuffer::copy() const {
  std::lock_guard lock(mutex_);
  return samples_;
}

void StopChannel::close() {
  {
    // The flag changes under the mutex so that a waiter cannot miss the notification between
    // testing the flag and falling asleep. Closing again is harmless, because the flag just stays
    // true.
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  closed_cv_.notify_all();
}

void StopChannel::wait() {
  std::unique_lock lock(mutex_);
  // The predicate lets a close that came before the wait return at once, and sends spurious
  // wake-ups back to sleep.
  closed_cv_.wait(lock, [this] { return closed_; });
}

StopSender& StopSender::operator=(StopSender&& other) noexcept {
  if (this != &other) {
    // The old channel is closed before it is let go; otherwise its capture thread would lose its
    // only sender and sleep on.
    send();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

void StopSender::send() {
  // A moved-from sender holds no channel and does nothing. The channel is kept after sending, so
  // the destructor may send a second time.
  if (channel_) channel_->close();
}

CaptureHandle::CaptureHandle(StopSender stop, std::shared_ptr<SampleBuffer> buffer,
                             std::thread thread)
    : stop_(std::move(stop)), buffer_(std::move(buffer)), thread_(std::move(thread)) {}

CaptureHandle& CaptureHandle::operator=(CaptureHandle&& other) noexcept {
  if (this != &other) {
    // Ends the capture held so far. It also leaves thread_ unjoinable, which the move below needs:
    // assigning to a joinable std::thread terminates the program.
    release();
    stop_ = std::move(other.stop_);
    buffer_ = std::move(other.buffer_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

CaptureHandle::~CaptureHandle() {
  release();
}

void CaptureHandle::release() {
  stop_.send();
  // Detaching instead of joining keeps a dropped handle from blocking while the device closes.
  // After stop_capture has joined, or after a move, there is nothing left to detach.
  if (thread_.joinable()) thread_.detach();
}

Result<CaptureHandle> start_capture(std::shared_ptr<platform::AudioHost> host) {
  auto buffer = std::make_shared<SampleBuffer>();
  auto stop = std::make_shared<StopChannel>();
  std::promise<Result<void>> ready;
  auto ready_result = ready.get_future();

  std::thread thread(run_capture, std::move(host), std::move(ready), stop, buffer);
  // From here on each return without a handle closes the channel through this sender's destructor,
  // so a late thread cannot keep recording.
  StopSender stop_sender(std::move(stop));

  // A promise destroyed without a value also makes the future ready, so a thread that ended early
  // is noticed before the deadline.
  if (ready_result.wait_until(std::chrono::steady_clock::now() + READY_TIMEOUT) !=
      std::future_status::ready) {
    // The thread may still open its stream; it then finds the stop channel closed.
    thread.detach();
    return Error{"timed out waiting for input stream"};
  }
  Result<void> report = Error{"input stream ended before it was ready"};
  try {
    report = ready_result.get();
  } catch (const std::future_error&) {
    // The thread ended without a word; the default report stands.
  }
  if (!report) {
    // A thread that reported a failure (or none) is already on its way out.
    thread.join();
    return report.error();
  }
  return CaptureHandle(std::move(stop_sender), std::move(buffer), std::move(thread));
}

std::vector<float> stop_capture(CaptureHandle handle) {
  handle.stop_.send();
  // Joining before the copy means the stream is closed and its last block is already in the
  // buffer.
  if (handle.thread_.joinable()) handle.thread_.join();
  return handle.buffer_->copy();
}

}  // namespace quorlet::audio
