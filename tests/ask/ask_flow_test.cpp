/*
 * Takes the Ask feature from the key press to the finished result, with the coordinator, the
 * keyboard, the clipboard and the network replaced by fakes. A first toggle captures the selection
 * and starts recording; a second one stops it and leaves the rest to a background task. That task
 * has the recording transcribed, has the instruction answered, and publishes results to the
 * windows. Network answers are used in the order they were queued, so a test must queue them in
 * the order the flow makes its requests. The last tests call answer_instruction directly, without
 * a recording.
 */
#include "ask/ask_flow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fake/fake_foreground.h"
#include "support/coordinator_rig.h"

namespace quorlet::ask {
namespace {

using coordinator::DictationMode;
using coordinator::RecordingPhase;
using ::testing::Contains;
using ::testing::HasSubstr;

// The tests use this body both for transcripts and for the model's answers.
std::string text_answer(std::string_view text) {
  return nlohmann::json{{"text", text}}.dump();
}

// The coordinator on fakes with the Ask flow plugged in; the user's application is window 42
// with "Good morning" selected.
struct AskRig : testing::CoordinatorRig {
  AskRig() {
    foreground.current = 42;
    // Plays the user's application: when C is pressed, the selection lands on the clipboard. It is
    // read at that moment, so a test may change it after the rig has been built.
    keyboard.on_accepted = [this](platform::VirtualKey key, bool pressed) {
      if (key == platform::VirtualKey::C && pressed) clipboard.content = selection;
    };
    // The ask:: is needed because the rig has a member of the same name, which would otherwise
    // hide the function.
    ask_flow = ask::ask_flow(services);
  }

  void sign_in() { profile.sign_in("access-1", "refresh-1", "ada@example.org"); }

  // Press, speak, press: the recording goes to the flow, which runs to its end.
  void ask(std::string_view transcript, std::vector<std::pair<int, std::string>> answers) {
    toggle_ask(*coordinator, services);
    speak(16000);
    // The transcript is queued first because transcription is the first request. The model's
    // answer is therefore request 1, which is the index the tests look at.
    http.answer(200, text_answer(transcript));
    for (auto& [status, body] : answers)
      http.answer(status, body);
    toggle_ask(*coordinator, services);
    // The second toggle only hands the work over. It is done here, so results and history can be
    // checked as soon as this method returns.
    background.run_tasks();
  }

  // The payloads the Ask window was sent.
  std::vector<nlohmann::ordered_json> ask_window_results() const {
    std::vector<nlohmann::ordered_json> results;
    // The trailing space and the window name matter: messages sent to all windows begin with
    // "emit_all" and are not collected here.
    const std::string prefix = "emit ask ask-result ";
    for (const auto& call : shell.calls()) {
      if (call.starts_with(prefix)) {
        results.push_back(nlohmann::ordered_json::parse(call.substr(prefix.size())));
      }
    }
    return results;
  }

  // The body of the HTTP request `index`.
  nlohmann::json request_body(std::size_t index) const {
    // Throws if fewer requests were made, so a request that is missing fails the test instead of
    // reading past the end.
    return nlohmann::json::parse(http.requests().at(index).body);
  }

  std::string selection = "Good morning";
  platform::FakeForeground foreground;
  AskState state;
  // Declared after the state and the foreground, because members are built in the order of their
  // declaration and this one is made from them.
  AskServices services{state,    shell,      clipboard,
                       keyboard, foreground, {settings, history, profile.tokens, backend}};
};

// The check comes before anything is touched: the phase stays idle and the clipboard is not
// written to.
TEST(ToggleAsk, SignedOutAndIdleShowsTheGateAndRecordsNothing) {
  AskRig rig;
  toggle_ask(*rig.coordinator, rig.services);
  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Idle);
  EXPECT_EQ(rig.last_overlay_event(),
            R"({"state":"error","message":"Ask Quorlet requires sign-in."})");
  EXPECT_TRUE(rig.clipboard.writes.empty());
}

// Nobody is signed in here either, yet the toggle must stop the recording. If the sign-in check
// came first, a running dictation could not be ended with this key.
TEST(ToggleAsk, StopsARunningDictationWithoutTheSignInCheck) {
  AskRig rig;
  rig.coordinator->toggle_dictation(DictationMode::Translate);
  toggle_ask(*rig.coordinator, rig.services);
  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Transcribing);
  EXPECT_EQ(rig.last_overlay_event(), R"({"state":"transcribing"})");
}

TEST(ToggleAsk, RemembersTheWindowAndCapturesItsSelection) {
  AskRig rig;
  rig.sign_in();
  // Copied text enters here, so this is where mis-decoded UTF-8 is repaired.
  rig.selection = "  Good morning, cafÃ© \n";
  toggle_ask(*rig.coordinator, rig.services);
  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Recording);
  // The expected text is both trimmed and repaired. The two UTF-8 bytes of é, C3 and A9, had been
  // read as the two characters Ã and ©, and are joined again.
  EXPECT_EQ(rig.state.take_context(),
            (ask::AskContext{platform::WindowId{42}, "Good morning, café"}));
  // The exact order matters: C must go down and up while Ctrl is held, and Ctrl must be released
  // at the end, or the user's next key would be taken as a shortcut.
  EXPECT_EQ(rig.keyboard.events,
            (std::vector<std::string>{"Ctrl down", "C down", "C up", "Ctrl up"}));
}

