/*
 * Writes and reads WAV files held entirely in memory. Encoding puts a fixed 44-byte header in
 * front of the converted samples; reading walks the chunk list up to the data, checks the format
 * fields and then extracts the samples, with the float decoder layered on top. Numbers are
 * assembled byte by byte in little-endian order, so the result does not depend on the byte order
 * of the machine.
 */
#include "audio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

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
  // Scaling by 32767 on both sides makes the range symmetric: 0.5 becomes 16383.5 and is cut to
  // 16383, -0.5 becomes -16383, and infinities end at ±32767.
  const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
  return static_cast<std::int16_t>(std::trunc(std::clamp(scaled, -32768.0f, 32767.0f)));
}

std::uint16_t u16_at(std::string_view bytes, std::size_t at) {
  // Going through unsigned char matters where char is signed: a byte such as 0x80 would otherwise
  // be sign-extended and overwrite the upper half. The caller must make sure that at + 1 is within
  // the bytes.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(u16_at(bytes, at)) |
         static_cast<std::uint32_t>(u16_at(bytes, at + 2)) << 16;
}

constexpr std::uint16_t k_format_pcm = 1;
constexpr std::uint16_t k_format_extensible = 0xFFFE;

}  // namespace

Result<std::vector<std::int16_t>> read_pcm16_wav(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    return Error{"audio is not a WAV file (expected RIFF/WAVE)"};
  }
  std::optional<std::string_view> format;
  std::optional<std::string_view> data;
  // Runs while a whole 8-byte chunk header is left and stops at the first data chunk, so a format
  // chunk counts only if it comes before the data. Chunks with other names are skipped.
  for (std::size_t at = 12; at + 8 <= bytes.size() && !data;) {
    const std::string_view id = bytes.substr(at, 4);
    const std::size_t body = at + 8;
    const std::size_t size = u32_at(bytes, at + 4);
    // Comparing with what remains avoids a sum that could wrap; the loop condition guarantees that
    // body does not exceed the size.
    if (size > bytes.size() - body) return Error{"WAV file is truncated"};
    const std::string_view chunk = bytes.substr(body, size);
    if (id == "fmt ") {
      if (size < 16) return Error{"WAV format chunk is too short"};
      format = chunk;
    } else if (id == "data") {
      data = chunk;
    }
    at = body + size + size % 2;  // chunks are padded to an even length
  }
  if (!format) return Error{"WAV file has no format chunk before its data"};
  // An extensible chunk shorter than 26 bytes keeps its 0xFFFE tag and is rejected by the check
  // below.
  std::uint16_t tag = u16_at(*format, 0);
  // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its sub-format GUID.
  if (tag == k_format_extensible && format->size() >= 26) tag = u16_at(*format, 24);
  const std::uint16_t channels = u16_at(*format, 2);
  const std::uint32_t rate = u32_at(*format, 4);
  const std::uint16_t bits = u16_at(*format, 14);
  if (tag != k_format_pcm || channels != 1 || rate != TARGET_SAMPLE_RATE || bits != 16) {
    return Error{"audio must be 16 kHz mono 16-bit PCM (got format " + std::to_string(tag) + ", " +
                 std::to_string(channels) + " channels, " + std::to_string(rate) + " Hz, " +
                 std::to_string(bits) + " bits)"};
  }
  if (!data) return Error{"WAV file has no data chunk"};
  // The division drops an odd last byte.
  std::vector<std::int16_t> samples(data->size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(u16_at(*data, 2 * i));
  }
  return samples;
}

Result<std::vector<float>> decode_wav(std::string_view bytes) {
  auto pcm = read_pcm16_wav(bytes);
  if (!pcm) return pcm.error();
  std::vector<float> samples(pcm->size());
  std::transform(pcm->begin(), pcm->end(), samples.begin(),
                 [](std::int16_t value) { return static_cast<float>(value) / 32767.0f; });
  return samples;
}

std::string encode_wav(std::span<const float> samples) {
  constexpr std::uint16_t channels = 1;
  constexpr std::uint16_t bits_per_sample = 16;
  constexpr std::uint16_t block_align = channels * bits_per_sample / 8;
  // The RIFF sizes are 32-bit; an hour of audio is far below the limit, but never wrap.
  const std::size_t count = std::min<std::size_t>(samples.size(), (0xffffffffu - 36u) / 2u);
  // At the cap, count is 2147483629 and the data takes 4294967258 bytes; adding 36 for the RIFF
  // size still fits in 32 bits. Samples beyond the cap are left out.
  const auto data_bytes = static_cast<std::uint32_t>(count * block_align);

  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  // This size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk with its header,
  // 8 for the data header, then the data. Three samples give 42.
  put_u32(out, 36 + data_bytes);
  out += "WAVE";
  out += "fmt ";
  // The length of the format body, which is the six fields written next: 2 + 2 + 4 + 4 + 2 + 2
  // bytes.
  put_u32(out, 16);
  put_u16(out, 1);
  put_u16(out, channels);
  put_u32(out, TARGET_SAMPLE_RATE);
  // Bytes per second: 16000 frames of 2 bytes make 32000.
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
