#include "audio/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quorlet::audio {
namespace {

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

}  // namespace
}  // namespace quorlet::audio
