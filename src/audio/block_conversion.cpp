/*
 * Brings a device block to the target form in three passes: integers become floats, interleaved
 * frames become their means, and the rate is changed by interpolation. The last two passes take
 * their vector by value and hand it back untouched when there is nothing to do, so mono input
 * already at the target rate costs one conversion only.
 */
#include "audio/block_conversion.h"

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <variant>

namespace quorlet::audio {

namespace {

constexpr float k_integer_scale = 32767.0f;

}  // namespace

std::vector<float> to_float_samples(const platform::InputBlock& block) {
  return std::visit(
      [](auto samples) {
        std::vector<float> out;
        out.reserve(samples.size());
        for (auto s : samples) {
          using Sample = decltype(s);
          if constexpr (std::is_same_v<Sample, std::int16_t>) {
            out.push_back(static_cast<float>(s) / k_integer_scale);
          } else if constexpr (std::is_same_v<Sample, std::uint16_t>) {
            // Unsigned silence is taken as 32767: 0 becomes -1.0, 32767 becomes 0.0 and 65535
            // lands slightly above 1.0.
            out.push_back((static_cast<float>(s) - k_integer_scale) / k_integer_scale);
          } else {
            out.push_back(s);
          }
        }
        return out;
      },
      block);
}

std::vector<float> down_mix(std::vector<float> interleaved, std::uint16_t channels) {
  if (channels == 1) return interleaved;
  std::vector<float> mono;
  // Zero channels yields an empty result here, before the division by channels below.
  if (channels == 0) return mono;
  const std::size_t frames = interleaved.size() / channels;
  mono.reserve(frames);
  const float divisor = static_cast<float>(channels);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const float* first = interleaved.data() + frame * channels;
    float sum = 0.0f;
    for (std::uint16_t c = 0; c < channels; ++c)
      sum += first[c];
    mono.push_back(sum / divisor);
  }
  return mono;
}

std::vector<float> resample_linear(std::vector<float> mono, std::uint32_t sample_rate) {
  if (sample_rate == TARGET_SAMPLE_RATE) return mono;
  std::vector<float> out;
  if (sample_rate == 0) return out;
  const double ratio = static_cast<double>(TARGET_SAMPLE_RATE) / static_cast<double>(sample_rate);
  const std::size_t m = mono.size();
  const auto n = static_cast<std::size_t>(std::floor(static_cast<double>(m) * ratio));
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double position = static_cast<double>(i) / ratio;
    const auto k = static_cast<std::size_t>(std::floor(position));
    const float a = k < m ? mono[k] : 0.0f;
    // The last input sample has no right neighbour and is held. With {0, 1} at 8000 Hz the ratio
    // is 2, the positions are 0, 0.5, 1 and 1.5, and the output is 0, 0.5, 1, 1.
    const float b = k + 1 < m ? mono[k + 1] : a;
    const auto fraction = static_cast<float>(position - static_cast<double>(k));
    out.push_back(a + (b - a) * fraction);
  }
  return out;
}

std::vector<float> convert_block(const platform::InputBlock& block, std::uint16_t channels,
                                 std::uint32_t sample_rate) {
  return resample_linear(down_mix(to_float_samples(block), channels), sample_rate);
}

}  // namespace quorlet::audio
