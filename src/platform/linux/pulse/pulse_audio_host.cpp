/*
 * Finds the sound server's default microphone and records from it through libpulse's asynchronous
 * API. `default_input_device` opens a connection, asks for the default source's name and then its
 * details, and returns a device that shares the connection with the streams it builds. A stream is
 * connected paused, and `start` lets the data flow to the callbacks on the connection's event
 * thread. Requests are made with the mainloop lock held; waiting gives the lock up until a
 * callback signals the loop.
 */
#include "platform/linux/pulse/pulse_audio_host.h"

#include <pulse/pulseaudio.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/log.h"

namespace quorlet::platform {

namespace {

// Small blocks keep what a stop cuts off (the block still in flight) to a few milliseconds.
constexpr pa_usec_t k_block_usec = 20000;

// Holds the mainloop lock for a scope. Callbacks already run with it held on the event thread,
// where taking it again is not allowed, so they must not use this class.
class MainloopLock {
 public:
  explicit MainloopLock(pa_threaded_mainloop* loop) : loop_(loop) {
    pa_threaded_mainloop_lock(loop_);
  }
  MainloopLock(const MainloopLock&) = delete;
  MainloopLock& operator=(const MainloopLock&) = delete;
  ~MainloopLock() { pa_threaded_mainloop_unlock(loop_); }

 private:
  pa_threaded_mainloop* loop_;
};

// Wakes all waiters on the loop, whatever they wait for, so each one checks its own condition
// again. The 0 means the event thread does not pause for them.
void signal_loop(pa_threaded_mainloop* loop) {
  pa_threaded_mainloop_signal(loop, 0);
}

// One connection to the server with its own event thread, which runs every callback.
class Connection {
 public:
  static Result<std::shared_ptr<Connection>> open(const std::string& application_name) {
    // Owned from the start, so each early return below lets the destructor free what exists by
    // then.
    std::shared_ptr<Connection> connection(new Connection());
    connection->loop_ = pa_threaded_mainloop_new();
    if (!connection->loop_) return Error{"cannot create the PulseAudio main loop"};
    connection->context_ =
        pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), application_name.c_str());
    if (!connection->context_) return Error{"cannot create a PulseAudio context"};
    // Set before connecting, so no state change goes unsignalled. No lock is needed yet, as the
    // event thread starts later.
    pa_context_set_state_callback(
        connection->context_,
        [](pa_context*, void* loop) { signal_loop(static_cast<pa_threaded_mainloop*>(loop)); },
        connection->loop_);
    // A dictation tool should not start a sound server as a side effect.
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return Error{connection->last_error()};
    }
    if (pa_threaded_mainloop_start(connection->loop_) < 0) {
      return Error{"cannot start the PulseAudio main loop"};
    }
    // Declared after `connection`, so an error return releases the lock before the destructor
    // runs; that destructor takes the lock itself and joins the event thread.
    MainloopLock lock(connection->loop_);
    for (;;) {
      // The state is read with the lock held and before waiting, so a change cannot slip in
      // between the check and the wait.
      const auto state = pa_context_get_state(connection->context_);
      if (state == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(state)) return Error{connection->last_error()};
      pa_threaded_mainloop_wait(connection->loop_);
    }
    return connection;
  }

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The context goes first, under the lock, because it uses the loop. The loop is stopped after
  // the lock is released, since stopping joins the event thread, which may need the lock to
  // finish. For the same reason the last reference must not be dropped on the event thread.
  ~Connection() {
    if (context_) {
      MainloopLock lock(loop_);
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) {
      pa_threaded_mainloop_stop(loop_);
      pa_threaded_mainloop_free(loop_);
    }
  }

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return context_; }
  std::string last_error() const { return pa_strerror(pa_context_errno(context_)); }

  // With the loop locked: waits until the operation is done (or cancelled by a failure).
  bool wait_for(pa_operation* operation) const {
    // libpulse returns null when it could not issue the request at all.
    if (!operation) return false;
    // A lost connection cancels the operation without running its own callback. The context's
    // state callback still signals the loop, so this wait ends.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
      pa_threaded_mainloop_wait(loop_);
    }
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
  }

 private:
  Connection() = default;

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

