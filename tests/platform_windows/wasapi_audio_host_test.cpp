/*
 * Checks how the WASAPI host names sample formats, using format headers built by hand, and how it
 * records, using the default microphone while a tone plays. The recording test gathers its
 * findings in atomics that the stream's callbacks write and the test thread polls. It then closes
 * the stream and watches for late calls. The last test covers a sample format that is refused.
 */
#include "platform/windows/wasapi/wasapi_audio_host.h"

#include <gtest/gtest.h>
#include <ksmedia.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <type_traits>

#include "platform_windows/support/wasapi_tone.h"
#include "platform_windows/support/win32_text_window.h"

namespace quorlet::platform {
namespace {

WAVEFORMATEXTENSIBLE extensible(WORD bits, const GUID& sub_format) {
  WAVEFORMATEXTENSIBLE format{};
  format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  format.Format.wBitsPerSample = bits;
  // The size of the part that follows WAVEFORMATEX; it tells a reader that the sub-format is
  // present.
  format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  format.SubFormat = sub_format;
  return format;
}

// A header described by its tag alone: cbSize stays 0 and the sub-format is empty. It uses the
// larger structure so that both kinds fit in one table.
WAVEFORMATEXTENSIBLE plain(WORD tag, WORD bits) {
  WAVEFORMATEXTENSIBLE format{};
  format.Format.wFormatTag = tag;
  format.Format.wBitsPerSample = bits;
  return format;
}

TEST(WasapiSampleFormatName, NamesTheFormatByKindAndContainerSize) {
  struct Case {
    WAVEFORMATEXTENSIBLE format;
    std::string_view name;
  };
  // Eight-bit PCM is unsigned, hence U8. A combination without a name shows its tag in decimal:
  // WAVE_FORMAT_EXTENSIBLE is 0xFFFE, or 65534, even when the sub-format is A-law, while a plain
  // A-law header shows 6.
  const Case cases[] = {
      {extensible(32, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), "F32"},
      {extensible(64, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), "F64"},
      {extensible(16, KSDATAFORMAT_SUBTYPE_PCM), "I16"},
      {extensible(24, KSDATAFORMAT_SUBTYPE_PCM), "I24"},
      {extensible(32, KSDATAFORMAT_SUBTYPE_PCM), "I32"},
      {extensible(8, KSDATAFORMAT_SUBTYPE_PCM), "U8"},
      {extensible(8, KSDATAFORMAT_SUBTYPE_ALAW), "tag 65534"},
      {extensible(16, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), "tag 65534"},
      {plain(WAVE_FORMAT_PCM, 16), "I16"},
      {plain(WAVE_FORMAT_PCM, 8), "U8"},
      {plain(WAVE_FORMAT_IEEE_FLOAT, 32), "F32"},
      {plain(WAVE_FORMAT_ALAW, 8), "tag 6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wasapi_sample_format_name(c.format.Format), c.name)
        << c.format.Format.wFormatTag << " " << c.format.Format.wBitsPerSample;
  }
}

// The test's sound server has a microphone at 48000 Hz, two channels, that hears its speaker.
TEST(WasapiAudioHost, CapturesWhatTheSpeakerPlaysUntilTheStreamCloses) {
  constexpr float k_amplitude = 0.25f;
  testing::WasapiTone tone(440, k_amplitude);
  // A tone that failed to play would otherwise look like a capture fault further down.
  ASSERT_EQ(tone.failure(), "");
  auto device = WasapiAudioHost().default_input_device();
  ASSERT_TRUE(device);
  const auto config = device->default_input_config();
  ASSERT_TRUE(config) << config.error().text;
  EXPECT_TRUE(config->sample_format == "F32" || config->sample_format == "I16")
      << config->sample_format;
  EXPECT_GT(config->channels, 0);
  EXPECT_GT(config->sample_rate, 0u);

  // Both formats are requested with the device's own channel count and rate, whichever sample
  // format the device reported.
  for (const auto format : {SampleFormat::F32, SampleFormat::I16}) {
    SCOPED_TRACE(sample_format_name(format));
    // The callbacks hold references to these, so they are declared before the stream and outlive
    // it even when an assertion leaves the loop body early.
    std::atomic<std::size_t> samples{0};
    std::atomic<float> peak{0};
    std::atomic<bool> wrong_type{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> called_after_close{false};
    std::atomic<bool> errors{false};
    auto stream = device->build_input_stream(
        {format, config->channels, config->sample_rate},
        [&](InputBlock block) {
          if (closed) called_after_close = true;
          const bool as_float = std::holds_alternative<std::span<const float>>(block);
          // The block has to hold the requested type: floats for F32, and the other alternative
          // for I16.
          if (as_float != (format == SampleFormat::F32)) wrong_type = true;
          std::visit(
              [&](auto span) {
                samples += span.size();
                using Sample = typename decltype(span)::value_type;
                // Brings both types to the range -1 to 1, so one set of limits fits: an I16 sample
                // of 8192 becomes about 0.25.
                const float scale = std::is_floating_point_v<Sample> ? 1.0f : 1.0f / 32767;
                for (const Sample sample : span) {
                  const float value = std::abs(static_cast<float>(sample) * scale);
                  if (value > peak) peak = value;
                }
              },
              block);
        },
        [&](const std::string&) { errors = true; });
    ASSERT_TRUE(stream) << stream.error().text;
    ASSERT_TRUE((*stream)->start());
    // A quarter of a second of audio, with the tone in it.
    const std::size_t wanted = config->sample_rate * config->channels / 4;
    EXPECT_TRUE(testing::eventually([&] { return samples >= wanted && peak > 0.8f * k_amplitude; }))
        << samples << " samples, peak " << peak;
    // With an amplitude of 0.25 the peak has to lie above 0.2 and below 0.3, which rules out
    // silence as well as wrong scaling.
    EXPECT_LT(peak, 1.2f * k_amplitude);
    // Destroys the stream. The flag is raised only afterwards, so calls made during the shutdown
    // are accepted, and the pause gives a late one time to show up.
    stream->reset();
    closed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(called_after_close);
    EXPECT_FALSE(wrong_type);
    EXPECT_FALSE(errors);
  }
}

TEST(WasapiAudioHost, RefusesUnsignedSamples) {
  auto device = WasapiAudioHost().default_input_device();
  ASSERT_TRUE(device);
  // The refusal has to come from building the stream, before it could be started.
  auto stream = device->build_input_stream(
      {SampleFormat::U16, 2, 48000}, [](InputBlock) {}, [](const std::string&) {});
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().text, "WASAPI has no unsigned 16-bit sample format");
}

}  // namespace
}  // namespace quorlet::platform
