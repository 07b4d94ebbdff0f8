/*
 * Walks the chunks of a RIFF file from front to back, remembering the format and stopping at the
 * first data chunk. The format is checked only after the walk, and then the data bytes become
 * samples. Nothing is resampled or converted: any other format is an error that states what was
 * found.
 */
#include "server/wav.h"

#include <optional>
#include <string>

namespace quorlet::server {

namespace {

constexpr std::uint16_t k_format_pcm = 1;
constexpr std::uint16_t k_format_extensible = 0xFFFE;

// Little-endian; the caller guarantees that both bytes exist. The unsigned casts prevent sign
// extension: bytes 80 3E give 0x3E80, which is 16000.
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

struct Format {
  std::uint16_t tag;
  std::uint16_t channels;
  std::uint32_t sample_rate;
  std::uint16_t bits;
};

// WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its sub-format GUID.
std::uint16_t effective_tag(std::string_view chunk) {
  const std::uint16_t tag = u16(chunk, 0);
  // A chunk too short to hold the sub-format keeps the extensible tag and is refused later as not
  // PCM.
  if (tag == k_format_extensible && chunk.size() >= 26) return u16(chunk, 24);
  return tag;
}

}  // namespace

Result<std::vector<std::int16_t>> read_wav_samples(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    return Error{"audio is not a WAV file (expected RIFF/WAVE)"};
  }
  std::optional<Format> format;
  std::optional<std::string_view> data;
  std::size_t at = 12;
  while (at + 8 <= bytes.size() && !data) {
    const std::string_view id = bytes.substr(at, 4);
    const std::uint32_t size = u32(bytes, at + 4);
    const std::size_t body = at + 8;
    // `body` is at most the file size here, so the subtraction cannot wrap, whatever size the
    // chunk claims.
    if (size > bytes.size() - body) return Error{"WAV file is truncated"};
    const std::string_view chunk = bytes.substr(body, size);
    if (id == "fmt ") {
      if (size < 16) return Error{"WAV format chunk is too short"};
      format = Format{effective_tag(chunk), u16(chunk, 2), u32(chunk, 4), u16(chunk, 14)};
    } else if (id == "data") {
      data = chunk;
    }
    // A 5-byte chunk advances by 6. Chunks with other ids are skipped the same way.
    at = body + size + (size % 2);  // chunks are padded to an even length
  }
  if (!format) return Error{"WAV file has no format chunk before its data"};
  if (format->tag != k_format_pcm || format->channels != 1 ||
      format->sample_rate != k_sample_rate || format->bits != 16) {
    return Error{"audio must be 16 kHz mono 16-bit PCM (got format " + std::to_string(format->tag) +
                 ", " + std::to_string(format->channels) + " channels, " +
                 std::to_string(format->sample_rate) + " Hz, " + std::to_string(format->bits) +
                 " bits)"};
  }
  if (!data) return Error{"WAV file has no data chunk"};

  // An odd last byte is dropped, so 5 bytes give 2 samples; empty data gives an empty vector.
  std::vector<std::int16_t> samples(data->size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(u16(*data, 2 * i));
  }
  return samples;
}

}  // namespace quorlet::server