class PulseStream : public InputStream {
 public:
  // Returns a stream that is connected but delivers nothing until `start`. Formats map to the
  // host's byte order, so samples reach the callback without conversion.
  static Result<std::unique_ptr<InputStream>> build(std::shared_ptr<Connection> connection,
                                                    const std::string& source,
                                                    const StreamConfig& config,
                                                    DataCallback on_data, ErrorCallback on_error) {
    pa_sample_spec sample_spec{};
    switch (config.format) {
      case SampleFormat::I16:
        sample_spec.format = PA_SAMPLE_S16NE;
        break;
      case SampleFormat::F32:
        sample_spec.format = PA_SAMPLE_FLOAT32NE;
        break;
      case SampleFormat::U16:
        return Error{"PulseAudio has no unsigned 16-bit sample format"};
    }
    sample_spec.rate = config.sample_rate;
    // Checked before the cast to 8 bits: 258 channels would turn into 2 and pass the validity
    // check below.
    if (config.channels > PA_CHANNELS_MAX) return Error{pa_strerror(PA_ERR_INVALID)};
    sample_spec.channels = static_cast<std::uint8_t>(config.channels);
    if (!pa_sample_spec_valid(&sample_spec)) return Error{pa_strerror(PA_ERR_INVALID)};

    std::unique_ptr<PulseStream> stream(new PulseStream(std::move(connection), config.format,
                                                        std::move(on_data), std::move(on_error)));
    // `connect` has released the lock when it returns, so on failure the stream's destructor can
    // take it.
    if (auto connected = stream->connect(source, sample_spec); !connected) return connected.error();
    return std::unique_ptr<InputStream>(std::move(stream));
  }

