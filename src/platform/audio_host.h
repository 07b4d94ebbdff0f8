#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/error.h"

namespace quorlet::platform {

// The sample formats an input stream can deliver.
enum class SampleFormat { I16, U16, F32 };

constexpr std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::I16:
      return "I16";
    case SampleFormat::U16:
      return "U16";
    case SampleFormat::F32:
      return "F32";
  }
  return "";
}

// What a device delivers when nobody asks for anything else. The format is a name such as
// "I16", "U16", "F32", "I32", "U8" or "F64", so that a device can report formats no stream
// delivers.
struct InputConfig {
  std::string sample_format;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
};

struct StreamConfig {
  SampleFormat format = SampleFormat::F32;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
};

// One block of interleaved samples in the stream's format.
using InputBlock = std::variant<std::span<const std::int16_t>, std::span<const std::uint16_t>,
                                std::span<const float>>;
using DataCallback = std::function<void(InputBlock)>;
using ErrorCallback = std::function<void(const std::string& text)>;

class InputStream {
 public:
  // Closes the stream: once the destructor returns, no callback runs any more.
  virtual ~InputStream() = default;
  virtual Result<void> start() = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual Result<InputConfig> default_input_config() = 0;
  // Callbacks run on the audio library's own thread: data for every delivered block, error
  // for stream failures after the start.
  virtual Result<std::unique_ptr<InputStream>> build_input_stream(const StreamConfig& config,
                                                                  DataCallback on_data,
                                                                  ErrorCallback on_error) = 0;
};

// The system's audio input. Each call looks the default device up again, so a change of the
// default microphone takes effect at the next capture.
class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // None when the system has no default input device.
  virtual std::unique_ptr<InputDevice> default_input_device() = 0;
};

}  // namespace quorlet::platform
