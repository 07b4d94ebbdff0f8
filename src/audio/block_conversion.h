#pragma once

// Turns one block delivered by the device into 16 kHz mono float samples. Every block is
// converted on its own, with nothing carried over from the block before.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio_host.h"

namespace quorlet::audio {

inline constexpr std::uint32_t TARGET_SAMPLE_RATE = 16000;

// Integer samples are divided by 32767 (not 32768), so -32768 lands slightly below -1.0.
std::vector<float> to_float_samples(const platform::InputBlock& block);

// The mean of each frame; a trailing incomplete frame is dropped.
std::vector<float> down_mix(std::vector<float> interleaved, std::uint16_t channels);

// Linear interpolation from sample_rate to TARGET_SAMPLE_RATE. The output has
// floor(size × 16000 / sample_rate) samples: the fraction is dropped in every block.
std::vector<float> resample_linear(std::vector<float> mono, std::uint32_t sample_rate);

std::vector<float> convert_block(const platform::InputBlock& block, std::uint16_t channels,
                                 std::uint32_t sample_rate);

}  // namespace quorlet::audio
