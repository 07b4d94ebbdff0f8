#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quorlet::audio {

inline constexpr std::uint32_t TARGET_SAMPLE_RATE = 16000;

// A complete in-memory WAV file: 16 kHz, mono, 16-bit PCM. Samples are clamped to −1…1 and
// scaled by 32767, truncated toward zero.
std::string encode_wav(std::span<const float> samples);

}  // namespace quorlet::audio
