#pragma once

#include <pulse/sample.h>

#include <string>

#include "platform/audio_host.h"

namespace quorlet::platform {

// The microphone through a PulseAudio server (PipeWire's Pulse server included): the
// server's default source with its own sample spec. Every device found opens its own
// connection, so a capture never depends on the one before.
class PulseAudioHost : public AudioHost {
 public:
  explicit PulseAudioHost(std::string application_name = "Quorlet");
  std::unique_ptr<InputDevice> default_input_device() override;

 private:
  std::string application_name_;
};

// A PulseAudio sample format named in the style of the stream formats: "I16", "F32", "U8",
// "I32", "I24", "ALAW"…; formats in the foreign byte order carry "LE" or "BE".
std::string pulse_sample_format_name(pa_sample_format_t format);

}  // namespace quorlet::platform
