/*
 * Captures microphone audio through WASAPI, with a dedicated thread for each stream. The host
 * turns the default endpoint into an id string, the device reopens that id for a format query or a
 * stream, and the stream keeps its audio client entirely inside run(). Caller and capture thread
 * meet through three events and two promises: opening and starting both block the caller until the
 * capture thread has answered. Packets then go from read_packets() through deliver() to the data
 * callback on the capture thread, so destroying the stream from a callback would make that thread
 * join itself.
 */
#include "platform/windows/wasapi/wasapi_audio_host.h"

#include <audioclient.h>
#include <ksmedia.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <cstdio>
#include <future>
#include <thread>
#include <vector>

#include "core/log.h"

namespace quorlet::platform {

using Microsoft::WRL::ComPtr;

namespace {

// What the engine may buffer beyond one wake-up, in 100-nanosecond units: 200 ms.
constexpr REFERENCE_TIME k_buffer_duration = 2000000;

// A removed device gets a plain message and `what` is dropped. Any other failure is `what` with
// the code as eight hex digits, so E_ACCESSDENIED ends in "(0x80070005)": ten characters and a
// terminator, which fit the 16-byte buffer.
Error com_error(std::string_view what, HRESULT result) {
  if (result == AUDCLNT_E_DEVICE_INVALIDATED) return Error{"the microphone was removed"};
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  std::string text(what);
  text.append(" (");
  text.append(code);
  text.append(")");
  return Error{std::move(text)};
}

// COM for the calls of one scope. A thread whose apartment is already single-threaded keeps
// it: the audio objects work in either.
class ComScope {
 public:
  ComScope() : result_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    // S_FALSE, given when the thread had already joined this kind of apartment, counts as success
    // and needs its own CoUninitialize. RPC_E_CHANGED_MODE is a failure that added no reference,
    // so there is nothing to balance.
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }

 private:
  HRESULT result_;
};

// Frees memory that COM allocated for the caller, on every way out of the scope. Null is allowed,
// since CoTaskMemFree ignores it.
class CoTaskMemory {
 public:
  explicit CoTaskMemory(void* memory) : memory_(memory) {}
  CoTaskMemory(const CoTaskMemory&) = delete;
  CoTaskMemory& operator=(const CoTaskMemory&) = delete;
  ~CoTaskMemory() { ::CoTaskMemFree(memory_); }

 private:
  void* memory_;
};

class EventHandle {
 public:
  // Auto-reset and initially unsignalled: a wait that succeeds clears the event, so nobody has to
  // reset it. A failed creation leaves a null handle, which WasapiStream::open() checks for before
  // it starts the thread.
  EventHandle() : handle_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  EventHandle(const EventHandle&) = delete;
  EventHandle& operator=(const EventHandle&) = delete;
  ~EventHandle() {
    if (handle_) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Needs COM initialised on the calling thread, so callers hold a ComScope for as long as they use
// the result.
Result<ComPtr<IMMDevice>> open_device(const std::wstring& id) {
  ComPtr<IMMDeviceEnumerator> enumerator;
  HRESULT result = ::CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                      IID_PPV_ARGS(&enumerator));
  if (FAILED(result)) return com_error("cannot list the audio devices", result);
  ComPtr<IMMDevice> device;
  result = enumerator->GetDevice(id.c_str(), &device);
  if (FAILED(result)) return com_error("cannot open the microphone", result);
  return device;
}

Result<ComPtr<IAudioClient>> open_client(const std::wstring& id) {
  auto device = open_device(id);
  if (!device) return device.error();
  ComPtr<IAudioClient> client;
  const HRESULT result = (*device)->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, &client);
  if (FAILED(result)) return com_error("cannot open the microphone", result);
  return client;
}

// Describes interleaved samples. Two channels of 16 bits at 48000 Hz give a block of 2 * 16 / 8 =
// 4 bytes and 192000 bytes per second. Any format other than F32 becomes 16-bit PCM, which is why
// open() refuses U16 beforehand.
WAVEFORMATEXTENSIBLE stream_format(const StreamConfig& config) {
  const WORD bits = config.format == SampleFormat::F32 ? 32 : 16;
  WAVEFORMATEXTENSIBLE format{};
  format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  format.Format.nChannels = config.channels;
  format.Format.nSamplesPerSec = config.sample_rate;
  format.Format.wBitsPerSample = bits;
  format.Format.nBlockAlign = static_cast<WORD>(config.channels * bits / 8);
  format.Format.nAvgBytesPerSec = config.sample_rate * format.Format.nBlockAlign;
  // Counts only the bytes that follow the basic WAVEFORMATEX header: 40 - 18 = 22.
  format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  format.Samples.wValidBitsPerSample = bits;
  format.SubFormat = config.format == SampleFormat::F32 ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
                                                        : KSDATAFORMAT_SUBTYPE_PCM;
  return format;
}

class WasapiStream : public InputStream {
 public:
  static Result<std::unique_ptr<InputStream>> open(const std::wstring& device_id,
                                                   const StreamConfig& config, DataCallback on_data,
                                                   ErrorCallback on_error) {
    if (config.format == SampleFormat::U16) {
      return Error{"WASAPI has no unsigned 16-bit sample format"};
    }
    std::unique_ptr<WasapiStream> stream(
        new WasapiStream(config, std::move(on_data), std::move(on_error)));
    if (!stream->stop_.get() || !stream->start_.get() || !stream->ready_.get()) {
      return Error{"cannot create the capture events"};
    }
    std::promise<Result<void>> opened;
    auto result = opened.get_future();
    // The thread borrows the stream through a raw pointer. That holds because the stream lives on
    // the heap, so moving the unique_ptr does not move it, and because its destructor joins the
    // thread before any member goes away.
    stream->thread_ =
        std::jthread([stream = stream.get(), device_id, opened = std::move(opened)]() mutable {
          stream->run(device_id, std::move(opened));
        });
    // Waits for run() to report, which it does on each of its paths before serving events. On
    // failure the stream is destroyed on return, and its destructor joins the thread.
    if (auto built = result.get(); !built) return built.error();
    return std::unique_ptr<InputStream>(std::move(stream));
  }

