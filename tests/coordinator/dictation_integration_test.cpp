// One whole dictation through the coordinator on real devices: speech played into the default
// microphone, recognised by the backend stand-in, cleaned, kept in the history and pasted into
// the focused application.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop_dictation.h"
#include "support/overlay_events.h"

namespace quorlet::coordinator {
namespace {

using quorlet::testing::DesktopDictation;
using quorlet::testing::last_overlay_event;
using quorlet::testing::overlay_states;
using ::testing::HasSubstr;

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words)
    text += (text.empty() ? "" : ", ") + word;
  return text;
}

TEST(DictationOnTheDesktop, SpokenWordsArriveCleanedInTheFocusedField) {
  if (const auto missing = DesktopDictation::missing_programs(); !missing.empty()) {
    GTEST_SKIP() << "needs " << joined(missing);
  }
  auto started = DesktopDictation::start();
  ASSERT_TRUE(started.ok()) << started.error().text;
  auto& desk = **started;
  auto speech = desk.synthesize("it costs twenty five dollars", "price");
  ASSERT_TRUE(speech.ok()) << speech.error().text;

  // The tray's "Start / stop recording", twice.
  desk.coordinator().toggle_dictation(DictationMode::Transcribe);
  ASSERT_EQ(desk.coordinator().phase(), RecordingPhase::Recording)
      << last_overlay_event(desk.shell());
  ASSERT_TRUE(desk.play(*speech));
  // The last block of the voice reaches the microphone a little after the speaker is done.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  desk.coordinator().toggle_dictation(DictationMode::Transcribe);
  ASSERT_TRUE(desk.wait_until_idle(std::chrono::seconds(60)));

  const std::vector<std::string> states = {"recording", "transcribing", "done"};
  EXPECT_EQ(overlay_states(desk.shell()), states) << last_overlay_event(desk.shell());
  const auto history = desk.history().load_history();
  ASSERT_EQ(history.size(), 1u) << last_overlay_event(desk.shell());
  const std::string dictated = history.front().text;
  // The recognizer's wording may vary; the spoken amount is what it gets right.
  EXPECT_THAT(dictated, HasSubstr("$25"));
  EXPECT_FALSE(history.front().was_translated);
  EXPECT_EQ(desk.window().wait_for_text(dictated), dictated);
}

}  // namespace
}  // namespace quorlet::coordinator
