#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/block_conversion.h"
#include "core/error.h"

namespace quorlet::audio {

// A complete in-memory WAV file: 16 kHz, mono, 16-bit PCM. Samples are clamped to −1…1 and
// scaled by 32767, truncated toward zero.
std::string encode_wav(std::span<const float> samples);

// The samples of a 16 kHz mono 16-bit PCM WAV file (each value divided by 32767, the inverse of
// the encoding), for feeding a recording made elsewhere to the transcription. Any other format
// is refused with a text that says what was found.
Result<std::vector<float>> decode_wav(std::string_view bytes);

}  // namespace quorlet::audio