  // The stop must be signalled before the join, as the loop waits without a timeout. Callbacks may
  // still run until the join returns, so whatever they refer to must outlive this destructor.
  ~WasapiStream() override {
    ::SetEvent(stop_.get());
    if (thread_.joinable()) thread_.join();
  }

  Result<void> start() override {
    // A promise can be fulfilled only once, so each call installs a new one. It has to be in place
    // before the event is set, because the capture thread writes to it on waking; for the same
    // reason calls must not overlap.
    started_ = std::promise<Result<void>>();
    auto result = started_.get_future();
    ::SetEvent(start_.get());
    return result.get();
  }

 private:
  WasapiStream(const StreamConfig& config, DataCallback on_data, ErrorCallback on_error)
      : config_(config), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}

  // The whole life of the audio client, on the stream's own thread: it opens the client and
  // reports, then serves start requests and captured blocks until the stop.
  void run(const std::wstring& device_id, std::promise<Result<void>> opened) {
    // Declared first so that it is destroyed last: the client and the capture service must be
    // released before COM is uninitialised on this thread.
    ComScope com;
    auto client = open_client(device_id);
    if (!client) {
      opened.set_value(client.error());
      return;
    }
    const auto format = stream_format(config_);
    // The engine converts when the asked format differs from its own mix format.
    const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                        AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    HRESULT result = (*client)->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, k_buffer_duration, 0,
                                           reinterpret_cast<const WAVEFORMATEX*>(&format), nullptr);
    if (FAILED(result)) {
      opened.set_value(com_error("cannot open the capture stream", result));
      return;
    }
    // An event-driven client must have its event before Start(), which fails otherwise.
    result = (*client)->SetEventHandle(ready_.get());
    if (FAILED(result)) {
      opened.set_value(com_error("cannot open the capture stream", result));
      return;
    }
    ComPtr<IAudioCaptureClient> capture;
    result = (*client)->GetService(IID_PPV_ARGS(&capture));
    if (FAILED(result)) {
      opened.set_value(com_error("cannot open the capture stream", result));
      return;
    }
    // Reported only once every set-up step has succeeded. From here on the owner may call start()
    // or destroy the stream.
    opened.set_value(success());

    // The order is a priority: when several events are signalled, the wait reports the lowest
    // index. Stop therefore wins over start, and start over waiting audio. The index is also what
    // the branches below compare, so 1 is start and 2 is ready.
    const HANDLE waits[] = {stop_.get(), start_.get(), ready_.get()};
    bool failed = false;
    for (;;) {
      const DWORD woken = ::WaitForMultipleObjects(3, waits, FALSE, INFINITE);
      if (woken == WAIT_OBJECT_0 + 1) {
        // A client that is already running refuses a second Start(); the caller gets that as an
        // error.
        result = (*client)->Start();
        started_.set_value(FAILED(result)
                               ? Result<void>(com_error("cannot start the capture", result))
                               : success());
      } else if (woken == WAIT_OBJECT_0 + 2) {
        // The loop goes on after a failure instead of ending, because a later start() would
        // otherwise wait forever for its answer.
        if (failed) continue;
        if (const auto read = read_packets(*capture.Get()); !read) {
          // A removed device stays silent: report it once and wait for the stop.
          failed = true;
          on_error_(read.error().text);
        }
      } else {
        // Reached for the stop event and also when the wait itself fails, which would otherwise
        // spin.
        break;
      }
    }
    (*client)->Stop();
  }

  // Empties the queue before returning, since an event does not count: several packets may be
  // waiting behind one wake-up. A next packet size of 0 is the normal end.
  Result<void> read_packets(IAudioCaptureClient& capture) {
    for (;;) {
      UINT32 frames_ready = 0;
      HRESULT result = capture.GetNextPacketSize(&frames_ready);
      if (FAILED(result)) return com_error("capture failed", result);
      if (frames_ready == 0) return success();
      BYTE* data = nullptr;
      UINT32 frames = 0;
      DWORD flags = 0;
      result = capture.GetBuffer(&data, &frames, &flags, nullptr, nullptr);
      if (FAILED(result)) return com_error("capture failed", result);
      // Counts samples over all channels: 480 stereo frames are 960 samples. The callback has to
      // run before ReleaseBuffer, after which `data` is no longer valid.
      deliver(data, static_cast<std::size_t>(frames) * config_.channels,
              (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0);
      result = capture.ReleaseBuffer(frames);
      if (FAILED(result)) return com_error("capture failed", result);
    }
  }

  void deliver(const BYTE* data, std::size_t samples, bool silent) {
    if (config_.format == SampleFormat::F32) {
      deliver_as<float>(data, samples, silent);
    } else {
      deliver_as<std::int16_t>(data, samples, silent);
    }
  }

  // In both cases the span is valid only during the callback, which must copy what it keeps: it
  // views either the local zeros or the engine's own buffer. Silent packets keep their full sample
  // count, so the recording does not get shorter.
  template <class Sample>
  void deliver_as(const BYTE* data, std::size_t samples, bool silent) {
    // A silent packet's data is to be taken as zeros, whatever the buffer holds.
    if (silent) {
      const std::vector<Sample> zeros(samples);
      on_data_(std::span<const Sample>(zeros));
      return;
    }
    on_data_(std::span<const Sample>(reinterpret_cast<const Sample*>(data), samples));
  }

  // Set before the thread starts and not changed afterwards, so the capture thread reads it
  // without a lock.
  StreamConfig config_;
  DataCallback on_data_;
  ErrorCallback on_error_;
  EventHandle stop_;
  EventHandle start_;
  EventHandle ready_;
  std::promise<Result<void>> started_;
  std::jthread thread_;
};

