/*
 * Plays a sine wave on the default speaker from a background thread. The constructor starts the
 * thread and waits until it reports playing or failed; the thread then keeps the device buffer
 * filled until the destructor sets the stop flag. The atomic flags carry the state between the two
 * threads, and failure() turns them into a message.
 */
#include "platform_windows/support/wasapi_tone.h"

#include <windows.h>
// windows.h first
#include <audioclient.h>
#include <ksmedia.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "platform_windows/support/win32_text_window.h"

namespace quorlet::testing {

using Microsoft::WRL::ComPtr;

WasapiTone::WasapiTone(double frequency, float amplitude) {
  thread_ = std::jthread([this, frequency, amplitude] { run(frequency, amplitude); });
  // The result of the wait is dropped: after a timeout neither flag is set, and failure() reports
  // that the tone did not start.
  eventually([this] { return playing_ || failed_; });
}

WasapiTone::~WasapiTone() {
  // The loop in run watches this flag. thread_ is the last member, so it is destroyed, and thereby
  // joined, while the flags it reads still exist.
  stopping_ = true;
}

std::string WasapiTone::failure() const {
  if (failed_) return failure_;
  return playing_ ? "" : "the tone did not start";
}

void WasapiTone::run(double frequency, float amplitude) {
  auto fail = [this](const char* what) {
    // The text is stored before the flag is raised, because failure() reads failure_ from another
    // thread once it sees failed_.
    failure_ = what;
    failed_ = true;
  };
  ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    ComPtr<IMMDeviceEnumerator> enumerator;
    ComPtr<IMMDevice> device;
    ComPtr<IAudioClient> client;
    ComPtr<IAudioRenderClient> render;
    if (FAILED(::CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                  IID_PPV_ARGS(&enumerator))) ||
        FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device)) ||
        FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, &client))) {
      fail("no speaker");
      ::CoUninitialize();
      return;
    }
    constexpr DWORD rate = 48000;
    WAVEFORMATEXTENSIBLE format{};
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.nChannels = 1;
    format.Format.nSamplesPerSec = rate;
    format.Format.wBitsPerSample = 32;
    // One channel of 32-bit floats takes 4 bytes a frame, so a second takes 48000 * 4 = 192000
    // bytes.
    format.Format.nBlockAlign = 4;
    format.Format.nAvgBytesPerSec = rate * 4;
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    format.Samples.wValidBitsPerSample = 32;
    format.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    UINT32 buffer_frames = 0;
    // Shared mode normally expects the device's mix format; the conversion flags let it take this
    // mono float format. The duration counts units of 100 ns, so 2000000 asks for 200 ms.
    if (FAILED(client->Initialize(
            AUDCLNT_SHAREMODE_SHARED,
            AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY, 2000000,
            0, &format.Format, nullptr)) ||
        FAILED(client->GetBufferSize(&buffer_frames)) ||
        FAILED(client->GetService(IID_PPV_ARGS(&render)))) {
      fail("cannot open the speaker");
      ::CoUninitialize();
      return;
    }
    // Phase advance per frame: about 0.0576 radians at 440 Hz. The phase carries over from one
    // buffer to the next, so the wave has no jumps.
    const double step = 2 * std::numbers::pi * frequency / rate;
    double phase = 0;
    bool started = false;
    while (!stopping_) {
      UINT32 padding = 0;
      client->GetCurrentPadding(&padding);
      // The padding is what is queued but not yet played; only the rest of the buffer may be
      // written.
      const UINT32 frames = buffer_frames - padding;
      BYTE* data = nullptr;
      if (frames > 0 && SUCCEEDED(render->GetBuffer(frames, &data))) {
        auto* samples = reinterpret_cast<float*>(data);
        for (UINT32 i = 0; i < frames; ++i) {
          samples[i] = amplitude * static_cast<float>(std::sin(phase));
          phase += step;
        }
        render->ReleaseBuffer(frames, 0);
      }
      // Start comes after the first fill, so playback does not begin on an empty buffer.
      if (!started) {
        started = SUCCEEDED(client->Start());
        if (!started) {
          fail("cannot start the speaker");
          break;
        }
        playing_ = true;
      }
      // Much shorter than the 200 ms buffer, which is refilled long before it runs dry.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    client->Stop();
  }
  ::CoUninitialize();
}

}  // namespace quorlet::testing