TEST(AskFlow, TranslatesTheSelectionAndShowsTheResultTwice) {
  AskRig rig;
  rig.sign_in();
  rig.ask("translate this to Japanese", {{200, text_answer("おはよう")}});

  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Idle);
  const auto results = rig.ask_window_results();
  // The first result is published before the answer is known, so the window can already show the
  // instruction and the selection. The second one carries the answer.
  ASSERT_EQ(results.size(), 2u);
  // Compared as text, which also fixes the order of the keys and the fields that must be present
  // although empty or null. The 42 is the window the rig reports as being in front.
  EXPECT_EQ(
      results[0].dump(),
      R"({"mode":"translate","instruction":"translate this to Japanese","selectedText":"Good morning","answer":"","previousWindow":42,"usedWeb":false,"targetLanguage":"Japanese","targetLanguageCode":"ja","error":null})");
  EXPECT_EQ(results[1]["answer"], "おはよう");
  EXPECT_EQ(rig.state.result()->answer, "おはよう");
  EXPECT_EQ(rig.request_body(1)["prompt"], "[TRANSLATE]\nGood morning\n[/TRANSLATE]");
  EXPECT_EQ(rig.request_body(1)["provider"], "openrouter");

  const auto calls = rig.shell.calls();
  for (const char* call :
       {"show ask", "unminimize ask", "always_on_top ask on", "focus ask", "hide overlay"}) {
    EXPECT_THAT(calls, Contains(call));
  }
  // Each of the two results also goes to all windows, in addition to the one sent to the Ask
  // window.
  EXPECT_EQ(
      std::count_if(calls.begin(), calls.end(),
                    [](const std::string& c) { return c.starts_with("emit_all ask-result"); }),
      2);
  const auto history = rig.history.load_history();
  // Two results were published, but only the finished one is stored.
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].text, "おはよう");
  EXPECT_TRUE(history[0].was_translated);
  EXPECT_EQ(history[0].target_language, std::optional<std::string>("Japanese"));
}

TEST(AskFlow, BackendFailureIsTheResultsErrorAndLeavesNoHistory) {
  AskRig rig;
  rig.sign_in();
  // Without a selection the instruction is handled as a question rather than as work on a text.
  rig.selection = "";
  rig.ask("what is the capital of France", {{500, "model down"}});
  // The failure becomes part of a result and is not lost with the background task. It still names
  // the window the user came from, and nothing is added to the history.
  const auto result = rig.state.result();
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->error);
  EXPECT_THAT(*result->error, ::testing::StartsWith("Ask failed: "));
  EXPECT_EQ(result->answer, "");
  EXPECT_EQ(result->previous_window, platform::WindowId{42});
  EXPECT_TRUE(rig.history.load_history().empty());
}

TEST(AskFlow, ARecordingWithoutSpeechEndsWithTheOverlaysError) {
  AskRig rig;
  rig.sign_in();
  // The transcript is only white space, which counts as no speech. No model answer is queued,
  // since the flow must end before it would need one.
  rig.ask("   ", {});
  EXPECT_EQ(rig.last_overlay_event(), R"({"state":"error","message":"No speech detected."})");
  EXPECT_FALSE(rig.state.result());
}

struct InstructionCase {
  const char* name;
  bool cleanup;
  const char* spoken;
  const char* instruction;
};

class InstructionCleanup : public ::testing::TestWithParam<InstructionCase> {};

TEST_P(InstructionCleanup, FollowsTheSwitches) {
  AskRig rig;
  rig.sign_in();
  rig.selection = "";
  auto settings = stores::default_settings();
  settings.polish_cleanup_enabled = GetParam().cleanup;
  // Saved before the recording starts, because the flow takes the switch from the settings store.
  ASSERT_TRUE(rig.settings.save_settings(settings).ok());
  rig.ask(GetParam().spoken, {{200, text_answer("Paris.")}});
  EXPECT_EQ(rig.state.result()->instruction, GetParam().instruction);
  // The text shown to the user and the text sent to the model must be the same.
  EXPECT_EQ(rig.request_body(1)["prompt"], GetParam().instruction);
}

// With the switch off only the runs of spaces are joined. With it on, the filler word "um" is
// dropped as well.
INSTANTIATE_TEST_SUITE_P(Switches, InstructionCleanup,
                         ::testing::Values(InstructionCase{"Off", false,
                                                           "um  what is the   capital",
                                                           "um what is the capital"},
                                           InstructionCase{"On", true, "um  what is the   capital",
                                                           "what is the capital"}));

TEST(AnswerInstruction, WithoutAccessTokenTheResultSaysSignIn) {
  AskRig rig;
  std::vector<AskResult> published;
  const auto result = answer_instruction(rig.services.answers, {std::nullopt, ""},
                                         "what time is it", stores::default_settings(), 1000,
                                         [&](const AskResult& r) { published.push_back(r); });
  // A first result without an error is published even here, before the missing token is noticed.
  // The second one carries the message, and no request goes out.
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0].error, std::nullopt);
  EXPECT_EQ(result.error, std::optional<std::string>("Sign in to use Ask Quorlet."));
  EXPECT_TRUE(rig.http.requests().empty());
}

TEST(AnswerInstruction, RefusedTokenIsRefreshedOnce) {
  AskRig rig;
  rig.sign_in();
  // The three answers match the three requests expected: the question refused with 401, the
  // refresh that brings new tokens, and the question sent again.
  rig.http.answer(401, "expired");
  rig.http.answer(200, R"({"access_token":"access-2","refresh_token":"refresh-2"})");
  rig.http.answer(200, text_answer("Noon."));
  const auto result =
      answer_instruction(rig.services.answers, {std::nullopt, ""}, "what time is it",
                         stores::default_settings(), 1000, [](const AskResult&) {});
  EXPECT_EQ(result.answer, "Noon.");
  ASSERT_EQ(rig.http.requests().size(), 3u);
  // Index 2 is the repeated question, which must carry the new token and not the refused one.
  EXPECT_EQ(rig.http.header(2, "Authorization"), std::optional<std::string>("Bearer access-2"));
}

}  // namespace
}  // namespace quorlet::ask