class WasapiDevice : public InputDevice {
 public:
  explicit WasapiDevice(std::wstring id) : id_(std::move(id)) {}

  // Gives the engine's shared-mode mix format for this endpoint. A stream may ask for another one,
  // as the engine converts.
  Result<InputConfig> default_input_config() override {
    ComScope com;
    auto client = open_client(id_);
    if (!client) return client.error();
    WAVEFORMATEX* mix = nullptr;
    const HRESULT result = (*client)->GetMixFormat(&mix);
    if (FAILED(result)) return com_error("cannot read the microphone's format", result);
    // GetMixFormat allocates the structure. The result is built from its values before `owned`
    // frees it.
    CoTaskMemory owned(mix);
    return InputConfig{wasapi_sample_format_name(*mix), mix->nChannels,
                       static_cast<std::uint32_t>(mix->nSamplesPerSec)};
  }

  Result<std::unique_ptr<InputStream>> build_input_stream(const StreamConfig& config,
                                                          DataCallback on_data,
                                                          ErrorCallback on_error) override {
    return WasapiStream::open(id_, config, std::move(on_data), std::move(on_error));
  }

 private:
  std::wstring id_;
};

}  // namespace

// Null stands for every failure, including a machine with no capture endpoint; only a failure to
// create the enumerator is logged.
std::unique_ptr<InputDevice> WasapiAudioHost::default_input_device() {
  ComScope com;
  ComPtr<IMMDeviceEnumerator> enumerator;
  HRESULT result = ::CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                      IID_PPV_ARGS(&enumerator));
  if (FAILED(result)) {
    log::warn(log::k_audio, "cannot list the audio devices: {}",
              com_error("CoCreateInstance", result).text);
    return nullptr;
  }
  ComPtr<IMMDevice> device;
  result = enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &device);
  if (FAILED(result)) return nullptr;
  LPWSTR id = nullptr;
  result = device->GetId(&id);
  if (FAILED(result)) return nullptr;
  CoTaskMemory owned(id);
  // The device makes its own wstring from `id` before `owned` frees the system's copy.
  return std::make_unique<WasapiDevice>(id);
}

// Float and integer are told apart first, then the width picks the name. An extensible format with
// the float subformat and 32 bits gives "F32"; one with an unknown subformat gives "tag 65534",
// the decimal value of the extensible tag.
std::string wasapi_sample_format_name(const WAVEFORMATEX& format) {
  bool is_float = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  bool is_integer = format.wFormatTag == WAVE_FORMAT_PCM;
  // The cast reads past WAVEFORMATEX, so it is allowed only when cbSize promises the 22 further
  // bytes. A shorter one leaves both flags false and ends in the "tag" form.
  if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
      format.cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
    is_float = extensible.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    is_integer = extensible.SubFormat == KSDATAFORMAT_SUBTYPE_PCM;
  }
  const std::string bits = std::to_string(format.wBitsPerSample);
  if (is_float && (format.wBitsPerSample == 32 || format.wBitsPerSample == 64)) {
    return "F" + bits;
  }
  // PCM of 8 bits is unsigned, while the wider widths are signed, hence "U" here and "I" below.
  if (is_integer && format.wBitsPerSample == 8) return "U8";
  if (is_integer &&
      (format.wBitsPerSample == 16 || format.wBitsPerSample == 24 || format.wBitsPerSample == 32)) {
    return "I" + bits;
  }
  return "tag " + std::to_string(format.wFormatTag);
}

}  // namespace quorlet::platform