  // Events are dispatched with the lock held, so once the callbacks are cleared under it none can
  // reach this object again. `stream_` is null when its creation failed. The stream must not be
  // destroyed from its own callbacks, where the lock cannot be taken.
  ~PulseStream() override {
    if (!stream_) return;
    MainloopLock lock(connection_->loop());
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  Result<void> start() override {
    MainloopLock lock(connection_->loop());
    // Lives on this stack frame. That works because `wait_for` returns only when the operation is
    // done or cancelled, after which the callback no longer writes here.
    struct Uncork {
      pa_threaded_mainloop* loop;
      bool succeeded = false;
    } uncork{connection_->loop()};
    auto* operation = pa_stream_cork(
        stream_, 0,
        [](pa_stream*, int success, void* data) {
          auto* u = static_cast<Uncork*>(data);
          u->succeeded = success != 0;
          signal_loop(u->loop);
        },
        &uncork);
    // Two separate checks: the operation can complete with an answer from the server that says the
    // uncork failed.
    if (!connection_->wait_for(operation) || !uncork.succeeded) {
      return Error{connection_->last_error()};
    }
    started_ = true;
    return success();
  }

 private:
  PulseStream(std::shared_ptr<Connection> connection, SampleFormat format, DataCallback on_data,
              ErrorCallback on_error)
      : connection_(std::move(connection)),
        format_(format),
        on_data_(std::move(on_data)),
        on_error_(std::move(on_error)) {}

  Result<void> connect(const std::string& source, const pa_sample_spec& sample_spec) {
    MainloopLock lock(connection_->loop());
    stream_ = pa_stream_new(connection_->context(), "Microphone", &sample_spec, nullptr);
    if (!stream_) return Error{connection_->last_error()};
    pa_stream_set_state_callback(stream_, &PulseStream::on_state, this);
    pa_stream_set_read_callback(stream_, &PulseStream::on_read, this);

    // The value -1 leaves a field to the server; only the fragment size is chosen. At 48000 Hz,
    // mono, 16 bits, 20000 microseconds are 960 samples, so `fragsize` is 1920 bytes.
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(k_block_usec, &sample_spec));
    // Corked means paused, so no audio arrives before `start`. The latency flag asks the server to
    // fit the source's latency to the fragment size.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream_, source.c_str(), &attributes, flags) < 0) {
      return Error{connection_->last_error()};
    }
    for (;;) {
      const auto state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) return success();
      if (!PA_STREAM_IS_GOOD(state)) return Error{connection_->last_error()};
      pa_threaded_mainloop_wait(connection_->loop());
    }
  }

  // Reports a failure only after `start` has succeeded; before that, `connect` or `start` returns
  // the error to its caller. The signal is sent for each change, as those two may be waiting.
  static void on_state(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED && self->started_) {
      self->on_error_(self->connection_->last_error());
    }
    signal_loop(self->connection_->loop());
  }

  static void on_read(pa_stream* stream, std::size_t, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    // One notification can cover several fragments, so the loop reads until none are left.
    while (pa_stream_readable_size(stream) > 0) {
      const void* bytes = nullptr;
      std::size_t size = 0;
      if (pa_stream_peek(stream, &bytes, &size) < 0) {
        self->on_error_(self->connection_->last_error());
        return;
      }
      // Size 0 means the buffer is empty; there is no fragment to drop then.
      if (size == 0) return;
      // A hole (no data but a size) is skipped like the data it stands for.
      if (bytes) self->deliver(bytes, size);
      // Peeking returns the same fragment until it is dropped. The bytes are valid only up to
      // here, so a receiver that needs the samples later must copy them.
      pa_stream_drop(stream);
    }
  }

  // `build` refuses U16, so what is not I16 here is F32.
  void deliver(const void* bytes, std::size_t size) {
    if (format_ == SampleFormat::I16) {
      deliver_as<std::int16_t>(bytes, size);
    } else {
      deliver_as<float>(bytes, size);
    }
  }

  template <class Sample>
  void deliver_as(const void* bytes, std::size_t size) {
    // Rounds down to whole samples: 1921 bytes of 16-bit audio give 960 samples, and the odd byte
    // is ignored.
    const std::size_t count = size / sizeof(Sample);
    // An aligned block is passed on without a copy. Reading samples through a misaligned pointer
    // is undefined, so such a block is copied first.
    if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(Sample) == 0) {
      on_data_(std::span<const Sample>(static_cast<const Sample*>(bytes), count));
      return;
    }
    std::vector<Sample> aligned(count);
    std::memcpy(aligned.data(), bytes, count * sizeof(Sample));
    on_data_(std::span<const Sample>(aligned));
  }

  std::shared_ptr<Connection> connection_;
  SampleFormat format_;
  DataCallback on_data_;
  ErrorCallback on_error_;
  pa_stream* stream_ = nullptr;
  bool started_ = false;  // only touched with the loop locked
};

// Keeps the connection alive, and with it the event thread, between the lookup and the streams
// built later. The name and sample format are those found at the lookup; a later change of default
// source does not affect them.
class PulseDevice : public InputDevice {
 public:
  PulseDevice(std::shared_ptr<Connection> connection, std::string source,
              pa_sample_spec sample_spec)
      : connection_(std::move(connection)), source_(std::move(source)), spec_(sample_spec) {}

  Result<InputConfig> default_input_config() override {
    if (!pa_sample_spec_valid(&spec_)) return Error{pa_strerror(PA_ERR_INVALID)};
    return InputConfig{pulse_sample_format_name(spec_.format), spec_.channels, spec_.rate};
  }

  Result<std::unique_ptr<InputStream>> build_input_stream(const StreamConfig& config,
                                                          DataCallback on_data,
                                                          ErrorCallback on_error) override {
    return PulseStream::build(connection_, source_, config, std::move(on_data),
                              std::move(on_error));
  }

