#include "audio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quorlet::audio {

namespace {

void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>(value >> shift));
}

std::int16_t to_pcm16(float sample) {
  // NaN compares false everywhere; treat it as silence rather than an arbitrary value.
  if (std::isnan(sample)) return 0;
  const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
  return static_cast<std::int16_t>(std::trunc(std::clamp(scaled, -32768.0f, 32767.0f)));
}

}  // namespace

std::string encode_wav(std::span<const float> samples) {
  constexpr std::uint16_t channels = 1;
  constexpr std::uint16_t bits_per_sample = 16;
  constexpr std::uint16_t block_align = channels * bits_per_sample / 8;
  // The RIFF sizes are 32-bit; an hour of audio is far below the limit, but never wrap.
  const std::size_t count = std::min<std::size_t>(samples.size(), (0xffffffffu - 36u) / 2u);
  const auto data_bytes = static_cast<std::uint32_t>(count * block_align);

  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  put_u32(out, 36 + data_bytes);
  out += "WAVE";
  out += "fmt ";
  put_u32(out, 16);
  put_u16(out, 1);
  put_u16(out, channels);
  put_u32(out, TARGET_SAMPLE_RATE);
  put_u32(out, TARGET_SAMPLE_RATE * block_align);
  put_u16(out, block_align);
  put_u16(out, bits_per_sample);
  out += "data";
  put_u32(out, data_bytes);
  for (std::size_t i = 0; i < count; ++i)
    put_u16(out, static_cast<std::uint16_t>(to_pcm16(samples[i])));
  return out;
}

}  // namespace quorlet::audio
