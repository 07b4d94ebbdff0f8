/*
 * Checks the steps that turn a device's input block into 16 kHz mono float samples, first one by
 * one and then joined in convert_block. Integers become floats, the channels of each frame are
 * averaged, and the result is resampled by linear interpolation. Every step works on one block
 * alone, so the expected sizes follow from the block length and the rate.
 */
#include "audio/block_conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorlet::audio {
namespace {

using ::testing::ElementsAreArray;
using ::testing::FloatEq;
using ::testing::Pointwise;

// The divisor is the largest positive value, so -32768 comes out slightly below -1. Nothing is
// clamped, and later steps must accept values just outside the range from -1 to 1.
TEST(ToFloatSamples, DividesIntegersBy32767AndPassesFloatsThrough) {
  const std::vector<std::int16_t> signed_in = {0, 32767, -32767, -32768, 16384};
  EXPECT_THAT(to_float_samples(std::span<const std::int16_t>(signed_in)),
              Pointwise(FloatEq(), std::vector<float>{0.0f, 1.0f, -1.0f, -32768.0f / 32767.0f,
                                                      16384.0f / 32767.0f}));
  EXPECT_LT(to_float_samples(std::span<const std::int16_t>(signed_in))[3], -1.0f);

  // Unsigned samples are centred on 32767 before the division: 32767 gives 0, 0 gives -1, and
  // 65535 gives 32768 / 32767, slightly above 1.
  const std::vector<std::uint16_t> unsigned_in = {32767, 0, 65535, 32768};
  const auto unsigned_out = to_float_samples(std::span<const std::uint16_t>(unsigned_in));
  EXPECT_THAT(
      unsigned_out,
      Pointwise(FloatEq(), std::vector<float>{0.0f, -1.0f, 32768.0f / 32767.0f, 1.0f / 32767.0f}));
  EXPECT_GT(unsigned_out[2], 1.0f);

  const std::vector<float> float_in = {0.25f, -1.5f, 1.5f, 0.0f};
  EXPECT_THAT(to_float_samples(std::span<const float>(float_in)), ElementsAreArray(float_in));
}

// Five stereo samples hold two whole frames, with means 0.3 and 0.7; the fifth sample is dropped
// rather than averaged alone. A block shorter than one frame gives an empty result.
TEST(DownMix, TakesTheMeanOfEachWholeFrame) {
  struct Case {
    std::string name;
    std::vector<float> interleaved;
    std::uint16_t channels;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      {"opposite stereo values cancel", {0.5f, -0.5f}, 2, {0.0f}},
      {"stereo frames", {1.0f, 0.0f, 0.25f, 0.75f}, 2, {0.5f, 0.5f}},
      {"a trailing half frame is dropped", {0.2f, 0.4f, 0.6f, 0.8f, 1.0f}, 2, {0.3f, 0.7f}},
      {"three channels", {0.3f, 0.6f, 0.9f, -0.3f, -0.3f, 0.0f}, 3, {0.6f, -0.2f}},
      {"mono passes through", {0.1f, -0.9f, 0.4f}, 1, {0.1f, -0.9f, 0.4f}},
      {"fewer samples than one frame", {0.5f}, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(down_mix(c.interleaved, c.channels), Pointwise(FloatEq(), c.expected));
  }
}

// Each value is its own index divided by 1000, so an interpolated value tells which input position
// it was taken from.
std::vector<float> ramp(std::size_t size) {
  std::vector<float> values(size);
  for (std::size_t i = 0; i < size; ++i)
    values[i] = static_cast<float>(i) / 1000.0f;
  return values;
}

// The count is block × 16000 / rate, rounded down. 480 samples at 44100 Hz make 174.15, so 174
// come out; a single sample makes 0.36 and gives none. An empty block gives an empty result.
TEST(ResampleLinear, OutputCountDropsTheFractionOfEveryBlock) {
  struct Case {
    std::uint32_t rate;
    std::size_t block;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {48000, 480, 160}, {44100, 441, 160}, {44100, 480, 174}, {44100, 1, 0}, {22050, 1024, 743},
      {96000, 5, 0},     {8000, 80, 160},   {16000, 333, 333}, {48000, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.block) + " samples");
    EXPECT_EQ(resample_linear(ramp(c.block), c.rate).size(), c.expected);
  }
}

// Output i is read at input position i × rate / 16000. At 8000 Hz the step is 0.5, so two samples
// are read at 0, 0.5, 1 and 1.5; the last position has no right neighbour and repeats the final
// sample. At 32000 Hz five samples make 2.5 outputs, so only positions 0 and 2 are read.
TEST(ResampleLinear, InterpolatesBetweenNeighbours) {
  struct Case {
    std::string name;
    std::vector<float> mono;
    std::uint32_t rate;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      {"halving keeps every second sample", {0.0f, 0.1f, 0.2f, 0.3f, 0.4f}, 32000, {0.0f, 0.2f}},
      {"doubling puts midpoints between samples and repeats the last",
       {0.0f, 1.0f},
       8000,
       {0.0f, 0.5f, 1.0f, 1.0f}},
      {"a 16 kHz block is kept as it is", {0.3f, -0.2f, 0.7f}, 16000, {0.3f, -0.2f, 0.7f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(resample_linear(c.mono, c.rate), Pointwise(FloatEq(), c.expected));
  }
}

TEST(ResampleLinear, FollowsTheSignalAt44100Hz) {
  const auto mono = ramp(441);
  const auto out = resample_linear(mono, 44100);
  ASSERT_EQ(out.size(), 160u);
  // Output i sits at input position i × 2.75625, between two ramp values.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double position = static_cast<double>(i) * 44100.0 / 16000.0;
    EXPECT_NEAR(out[i], position / 1000.0, 1e-6) << "output " << i;
  }
}

TEST(ConvertBlock, DeliversSixteenKilohertzMono) {
  struct Case {
    std::string name;
    platform::InputBlock block;
    std::uint16_t channels;
    std::uint32_t rate;
    std::size_t expected;
  };
  // The cases hold spans, which do not own their samples, so these vectors must outlive them.
  static const std::vector<float> stereo_48k(960, 0.25f);
  static const std::vector<std::int16_t> stereo_44k(882, 1000);
  static const std::vector<std::uint16_t> mono_16k(320, 40000);
  const std::vector<Case> cases = {
      {"48 kHz stereo float, 480 frames", std::span<const float>(stereo_48k), 2, 48000, 160},
      {"44.1 kHz stereo 16-bit, 441 frames", std::span<const std::int16_t>(stereo_44k), 2, 44100,
       160},
      {"16 kHz mono unsigned, 320 frames", std::span<const std::uint16_t>(mono_16k), 1, 16000, 320},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = convert_block(c.block, c.channels, c.rate);
    EXPECT_EQ(out.size(), c.expected);
    // Every sample of a block is equal, so averaging and interpolation must leave the level as it
    // was. It is computed from the first sample in the block's own format, for example 1000 /
    // 32767 for the 16-bit block.
    const float level = std::visit(
        [](auto samples) { return to_float_samples(samples.first(1)).front(); }, c.block);
    for (float sample : out)
      EXPECT_FLOAT_EQ(sample, level);
  }
}

}  // namespace
}  // namespace quorlet::audio
