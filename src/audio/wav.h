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

// The samples of the data chunk of a 16 kHz mono 16-bit PCM WAV file (plain or
// WAVE_FORMAT_EXTENSIBLE), or a text that says what is wrong with the file. The backend
// stand-in reads uploads with it; the command line reads recordings made elsewhere.
Result<std::vector<std::int16_t>> read_pcm16_wav(std::string_view bytes);

// The same samples, each divided by 32767 (the inverse of the encoding).
Result<std::vector<float>> decode_wav(std::string_view bytes);

}  // namespace quorlet::audio
