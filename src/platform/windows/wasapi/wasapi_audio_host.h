#pragma once

#include <windows.h>
// windows.h first
#include <mmreg.h>

#include <string>

#include "platform/audio_host.h"

namespace quorlet::platform {

// The microphone through WASAPI: the default capture endpoint of the console role, in shared
// mode. Each device found is kept by its endpoint id and opened again for every use, so the
// COM objects never outlive the thread and apartment that made them. A stream captures on a
// thread of its own, woken by the audio engine for every block.
class WasapiAudioHost : public AudioHost {
 public:
  std::unique_ptr<InputDevice> default_input_device() override;
};

// A WASAPI format named in the style of the stream formats: "I16", "F32", "U8", "I24",
// "I32", "F64"; a format of no such kind is "tag " + its format tag in decimal.
std::string wasapi_sample_format_name(const WAVEFORMATEX& format);

}  // namespace quorlet::platform
