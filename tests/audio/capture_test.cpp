/*
 * Runs audio captures against a fake host and checks the samples, errors and log text they
 * produce. A test starts a capture, which returns once the stream is ready or has failed, delivers
 * blocks by hand, and then gets the converted samples by moving the handle into stop_capture. The
 * host tells whether its stream is open and refuses blocks once it is closed, which is how the
 * tests see that each way of ending a capture also ends its stream.
 */
#include "audio/capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "platform/fake/fake_audio_host.h"

namespace quorlet::audio {
namespace {

using platform::FakeAudioHost;
using platform::InputConfig;
using ::testing::Each;
using ::testing::FloatEq;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// Collects what the capture writes to the log during one test.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { log::add_sink(sink_); }
  // The sink writes into a member of this fixture, so it must leave the log before the fixture is
  // destroyed.
  void TearDown() override { log::remove_sink(sink_); }
  std::string logged() const { return logged_.str(); }

 private:
  // Must stay above sink_, whose initialiser takes a reference to this stream.
  std::ostringstream logged_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_ =
      std::make_shared<spdlog::sinks::ostream_sink_mt>(logged_);
};

TEST_F(CaptureTest, FailedStartsReportTheirTextAndLogIt) {
  struct Case {
    std::string name;
    FakeAudioHost::Setup setup;
    std::string expected;
  };
  // A configuration with zero channels or a zero rate is reported just like one that cannot be
  // read, since conversion divides by both. An unsupported format is named in its error, and
  // errors from building or starting the stream are passed on as they are.
  const std::vector<Case> cases = {
      {"no device", {.has_device = false}, "no default input device"},
      {"unreadable configuration", {.config = Error{"device busy"}}, "default_input_config failed"},
      {"configuration without channels",
       {.config = InputConfig{"F32", 0, 48000}},
       "default_input_config failed"},
      {"configuration without a rate",
       {.config = InputConfig{"I16", 2, 0}},
       "default_input_config failed"},
      {"32-bit integers",
       {.config = InputConfig{"I32", 2, 48000}},
       "unsupported sample format I32"},
      {"8-bit unsigned", {.config = InputConfig{"U8", 1, 8000}}, "unsupported sample format U8"},
      {"64-bit float", {.config = InputConfig{"F64", 2, 96000}}, "unsupported sample format F64"},
      {"stream cannot be built", {.build_error = "Invalid argument"}, "Invalid argument"},
      {"stream cannot be started",
       {.start_error = "Connection terminated"},
       "Connection terminated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = std::make_shared<FakeAudioHost>(c.setup);
    auto capture = start_capture(host);
    ASSERT_FALSE(capture.ok());
    EXPECT_EQ(capture.error().text, c.expected);
    EXPECT_THAT(logged(), HasSubstr("audio input stream stopped with error: " + c.expected));
    // This matters most when the start itself fails, because the stream has already been built by
    // then.
    EXPECT_FALSE(host->stream_open());
  }
}

// The exception ends the capture's thread before it reports success or an error. start_capture
// must notice that and return its own text instead of waiting for a report that will not come.
TEST_F(CaptureTest, AThreadThatDiesWithoutReportingEndsTheStart) {
  auto host = std::make_shared<FakeAudioHost>(FakeAudioHost::Setup{.throw_on_open = true});
  auto capture = start_capture(host);
  ASSERT_FALSE(capture.ok());
  EXPECT_EQ(capture.error().text, "input stream ended before it was ready");
}

// The fake holds the start back, so start_capture gives up while its thread is still inside the
// host. The test therefore lasts as long as that timeout.
TEST_F(CaptureTest, AStreamThatNeverStartsTimesOutAndClosesWhenItFinallyDoes) {
  auto host = std::make_shared<FakeAudioHost>(FakeAudioHost::Setup{.hold_start = true});
  auto capture = start_capture(host);
  ASSERT_FALSE(capture.ok());
  EXPECT_EQ(capture.error().text, "timed out waiting for input stream");

  // The abandoned thread finds nobody waiting and closes its stream by itself.
  host->release_start();
  // The abandoned thread closes the stream in its own time, so the checks below must wait for it.
  host->wait_until_closed();
  EXPECT_FALSE(host->stream_open());
  EXPECT_FALSE(host->deliver(std::span<const float>()));
}

// An unusual format, channel count and rate show that the stream is opened with what the device
// reports; conversion to 16 kHz mono comes afterwards.
TEST_F(CaptureTest, StreamsTheDevicesOwnConfiguration) {
  auto host =
      std::make_shared<FakeAudioHost>(FakeAudioHost::Setup{.config = InputConfig{"U16", 6, 22050}});
  auto capture = start_capture(host);
  ASSERT_TRUE(capture.ok()) << capture.error().text;
  const auto config = host->last_stream_config();
  EXPECT_EQ(config.format, platform::SampleFormat::U16);
  EXPECT_EQ(config.channels, 6);
  EXPECT_EQ(config.sample_rate, 22050u);
  stop_capture(std::move(*capture));
}

// The total is the converted size of one block times the number of blocks: five blocks of 480
// frames at 44.1 kHz give 5 × 174 = 870 samples.
TEST_F(CaptureTest, RecordsEveryBlockUntilTheStop) {
  struct Case {
    std::string name;
    InputConfig config;
    std::size_t frames_per_block;
    std::size_t samples_per_block;
  };
  const std::vector<Case> cases = {
      {"48 kHz stereo float", {"F32", 2, 48000}, 480, 160},
      {"44.1 kHz stereo 16-bit, 441 frames", {"I16", 2, 44100}, 441, 160},
      {"44.1 kHz stereo 16-bit, 480 frames", {"I16", 2, 44100}, 480, 174},
      {"16 kHz mono 16-bit", {"I16", 1, 16000}, 320, 320},
  };
  constexpr int k_blocks = 5;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = std::make_shared<FakeAudioHost>(FakeAudioHost::Setup{.config = c.config});
    auto capture = start_capture(host);
    ASSERT_TRUE(capture.ok()) << capture.error().text;

    // Blocks are interleaved, so the size counts every channel: 480 stereo frames are 960 samples.
    const std::size_t size = c.frames_per_block * c.config.channels;
    const std::vector<float> floats(size, 0.5f);
    const std::vector<std::int16_t> integers(size, 16384);
    for (int i = 0; i < k_blocks; ++i) {
      if (c.config.sample_format == "F32") {
        ASSERT_TRUE(host->deliver(std::span<const float>(floats)));
      } else {
        ASSERT_TRUE(host->deliver(std::span<const std::int16_t>(integers)));
      }
    }
    const auto samples = stop_capture(std::move(*capture));
    EXPECT_THAT(samples, SizeIs(c.samples_per_block * k_blocks));
    // 16384 is divided by 32767, not 32768, so the integer level is slightly above 0.5.
    const float level = c.config.sample_format == "F32" ? 0.5f : 16384.0f / 32767.0f;
    EXPECT_THAT(samples, Each(FloatEq(level)));
    // Stopping closed the stream, so nothing can be appended any more.
    EXPECT_FALSE(host->stream_open());
    EXPECT_FALSE(host->deliver(std::span<const float>(floats)));
  }
}

// The default fake device needs no resampling, so the 160 samples before the error and the 160
// after it add up to 320. An error reported by a running stream must not end the capture or lose
// what it has recorded.
TEST_F(CaptureTest, AStreamErrorIsLoggedAndTheRecordingGoesOn) {
  auto host = std::make_shared<FakeAudioHost>();
  auto capture = start_capture(host);
  ASSERT_TRUE(capture.ok()) << capture.error().text;
  const std::vector<float> block(160, 0.1f);
  ASSERT_TRUE(host->deliver(std::span<const float>(block)));
  ASSERT_TRUE(host->report_stream_error("buffer overrun"));
  ASSERT_TRUE(host->deliver(std::span<const float>(block)));

  EXPECT_THAT(stop_capture(std::move(*capture)), SizeIs(320));
  EXPECT_THAT(logged(), HasSubstr("buffer overrun"));
  EXPECT_THAT(logged(), HasSubstr(log::k_audio));
}

// Both rounds use the same host; samples left over from the first would make the second return 200
// instead of 100.
TEST_F(CaptureTest, EachCaptureStartsEmpty) {
  auto host = std::make_shared<FakeAudioHost>();
  const std::vector<float> block(100, 0.2f);
  for (int round = 0; round < 2; ++round) {
    auto capture = start_capture(host);
    ASSERT_TRUE(capture.ok()) << capture.error().text;
    ASSERT_TRUE(host->deliver(std::span<const float>(block)));
    EXPECT_THAT(stop_capture(std::move(*capture)), SizeIs(100)) << "round " << round;
  }
}

TEST_F(CaptureTest, ADroppedHandleStillClosesItsStream) {
  auto host = std::make_shared<FakeAudioHost>();
  {
    // The handle is destroyed at the end of this scope without stop_capture, as happens when a
    // caller returns early.
    auto capture = start_capture(host);
    ASSERT_TRUE(capture.ok()) << capture.error().text;
    EXPECT_TRUE(host->stream_open());
  }
  // Waiting here keeps the test from depending on whether the handle's destructor blocks until the
  // stream is closed.
  host->wait_until_closed();
  EXPECT_FALSE(host->stream_open());
}

}  // namespace
}  // namespace quorlet::audio
