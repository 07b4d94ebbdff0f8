/*
 * Pins down the bytes encode_wav writes, then checks that decode_wav reads them back and refuses
 * damaged files. The header tests go by a fixed 44-byte layout, with samples from offset 44 on,
 * and read fields through u16_at and u32_at. The decoder tests mostly start from encoder output
 * and insert, cut or overwrite bytes, so they depend on the same offsets.
 */
#include "audio/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quorlet::audio {
namespace {

// Works from the highest byte down, so E4 5D 00 00 gives 0x5DE4 = 24036. There is no range check:
// the caller must know that four bytes exist at offset, hence the size assertions first in the
// tests.
std::uint32_t u32_at(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
  }
  return value;
}

std::uint16_t u16_at(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

TEST(EncodeWav, HeaderDescribes16kMono16BitPcm) {
  const std::vector<float> samples(12000, 0.0f);
  const std::string wav = encode_wav(samples);
  // 12000 samples of 2 bytes make 24000, plus the 44-byte header. The RIFF size leaves out the
  // first 8 bytes: 24044 - 8 = 24036.
  ASSERT_EQ(wav.size(), 24044u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(u32_at(wav, 4), 24036u);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32_at(wav, 16), 16u);
  EXPECT_EQ(u16_at(wav, 20), 1u);
  EXPECT_EQ(u16_at(wav, 22), 1u);
  EXPECT_EQ(u32_at(wav, 24), 16000u);
  EXPECT_EQ(u32_at(wav, 28), 32000u);
  EXPECT_EQ(u16_at(wav, 32), 2u);
  EXPECT_EQ(u16_at(wav, 34), 16u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(u32_at(wav, 40), 24000u);
}

TEST(EncodeWav, NoSamplesGiveAHeaderOnly) {
  const std::string wav = encode_wav({});
  ASSERT_EQ(wav.size(), 44u);
  EXPECT_EQ(u32_at(wav, 4), 36u);
  EXPECT_EQ(u32_at(wav, 40), 0u);
}

struct SampleCase {
  float sample;
  std::int16_t written;
};

class EncodeWavSample : public ::testing::TestWithParam<SampleCase> {};

TEST_P(EncodeWavSample, IsClampedScaledAndTruncated) {
  const std::vector<float> samples{GetParam().sample};
  const std::string wav = encode_wav(samples);
  ASSERT_EQ(wav.size(), 46u);
  EXPECT_EQ(static_cast<std::int16_t>(u16_at(wav, 44)), GetParam().written);
}

// The scale is 32767 on both sides, so -1 does not reach -32768. 0.99999 scales to 32766.67 and
// 0.5 to 16383.5; both lose their fraction, where rounding would give 32767 and 16384. Converting
// NaN to an integer is undefined in C++, so the encoder must choose 0 itself.
INSTANTIATE_TEST_SUITE_P(
    Values, EncodeWavSample,
    ::testing::Values(SampleCase{1.0f, 32767}, SampleCase{-1.0f, -32767},
                      SampleCase{0.99999f, 32766}, SampleCase{1.5f, 32767},
                      SampleCase{-1.5f, -32767}, SampleCase{0.0f, 0},
                      // Truncation toward zero on both sides.
                      SampleCase{0.5f, 16383}, SampleCase{-0.5f, -16383},
                      SampleCase{std::numeric_limits<float>::infinity(), 32767},
                      SampleCase{-std::numeric_limits<float>::infinity(), -32767},
                      SampleCase{std::nanf(""), 0}));

TEST(EncodeWav, SamplesFollowTheHeaderLittleEndianInOrder) {
  const std::vector<float> samples{0.25f, -0.25f, 1.0f};
  const std::string wav = encode_wav(samples);
  ASSERT_EQ(wav.size(), 50u);
  EXPECT_EQ(static_cast<std::int16_t>(u16_at(wav, 44)), 8191);
  EXPECT_EQ(static_cast<std::int16_t>(u16_at(wav, 46)), -8191);
  EXPECT_EQ(static_cast<std::int16_t>(u16_at(wav, 48)), 32767);
}

TEST(DecodeWav, ReadsBackWhatWasEncoded) {
  const std::vector<float> samples{0.0f, 0.5f, -0.5f, 1.0f, -1.0f};
  auto decoded = decode_wav(encode_wav(samples));
  ASSERT_TRUE(decoded.ok()) << decoded.error().text;
  ASSERT_EQ(decoded->size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Truncation loses less than one step of 1/32767: 0.5 is stored as 16383, which reads back as
    // about 0.49998.
    EXPECT_NEAR((*decoded)[i], samples[i], 1.0 / 32767) << i;
  }
}

TEST(DecodeWav, SkipsChunksBeforeTheData) {
  std::string wav = encode_wav(std::vector<float>{1.0f});
  // A 3-byte "LIST" chunk (padded to 4) between the format and the data.
  wav.insert(36, std::string("LIST\x03\x00\x00\x00"
                             "abc\x00",
                             12));
  auto decoded = decode_wav(wav);
  ASSERT_TRUE(decoded.ok()) << decoded.error().text;
  EXPECT_EQ(*decoded, std::vector<float>{1.0f});
}

struct BadWavCase {
  std::string name;
  std::string bytes;
  std::string error;
};

class DecodeWavRefuses : public ::testing::TestWithParam<BadWavCase> {};

TEST_P(DecodeWavRefuses, WithAMessage) {
  auto decoded = decode_wav(GetParam().bytes);
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error().text, GetParam().error);
}

// Works on its own copy, so k_wav stays intact for the other cases.
std::string with_u16(std::string bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>(value >> 8);
  return bytes;
}

const std::string k_wav = encode_wav(std::vector<float>(4, 0.0f));

// truncated drops one byte, so the data chunk announces 8 bytes and has 7. Cutting at 36 ends the
// file right after the format chunk. Offsets 20 and 22 hold the format tag and the channel count.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodeWavRefuses,
    ::testing::Values(
        BadWavCase{"empty", "", "audio is not a WAV file (expected RIFF/WAVE)"},
        BadWavCase{"not_riff", "OggS" + k_wav.substr(4),
                   "audio is not a WAV file (expected RIFF/WAVE)"},
        BadWavCase{"truncated", k_wav.substr(0, k_wav.size() - 1), "WAV file is truncated"},
        BadWavCase{"stereo", with_u16(k_wav, 22, 2),
                   "audio must be 16 kHz mono 16-bit PCM (got format 1, 2 channels, 16000 Hz, 16 "
                   "bits)"},
        BadWavCase{"float", with_u16(k_wav, 20, 3),
                   "audio must be 16 kHz mono 16-bit PCM (got format 3, 1 channels, 16000 Hz, 16 "
                   "bits)"},
        BadWavCase{"no_data", k_wav.substr(0, 36), "WAV file has no data chunk"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlet::audio
