#pragma once

// Reading the recordings that clients upload: RIFF/WAVE, 16 kHz, mono, 16-bit PCM.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace quorlet::server {

inline constexpr std::uint32_t k_sample_rate = 16000;

// The samples of the data chunk, or a message that says what is wrong with the file.
Result<std::vector<std::int16_t>> read_wav_samples(std::string_view bytes);

}  // namespace quorlet::server