 private:
  std::shared_ptr<Connection> connection_;
  std::string source_;
  pa_sample_spec spec_;
};

// Filled by the two callbacks on the event thread while `default_input_device` waits. `found`
// stays false when the named source no longer exists.
struct DefaultSource {
  pa_threaded_mainloop* loop = nullptr;
  std::string name;
  bool found = false;
  bool monitor = false;
  pa_sample_spec sample_spec{};
};

}  // namespace

PulseAudioHost::PulseAudioHost(std::string application_name)
    : application_name_(std::move(application_name)) {}

std::unique_ptr<InputDevice> PulseAudioHost::default_input_device() {
  auto connection = Connection::open(application_name_);
  if (!connection) {
    log::warn(log::k_audio, "cannot reach the sound server: {}", connection.error().text);
    return nullptr;
  }
  auto& server = **connection;
  DefaultSource source;
  source.loop = server.loop();
  {
    // The scope ends before `connection` is destroyed, on the early returns too, because its
    // destructor takes this lock.
    MainloopLock lock(server.loop());
    auto* info_request = pa_context_get_server_info(
        server.context(),
        [](pa_context*, const pa_server_info* info, void* data) {
          auto* s = static_cast<DefaultSource*>(data);
          // Copied, since the server info is valid only during the callback.
          if (info && info->default_source_name) s->name = info->default_source_name;
          signal_loop(s->loop);
        },
        &source);
    // The second request needs the name from the first, so they run one after the other.
    if (!server.wait_for(info_request) || source.name.empty()) return nullptr;
    auto* source_request = pa_context_get_source_info_by_name(
        server.context(), source.name.c_str(),
        [](pa_context*, const pa_source_info* info, int end, void* data) {
          auto* s = static_cast<DefaultSource*>(data);
          // The callback runs for the matching source with `end` 0 and once more with a nonzero
          // `end` and no info, which must not overwrite the result.
          if (end == 0 && info) {
            s->found = true;
            s->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
            s->sample_spec = info->sample_spec;
          }
          signal_loop(s->loop);
        },
        &source);
    if (!server.wait_for(source_request)) return nullptr;
  }
  // The server falls back to the monitor of a sink when it has no microphone; recording
  // what the speakers play is not what the user asked for.
  if (!source.found || source.monitor) return nullptr;
  return std::make_unique<PulseDevice>(std::move(*connection), source.name, source.sample_spec);
}

// Names a format by type and size, adding a byte order only when it differs from the host's. On a
// little-endian machine S16LE gives "I16" and S16BE gives "I16BE"; single-byte formats have no
// order to tell.
std::string pulse_sample_format_name(pa_sample_format_t format) {
  constexpr bool little_endian_host = std::endian::native == std::endian::little;
  auto ordered = [](std::string base, bool little_endian) {
    if (little_endian == little_endian_host) return base;
    return base + (little_endian ? "LE" : "BE");
  };
  switch (format) {
    case PA_SAMPLE_U8:
      return "U8";
    case PA_SAMPLE_ALAW:
      return "ALAW";
    case PA_SAMPLE_ULAW:
      return "ULAW";
    case PA_SAMPLE_S16LE:
      return ordered("I16", true);
    case PA_SAMPLE_S16BE:
      return ordered("I16", false);
    case PA_SAMPLE_FLOAT32LE:
      return ordered("F32", true);
    case PA_SAMPLE_FLOAT32BE:
      return ordered("F32", false);
    case PA_SAMPLE_S32LE:
      return ordered("I32", true);
    case PA_SAMPLE_S32BE:
      return ordered("I32", false);
    case PA_SAMPLE_S24LE:
      return ordered("I24", true);
    case PA_SAMPLE_S24BE:
      return ordered("I24", false);
    case PA_SAMPLE_S24_32LE:
      return ordered("I24_32", true);
    case PA_SAMPLE_S24_32BE:
      return ordered("I24_32", false);
    default:
      return "INVALID";
  }
}

}  // namespace quorlet::platform
