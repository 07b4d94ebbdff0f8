/*
 * Exercises capture through PulseAudio, from looking up the default source to the samples that
 * stop_capture returns. Two tests run without a server: one checks format names, the other aims
 * the client at a socket path where nothing listens. The rest share a fixture that starts a server
 * for each test and skips if that fails. They add each microphone together with an output, so that
 * a file played to the output is what the microphone records, and wav_seconds gives the length to
 * compare the recording with.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "audio/block_conversion.h"
#include "audio/capture.h"
#include "platform/linux/pulse/pulse_audio_host.h"
#include "support/pulse_server.h"

namespace quorlet::audio {
namespace {

using platform::PulseAudioHost;
using testing::PulseServer;

TEST(PulseSampleFormatName, NamesEveryFormatInTheStreamStyle) {
  // Little-endian formats carry no suffix and big-endian ones end in BE. S24LE packs a sample in
  // three bytes while S24_32LE uses a four-byte word, so the two need different names.
  const std::vector<std::pair<pa_sample_format_t, std::string>> cases = {
      {PA_SAMPLE_S16LE, "I16"},   {PA_SAMPLE_FLOAT32LE, "F32"},   {PA_SAMPLE_U8, "U8"},
      {PA_SAMPLE_S32LE, "I32"},   {PA_SAMPLE_S24LE, "I24"},       {PA_SAMPLE_S24_32LE, "I24_32"},
      {PA_SAMPLE_S16BE, "I16BE"}, {PA_SAMPLE_FLOAT32BE, "F32BE"}, {PA_SAMPLE_ALAW, "ALAW"},
      {PA_SAMPLE_ULAW, "ULAW"},
  };
  for (const auto& [format, name] : cases) {
    EXPECT_EQ(platform::pulse_sample_format_name(format), name);
  }
}

TEST(PulseCaptureWithoutServer, FindsNoDefaultInputDevice) {
  testing::TempDir dir;
  // libpulse reads PULSE_SERVER, so this must stay set until start_capture returns; a failed
  // connection is expected to look the same as having no microphone.
  testing::ScopedEnv server("PULSE_SERVER", "unix:" + (dir.path() / "nobody-home").string());
  auto capture = start_capture(std::make_shared<PulseAudioHost>());
  ASSERT_FALSE(capture.ok());
  EXPECT_EQ(capture.error().text, "no default input device");
}

// Seconds of sound in a PCM WAV file.
double wav_seconds(const std::filesystem::path& file) {
  const std::string bytes = testing::read_text(file);
  // The unsigned char casts stop bytes above 0x7F from sign-extending: 0x44 0xAC reads as 0xAC44,
  // which is 44100.
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::uint32_t byte_rate = 0;
  // espeak-ng writes the data chunk "as long as possible"; the file length is what counts.
  std::size_t data_size = 0;
  // Chunks start after the 12 bytes of RIFF, size and WAVE. The condition keeps the 8-byte chunk
  // header inside the file, and so also keeps the subtraction below from wrapping.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = u32(at + 4);
    if (id == "fmt ") byte_rate = u32(at + 16);
    if (id == "data") {
      data_size = std::min<std::size_t>(size, bytes.size() - at - 8);
      break;
    }
    at += 8 + size;
  }
  return byte_rate ? static_cast<double>(data_size) / byte_rate : 0.0;
}

class PulseCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = PulseServer::start();
    // A skip in SetUp also keeps the test body from running, so the tests use server_ without
    // checking it.
    if (!server_) GTEST_SKIP() << "needs pulseaudio, pactl and paplay";
  }

  std::unique_ptr<PulseServer> server_;
};

TEST_F(PulseCaptureTest, TheDefaultSourceReportsItsOwnSampleSpec) {
  struct Case {
    std::string format;
    int rate;
    int channels;
    std::string expected_name;
  };
  const std::vector<Case> cases = {
      {"s16le", 44100, 2, "I16"},
      {"float32le", 48000, 1, "F32"},
      {"s32le", 96000, 6, "I32"},
      {"u8", 8000, 1, "U8"},
  };
  // The loop removes no microphone, so each one gets names of its own. The newest is expected to
  // be the default source.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.format);
    const auto index = std::to_string(i);
    ASSERT_TRUE(
        server_->add_microphone("mic" + index, "out" + index, c.format, c.rate, c.channels));
    auto device = PulseAudioHost().default_input_device();
    ASSERT_NE(device, nullptr);
    auto config = device->default_input_config();
    ASSERT_TRUE(config.ok()) << config.error().text;
    EXPECT_EQ(config->sample_format, c.expected_name);
    EXPECT_EQ(config->sample_rate, static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(config->channels, c.channels);
  }
}

TEST_F(PulseCaptureTest, RefusesWhatItCannotRecord) {
  ASSERT_TRUE(server_->add_microphone("wide", "wide_out", "s32le", 48000, 2));
  auto capture = start_capture(std::make_shared<PulseAudioHost>());
  ASSERT_FALSE(capture.ok());
  EXPECT_EQ(capture.error().text, "unsupported sample format I32");

  // With only the speaker's monitor as the default, there is no microphone to record.
  ASSERT_TRUE(server_->pactl({"set-default-source", "wide_out.monitor"}));
  capture = start_capture(std::make_shared<PulseAudioHost>());
  ASSERT_FALSE(capture.ok());
  EXPECT_EQ(capture.error().text, "no default input device");
}

TEST_F(PulseCaptureTest, RecordsSpeechAsSixteenKilohertzMono) {
  const auto espeak = testing::find_program("espeak-ng");
  if (!espeak) GTEST_SKIP() << "needs espeak-ng";
  const auto speech = server_->scratch() / "speech.wav";
  auto speaker = testing::ChildProcess::start(
      {*espeak, "-v", "en-us", "-w", speech.string(), "it costs twenty five dollars"},
      {.quiet = true});
  ASSERT_TRUE(speaker && speaker->wait() == 0);
  const double speech_seconds = wav_seconds(speech);
  ASSERT_GT(speech_seconds, 1.0);

  struct Case {
    std::string format;
    int rate;
    int channels;
  };
  const std::vector<Case> cases = {{"s16le", 44100, 2}, {"float32le", 48000, 1}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.format);
    const std::string out = "speech_out" + std::to_string(i);
    ASSERT_TRUE(server_->add_microphone("speech_mic" + std::to_string(i), out, c.format, c.rate,
                                        c.channels));
    // Taken before capture starts, so that elapsed is an upper bound for the length of the
    // recording.
    const auto started = std::chrono::steady_clock::now();
    auto capture = start_capture(std::make_shared<PulseAudioHost>());
    ASSERT_TRUE(capture.ok()) << capture.error().text;
    ASSERT_TRUE(server_->play(speech, out));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto samples = stop_capture(std::move(*capture));
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const double recorded = static_cast<double>(samples.size()) / TARGET_SAMPLE_RATE;
    // Holds only if play returns after the whole file was played, since capture must have run at
    // least that long.
    EXPECT_GT(recorded, speech_seconds);
    EXPECT_LT(recorded, elapsed + 0.1);

    // The voice spans about as long at 16 kHz as it did in the file.
    constexpr float k_voice = 0.02f;
    const auto loud = [&](float s) { return std::abs(s) > k_voice; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    ASSERT_NE(first, samples.end()) << "the recording is silent";
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    // last.base() points one past the last loud sample, so both ends count: loud samples from
    // index 3 to 10 give 11 - 3 = 8.
    const double voiced =
        static_cast<double>(std::distance(first, last.base())) / TARGET_SAMPLE_RATE;
    // A missing conversion breaks the upper bound: 44100 Hz samples counted as 16 kHz would last
    // about 2.76 times as long, and interleaved stereo would double that.
    EXPECT_GT(voiced, 0.6 * speech_seconds);
    EXPECT_LT(voiced, 1.1 * speech_seconds);
    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 0.1f);
  }
}

}  // namespace
}  // namespace quorlet::audio
