/*
 * Assembles WAV files byte by byte and checks that read_pcm16_wav returns their samples or refuses
 * them with a telling message. The helpers nest: little-endian integers fill format bodies and
 * chunk headers, and riff wraps the joined chunks. Each of the two case tables feeds one
 * parameterised test, and both tables draw on the same four samples, given once as bytes and once
 * as numbers.
 */
#include "audio/wav.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlet::audio {
namespace {

// The braces build a string of exactly two bytes, zeros included: 0x8000 becomes 00 80. Higher
// bits of value are dropped.
std::string le16(unsigned value) {
  return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff)};
}
// Low half first: 16000 is 0x3E80 and becomes 80 3E 00 00.
std::string le32(std::uint32_t value) {
  return le16(value & 0xffff) + le16(value >> 16);
}

// The size field counts the body without the pad byte: "abc" gets size 3 but takes 8 + 3 + 1 = 12
// bytes. With pad off, an odd body ends the chunk as it is.
std::string chunk(std::string_view id, std::string_view body, bool pad = true) {
  std::string out =
      std::string(id) + le32(static_cast<std::uint32_t>(body.size())) + std::string(body);
  if (pad && body.size() % 2) out.push_back('\0');
  return out;
}

std::string fmt(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits) {
  const unsigned block = channels * bits / 8;
  return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) +
                           le16(bits));
}

// WAVE_FORMAT_EXTENSIBLE with the given sub-format tag.
std::string fmt_extensible(unsigned sub_tag) {
  const std::string guid_tail = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71";
  // The outer tag is 0xFFFE whatever the encoding, so the reader has to look at sub_tag; a refusal
  // of sub-format 3 must name 3, not 65534.
  return chunk("fmt ", le16(0xFFFE) + le16(1) + le32(16000) + le32(32000) + le16(2) + le16(16) +
                           le16(22) + le16(16) + le32(4) + le16(sub_tag) +
                           std::string(guid_tail.data(), 14));
}

// The RIFF size covers WAVE and the chunks but not its own 8 bytes: the plain file has 4 + 24 + 16
// = 44 and is 52 bytes long.
std::string riff(std::string_view chunks) {
  return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" +
         std::string(chunks);
}

// Samples 1, -2, 32767, -32768.
const std::string k_samples = le16(1) + le16(0xFFFE) + le16(0x7FFF) + le16(0x8000);
const std::vector<std::int16_t> k_expected = {1, -2, 32767, -32768};

struct ValidCase {
  // Becomes part of the test name, so it may hold letters, digits and underscores but no spaces.
  const char* name;
  std::string bytes;
  std::vector<std::int16_t> samples;
};

class ValidWav : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidWav, YieldsItsSamples) {
  const auto samples = read_pcm16_wav(GetParam().bytes);
  ASSERT_TRUE(samples.ok()) << samples.error().text;
  EXPECT_EQ(*samples, GetParam().samples);
}

// An empty data chunk is a success with no samples, while a missing one is refused in the other
// table. odd_data_length has 9 data bytes and gives 4 samples.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ValidWav,
    ::testing::Values(
        ValidCase{"plain", riff(fmt(1, 1, 16000, 16) + chunk("data", k_samples)), k_expected},
        // Odd-sized chunks are followed by a pad byte that belongs to no chunk.
        ValidCase{"odd_list_chunk_before_data",
                  riff(fmt(1, 1, 16000, 16) + chunk("LIST", "abc") + chunk("data", k_samples)),
                  k_expected},
        ValidCase{"extensible_pcm", riff(fmt_extensible(1) + chunk("data", k_samples)), k_expected},
        ValidCase{"trailing_chunk_after_data",
                  riff(fmt(1, 1, 16000, 16) + chunk("data", k_samples) + chunk("id3 ", "tag")),
                  k_expected},
        // A stray last byte is not a whole sample.
        ValidCase{"odd_data_length",
                  riff(fmt(1, 1, 16000, 16) + chunk("data", k_samples + "x", false)), k_expected},
        ValidCase{"no_samples", riff(fmt(1, 1, 16000, 16) + chunk("data", "")), {}}),
    [](const auto& info) { return info.param.name; });

struct InvalidCase {
  const char* name;
  std::string bytes;
  const char* message_part;
};

class InvalidWav : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidWav, IsRefusedWithAReason) {
  const auto samples = read_pcm16_wav(GetParam().bytes);
  ASSERT_FALSE(samples.ok());
  EXPECT_NE(samples.error().text.find(GetParam().message_part), std::string::npos)
      << samples.error().text;
}

// data_truncated writes its data header by hand, because chunk would record the true size: 1000
// bytes are announced and 8 follow.
INSTANTIATE_TEST_SUITE_P(
    Refusals, InvalidWav,
    ::testing::Values(
        InvalidCase{"empty", "", "not a WAV file"},
        InvalidCase{"text", "hello, this is not audio", "not a WAV file"},
        InvalidCase{"riff_but_not_wave", "RIFF" + le32(4) + "AVI ", "not a WAV file"},
        InvalidCase{"rate_44100", riff(fmt(1, 1, 44100, 16) + chunk("data", k_samples)),
                    "44100 Hz"},
        InvalidCase{"stereo", riff(fmt(1, 2, 16000, 16) + chunk("data", k_samples)), "2 channels"},
        InvalidCase{"8_bit", riff(fmt(1, 1, 16000, 8) + chunk("data", k_samples)), "8 bits"},
        InvalidCase{"float", riff(fmt(3, 1, 16000, 32) + chunk("data", k_samples)), "format 3"},
        InvalidCase{"extensible_float", riff(fmt_extensible(3) + chunk("data", k_samples)),
                    "format 3"},
        InvalidCase{"no_data", riff(fmt(1, 1, 16000, 16)), "no data chunk"},
        InvalidCase{"data_before_fmt", riff(chunk("data", k_samples) + fmt(1, 1, 16000, 16)),
                    "no format chunk"},
        InvalidCase{"short_fmt", riff(chunk("fmt ", "\x01\x00")), "too short"},
        // The header promises more samples than the upload holds.
        InvalidCase{"data_truncated", riff(fmt(1, 1, 16000, 16) + "data" + le32(1000) + k_samples),
                    "truncated"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlet::audio
