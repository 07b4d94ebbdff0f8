// The hotkeys on a real desktop: XTest key events through the X server, the XInput 2 key
// source, the listener and the session on the real microphone, clipboard and keyboard.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program/support/desktop_hotkeys.h"
#include "support/overlay_events.h"

namespace quorlet::program {
namespace {

using coordinator::RecordingPhase;
using testing::DesktopDictation;
using testing::DesktopHotkeys;

// The first limit covers a key press until capture begins, the second the longer way from the end
// of a recording back to Idle.
constexpr auto k_start_time = std::chrono::seconds(5);
constexpr auto k_flow_time = std::chrono::seconds(30);

class DesktopHotkeysTest : public ::testing::Test {
 protected:
  // A skip or a failed start returns from this helper only and leaves desk_ null, so each test
  // must check desk_ right after calling it.
  void start(const std::string& window_text = "", const std::string& window_mode = "caret") {
    if (const auto missing = DesktopDictation::missing_programs(); !missing.empty()) {
      GTEST_SKIP() << "needs " << missing.front();
    }
    auto started = DesktopHotkeys::start(window_text, window_mode);
    ASSERT_TRUE(started.ok()) << started.error().text;
    desk_ = std::move(*started);
    // One recording serves all tests. The transcript comes from will_hear, which is why the F8
    // test can play this sentence and still get a request to translate.
    auto spoken = desk_->desktop->synthesize("it costs twenty five dollars", "speech");
    ASSERT_TRUE(spoken.ok()) << spoken.error().text;
    speech_ = *spoken;
  }

  // The microphone hears only what is played to the speaker (silence is no signal at all).
  void speak() { ASSERT_TRUE(desk_->desktop->play(speech_)); }

  // Both modifiers must be down before space is tapped and stay down until it is released, or the
  // key source would see a plain space instead of Ctrl+Shift+Space.
  void chord() {
    auto& keys = *desk_->keys;
    keys.press("Control_L");
    keys.press("Shift_L");
    keys.tap("space");
    keys.release("Shift_L");
    keys.release("Control_L");
  }

  std::unique_ptr<DesktopHotkeys> desk_;
  std::filesystem::path speech_;
};

TEST_F(DesktopHotkeysTest, DefaultChordRecordsTheMicrophoneAndPastesOnTheSecondPress) {
  start();
  if (!desk_) return;
  desk_->transcriber.will_hear("it costs twenty five dollars");
  chord();
  // The recording state is shown only once the microphone runs.
  ASSERT_TRUE(desk_->wait_for_capture(0, k_start_time));
  EXPECT_EQ(testing::overlay_states(desk_->desktop->shell()),
            std::vector<std::string>{"recording"});
  speak();

  // The same chord now ends the recording, because one is already running.
  chord();
  auto& window = desk_->desktop->window();
  // The expected text differs from the transcript: "twenty five dollars" has become "$25" and the
  // first letter is a capital, so a raw paste would not match.
  EXPECT_EQ(window.wait_for_text("It costs $25"), "It costs $25")
      << testing::last_overlay_event(desk_->desktop->shell());
  // The hotkey is observed, not swallowed: the window still gets the key.
  EXPECT_TRUE(window.received_key("space"));
  EXPECT_TRUE(desk_->wait_for_phase(RecordingPhase::Idle, k_flow_time));
}

TEST_F(DesktopHotkeysTest, HeldF6RecordsUntilItsReleaseThenPastes) {
  start();
  if (!desk_) return;
  desk_->transcriber.will_hear("it costs twenty five dollars");
  desk_->keys->press("F6");
  ASSERT_TRUE(desk_->wait_for_capture(0, k_start_time));
  speak();
  // Checked while F6 is still down, since here the release, not a second press, ends the
  // recording.
  EXPECT_EQ(desk_->coordinator().phase(), RecordingPhase::Recording);

  desk_->keys->release("F6");
  auto& window = desk_->desktop->window();
  EXPECT_EQ(window.wait_for_text("It costs $25"), "It costs $25")
      << testing::last_overlay_event(desk_->desktop->shell());
  EXPECT_TRUE(window.received_key("F6"));
}

TEST_F(DesktopHotkeysTest, F8WithASelectionAsksAboutItAndPublishesTheAnswer) {
  start("Good morning", "select");
  if (!desk_) return;
  desk_->transcriber.will_hear("translate this to French");
  desk_->chat.answer_with("Bonjour");

  desk_->keys->tap("F8");
  ASSERT_TRUE(desk_->wait_for_capture(0, k_start_time));
  speak();
  // Unlike F6, F8 toggles: the first tap starts the recording and this one ends it.
  desk_->keys->tap("F8");
  // The shell's calls are read once below without waiting, so the flow has to be over first.
  ASSERT_TRUE(desk_->wait_for_phase(RecordingPhase::Idle, k_flow_time));

  std::optional<nlohmann::json> published;
  const std::string prefix = "emit_all ask-result ";
  for (const auto& call : desk_->desktop->shell().calls()) {
    // Keeps the last matching call; what follows the prefix is the event's JSON payload.
    if (call.starts_with(prefix)) published = nlohmann::json::parse(call.substr(prefix.size()));
  }
  ASSERT_TRUE(published) << testing::last_overlay_event(desk_->desktop->shell());
  EXPECT_EQ((*published)["answer"], "Bonjour");
  EXPECT_EQ((*published)["selectedText"], "Good morning");
  EXPECT_EQ((*published)["targetLanguageCode"], "fr");
  EXPECT_EQ((*published)["previousWindow"], desk_->desktop->window().id());
  // dump() escapes line breaks, so the search text holds a backslash and an n where the prompt has
  // a newline.
  EXPECT_THAT(desk_->chat.last_request().dump(),
              ::testing::HasSubstr("[TRANSLATE]\\nGood morning\\n[/TRANSLATE]"));
  EXPECT_TRUE(desk_->desktop->window().received_key("F8"));
}

}  // namespace
}  // namespace quorlet::program
