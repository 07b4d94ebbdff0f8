/*
 * Runs whole dictations and notes, from the starting key to the last overlay event, and compares
 * everything they leave behind. A case stores its settings and snippets and queues the backend's
 * answers, then the test starts a session, feeds it samples, stops it and runs the background
 * task. The answers are used in order: the transcription first, then the translation if there is
 * one. Expected results default to nothing, so a case names only what it should produce and the
 * test still checks that the rest stayed empty.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cleanup/pipeline.h"
#include "coordinator/coordinator.h"
#include "stores/notes.h"
#include "support/coordinator_rig.h"
#include "support/log_capture.h"

namespace quorlet::coordinator {
namespace {

using quorlet::testing::CoordinatorRig;
using quorlet::testing::LogCapture;

// Expected texts go through the real cleanup with no extra options, so these cases follow its
// rules instead of repeating them. Translations and snippet texts are expected word for word
// instead.
std::string cleaned(std::string_view text) {
  return cleanup::normalize_transcript(text, {});
}

// Serves for both endpoints, since transcription and chat answer with the same "text" field.
std::string transcript(std::string_view text) {
  return nlohmann::json{{"text", text}}.dump();
}

// Events are compared as strings, so key order counts. A plain nlohmann::json sorts its keys and
// would put "message" before "state".
std::string error_event(std::string_view message) {
  return nlohmann::ordered_json{{"state", "error"}, {"message", message}}.dump();
}

std::string done_event(std::string_view text) {
  return nlohmann::ordered_json{{"state", "done"}, {"text", text}}.dump();
}

std::string copied_event(std::string_view text) {
  return nlohmann::ordered_json{{"state", "copied"}, {"text", text}}.dump();
}

enum class Session { Dictation, Note };

// The fields down to refuse_keys are the input, the ones after it the expected outcome. Cases use
// designated initializers, which must follow the order of declaration, so moving a field breaks
// the cases that name it out of turn.
struct FlowCase {
  const char* name;
  Session session = Session::Dictation;
  // One second at 16 kHz. The limit is half a second: 7999 samples are too short, 8000 are sent.
  std::size_t samples = 16000;
  bool signed_in = true;
  // Edits the default settings before they are saved, so a case changes only the one it is about.
  std::function<void(stores::Settings&)> configure = [](stores::Settings&) {};
  // A snippet is matched against the whole transcript, ignoring case and the final full stop:
  // "Hello world." sets off "hello world".
  std::vector<stores::Snippet> snippets = {};
  // Status and body, in the order of the requests. A case that should end before a request leaves
  // this empty.
  std::vector<std::pair<int, std::string>> answers = {};
  // Used for dictations only; a note starts with the notes key.
  DictationMode start_mode = DictationMode::Transcribe;
  // How the recording is stopped.
  std::function<void(Coordinator&)> stop = [](Coordinator& c) {
    // The mode of the stopping key decides whether the text is translated, not that of the
    // starting key. The kind of session is fixed at the start instead: the notes key can stop a
    // dictation and the dictation key a note, and neither changes its kind.
    c.toggle_dictation(DictationMode::Transcribe);
  };
  // Makes the fake keyboard refuse the paste keystroke, so the text stays on the clipboard.
  bool refuse_keys = false;

  std::string last_overlay_event;
  // Empty after a failed translation as well: the untranslated text is not kept in its place.
  std::vector<std::string> history = {};
  bool translated = false;
  // Everything written to the clipboard, which includes a text whose paste keystroke was refused.
  std::vector<std::string> pasted = {};
  // Set for notes that reach the review. Those are neither pasted nor added to the history.
  std::optional<NoteDraft> draft = std::nullopt;
  // The chat request's instruction, when one is expected.
  std::optional<std::string> chat_instruction = std::nullopt;
  std::optional<std::string> log_line = std::nullopt;
};

class RecordingFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(RecordingFlow, EndsInItsOutcome) {
  const auto& c = GetParam();
  // Created before the rig, so that warnings logged while the rig is built are searched too.
  LogCapture log("warn");
  CoordinatorRig rig;
  if (c.signed_in) rig.profile.sign_in("access-1", "refresh-1", "ada@example.org");
  auto settings = stores::default_settings();
  c.configure(settings);
  // Settings and snippets go through the real stores, as the flow reads them from there.
  ASSERT_TRUE(rig.settings.save_settings(settings).ok());
  ASSERT_TRUE(rig.snippets.save_snippets(c.snippets).ok());
  for (const auto& [status, body] : c.answers)
    rig.http.answer(status, body);
  // Zero refuses keys from the very first event, which is why the logged count is "sent 0 events".
  if (c.refuse_keys) rig.keyboard.refuse_from = 0;

  if (c.session == Session::Note) {
    rig.coordinator->toggle_note();
  } else {
    rig.coordinator->toggle_dictation(c.start_mode);
  }
  rig.speak(c.samples);
  c.stop(*rig.coordinator);
  // Carries the transcription through to its end before returning, so the checks below need no
  // waiting.
  rig.background.run_tasks();

  EXPECT_EQ(rig.coordinator->phase(), RecordingPhase::Idle);
  EXPECT_EQ(rig.last_overlay_event(), c.last_overlay_event);
  std::vector<std::string> history;
  for (const auto& entry : rig.history.load_history()) {
    history.push_back(entry.text);
    EXPECT_EQ(entry.was_translated, c.translated);
    // Stays empty even for a translated entry; was_translated alone marks it.
    EXPECT_EQ(entry.target_language, std::nullopt);
  }
  EXPECT_EQ(history, c.history);
  EXPECT_EQ(rig.clipboard.writes, c.pasted);
  EXPECT_EQ(rig.coordinator->note_draft(), c.draft);
  // A finished note sends no closing overlay event. The last one is still "transcribing", and the
  // overlay is hidden as the review window opens.
  if (c.draft) {
    EXPECT_FALSE(rig.shell.is_visible("overlay"));
    EXPECT_TRUE(rig.shell.is_visible("note_review"));
  }
  // Stays empty when no chat request was sent, so a case without an instruction also proves that
  // nothing was translated. A request lacking the "system" field would give an empty string, which
  // is a different value.
  std::optional<std::string> instruction;
  for (const auto& request : rig.http.requests()) {
    if (request.url.ends_with("/functions/v1/chat")) {
      instruction = nlohmann::json::parse(request.body).value("system", "");
    }
  }
  EXPECT_EQ(instruction, c.chat_instruction);
  if (c.log_line) {
    EXPECT_NE(log.text().find(*c.log_line), std::string::npos) << log.text();
  }
  // Holds for all cases, failed ones included: what a user said must not end up in the log, not
  // even inside an error message.
  EXPECT_EQ(log.text().find("hello world"), std::string::npos) << "a transcript reached the log";
}

// The language goes in as it is set, so "fr" gives "translated text in fr." The translate key with
// no output language chosen gives "English".
std::string instruction_for(std::string_view language) {
  return "You are a silent translation engine. Output ONLY the translated text in " +
         std::string(language) + ". No explanations, no notes, no commentary.";
}

// Not the same as no draft: a short or silent note still opens the review, only with nothing in
// it, while a failed one opens none.
const NoteDraft k_empty_draft{"", "", {}};

// The cases run from refused recordings through translation, snippets and settings to notes. Where
// a step fails, the later ones must leave no trace: "FailedTranslationRecordsAndPastesNothing"
// gets a good transcript and then a 502, and expects only the error and the chat instruction. A
// dictation with too few samples is an error, but a note of the same length is not. The case name
// becomes the test name, so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Dictation, RecordingFlow,
    ::testing::Values(
        FlowCase{.name = "ShorterThanHalfASecond",
                 .samples = 7999,
                 .last_overlay_event = error_event("Recording too short.")},
        FlowCase{.name = "ExactlyHalfASecond",
                 .samples = 8000,
                 .answers = {{200, transcript(" hello world ")}},
                 .last_overlay_event = done_event(cleaned("hello world")),
                 .history = {cleaned("hello world")},
                 .pasted = {cleaned("hello world")}},
        FlowCase{.name = "SignedOut",
                 .signed_in = false,
                 .last_overlay_event = error_event("Cloud transcription requires sign-in.")},
        FlowCase{.name = "BackendFails",
                 .answers = {{500, "model overloaded"}},
                 .last_overlay_event = error_event("server error: HTTP 500: model overloaded")},
        FlowCase{.name = "OnlySpacesTranscribed",
                 .answers = {{200, transcript("   ")}},
                 .last_overlay_event = error_event("No speech detected.")},
        FlowCase{.name = "OutputLanguageTranslatesWithoutTheTranslateKey",
                 .configure = [](stores::Settings& s) { s.output_language = "fr"; },
                 .answers = {{200, transcript("hello world")}, {200, transcript("bonjour")}},
                 .last_overlay_event = done_event("bonjour"),
                 .history = {"bonjour"},
                 .translated = true,
                 .pasted = {"bonjour"},
                 .chat_instruction = instruction_for("fr")},
        FlowCase{.name = "TranslateKeyStopWithSameTranslatesToEnglish",
                 .answers = {{200, transcript("hallo welt")}, {200, transcript("hello world")}},
                 .stop = [](Coordinator& c) { c.toggle_dictation(DictationMode::Translate); },
                 .last_overlay_event = done_event("hello world"),
                 .history = {"hello world"},
                 .translated = true,
                 .pasted = {"hello world"},
                 .chat_instruction = instruction_for("English")},
        FlowCase{.name = "TranslateKeyStartDictationKeyStopIsNotTranslated",
                 .answers = {{200, transcript("hello world")}},
                 .start_mode = DictationMode::Translate,
                 .last_overlay_event = done_event(cleaned("hello world")),
                 .history = {cleaned("hello world")},
                 .pasted = {cleaned("hello world")}},
        FlowCase{.name = "FailedTranslationRecordsAndPastesNothing",
                 .configure = [](stores::Settings& s) { s.output_language = "ja"; },
                 .answers = {{200, transcript("hello world")}, {502, "bad gateway"}},
                 .last_overlay_event =
                     error_event("Translate failed: server error: HTTP 502: bad gateway"),
                 .chat_instruction = instruction_for("ja")},
        FlowCase{.name = "SnippetReplacesTheWholeText",
                 .snippets = {{"s1", "hello world", "Kind regards,\nAda"}},
                 .answers = {{200, transcript("Hello world.")}},
                 .last_overlay_event = done_event("Kind regards,\nAda"),
                 .history = {"Kind regards,\nAda"},
                 .pasted = {"Kind regards,\nAda"}},
        FlowCase{.name = "AutoPasteOffLeavesTheClipboardAlone",
                 .configure = [](stores::Settings& s) { s.auto_paste = false; },
                 .answers = {{200, transcript("hello world")}},
                 .last_overlay_event = done_event(cleaned("hello world")),
                 .history = {cleaned("hello world")}},
        FlowCase{.name = "HistoryOffKeepsNoEntry",
                 .configure = [](stores::Settings& s) { s.save_history = false; },
                 .answers = {{200, transcript("hello world")}},
                 .last_overlay_event = done_event(cleaned("hello world")),
                 .pasted = {cleaned("hello world")}},
        // Nothing pressed Ctrl+V (a Wayland session without the keyboard portal): the text
        // waits on the clipboard and the overlay says so.
        FlowCase{.name = "RefusedPasteIsLoggedAndLeftCopied",
                 .answers = {{200, transcript("hello world")}},
                 .refuse_keys = true,
                 .last_overlay_event = copied_event(cleaned("hello world")),
                 .history = {cleaned("hello world")},
                 .pasted = {cleaned("hello world")},
                 .log_line = "paste failed: SendInput sent 0 events, expected 1"},
        FlowCase{.name = "DictationStoppedWithTheNotesKeyStaysADictation",
                 .answers = {{200, transcript("hello world")}},
                 .stop = [](Coordinator& c) { c.toggle_note(); },
                 .last_overlay_event = done_event(cleaned("hello world")),
                 .history = {cleaned("hello world")},
                 .pasted = {cleaned("hello world")}},
        FlowCase{.name = "ShortNoteOpensAnEmptyReview",
                 .session = Session::Note,
                 .samples = 7999,
                 .last_overlay_event = R"({"state":"transcribing"})",
                 .draft = k_empty_draft},
        FlowCase{.name = "NoteStoppedWithTheDictationKeyIsReviewedNotPasted",
                 .session = Session::Note,
                 .answers = {{200, transcript("buy milk and eggs for the weekend trip please")}},
                 .last_overlay_event = R"({"state":"transcribing"})",
                 .draft = NoteDraft{stores::derive_title(
                                        cleaned("buy milk and eggs for the weekend trip please")),
                                    cleaned("buy milk and eggs for the weekend trip please"),
                                    {}}},
        FlowCase{.name = "SilentNoteOpensAnEmptyReview",
                 .session = Session::Note,
                 .answers = {{200, transcript("  ")}},
                 .last_overlay_event = R"({"state":"transcribing"})",
                 .draft = k_empty_draft},
        FlowCase{.name = "SignedOutNoteShowsTheErrorAndNoReview",
                 .session = Session::Note,
                 .signed_in = false,
                 .last_overlay_event = error_event("Cloud transcription requires sign-in.")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlet::coordinator
