/*
 * Runs the Ask result commands by name through a dispatcher and checks what each one returns and
 * what it leaves behind. A test builds its own rig, stores a result in the shared AskState, and
 * for a translation signs in and queues an HTTP answer before invoking, because the call returns
 * only when the command is done. It then compares the returned JSON or error text with the stored
 * result, the shell calls, the history and the journal. Two outcomes are kept apart throughout: a
 * refused command is an error that changes nothing, while a translation that fails is a successful
 * command whose result carries the error.
 */
#include "ask/result_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "platform/fake/fake_foreground.h"
#include "support/coordinator_rig.h"

namespace quorlet::ask {
namespace {

using nlohmann::json;

// The Ask commands over a coordinator on fakes; a journal records focus changes, clipboard
// writes and key events in their order.
struct ActionsRig : testing::CoordinatorRig {
  // Both fakes append to the same vector, so a test can check that a focus change comes before the
  // key events. The commands must be registered before the first invoke.
  ActionsRig() {
    foreground.journal = &journal;
    keyboard.journal = &journal;
    register_ask_commands(dispatcher, services);
  }

  // The selected text has blanks around it so that tests can tell the trimmed text sent for
  // translation from the untouched text kept in the result. The default window 42 shows up in the
  // journal as "focus 42".
  AskResult result(std::string answer, std::optional<platform::WindowId> window = 42) {
    AskResult r;
    r.instruction = "make it shorter";
    r.selected_text = "  Good morning  ";
    r.answer = std::move(answer);
    r.previous_window = window;
    return r;
  }

  commands::CommandResult invoke(std::string_view name, json args = json::object()) {
    return dispatcher.invoke(name, args);
  }

  std::vector<std::string> journal;
  platform::FakeForeground foreground;
  AskState state;
  // Members are initialised in declaration order, so state and foreground must stay above
  // services, whose initialiser uses them.
  AskServices services{state,    shell,      clipboard,
                       keyboard, foreground, {settings, history, profile.tokens, backend}};
  commands::Dispatcher dispatcher;
};

// Insert holds its caller for at least k_insert_focus_delay and translate waits for an HTTP
// answer; on the window thread either wait would freeze the window.
TEST(AskCommands, RunWhereTheirWaitsAllow) {
  ActionsRig rig;
  EXPECT_EQ(rig.dispatcher.runs("cmd_get_ask_result"), commands::Runs::OnWindowThread);
  for (const char* name :
       {"cmd_copy_ask_result", "cmd_insert_ask_result", "cmd_translate_ask_result"}) {
    EXPECT_EQ(rig.dispatcher.runs(name), commands::Runs::OnWorker) << name;
  }
}

// Having no result yet is a success carrying JSON null, not an error, so a caller can ask at any
// time.
TEST(AskCommands, GetAnswersNullUntilThereIsAResult) {
  ActionsRig rig;
  EXPECT_EQ(rig.invoke("cmd_get_ask_result")->dump(), "null");
  rig.state.store_result(rig.result("Hi."));
  EXPECT_EQ((*rig.invoke("cmd_get_ask_result"))["answer"], "Hi.");
  EXPECT_EQ((*rig.invoke("cmd_get_ask_result"))["previousWindow"], 42);
}

class WithoutAnswer : public ::testing::TestWithParam<const char*> {};

TEST_P(WithoutAnswer, CopyAndInsertRefuse) {
  // Covers both ways to have no answer: nothing stored, and a stored answer of nothing but
  // whitespace.
  for (std::optional<std::string> answer :
       {std::optional<std::string>(), std::optional<std::string>(" \n")}) {
    ActionsRig rig;
    if (answer) rig.state.store_result(rig.result(*answer));
    auto done = rig.invoke(GetParam());
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().text, "No Ask answer available.");
    // The refusal must come before any focus change or key event, or the user's window would be
    // disturbed for nothing.
    EXPECT_TRUE(rig.journal.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, WithoutAnswer,
                         ::testing::Values("cmd_copy_ask_result", "cmd_insert_ask_result"));

// Whitespace counts only when deciding whether there is an answer; " Short. " is copied with both
// its blanks. Copying sends no keys.
TEST(AskCommands, CopyPutsTheAnswerAsItIsOnTheClipboard) {
  ActionsRig rig;
  rig.state.store_result(rig.result(" Short. "));
  EXPECT_EQ(rig.invoke("cmd_copy_ask_result")->dump(), "null");
  EXPECT_EQ(rig.clipboard.content, std::optional<std::string>(" Short. "));
  EXPECT_TRUE(rig.keyboard.events.empty());
}

TEST(AskCommands, InsertGivesTheFocusBackThenPastes) {
  ActionsRig rig;
  rig.state.store_result(rig.result("Short."));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.invoke("cmd_insert_ask_result")->dump(), "null");
  // Only the lower bound is checked, so a slow machine cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - started, k_insert_focus_delay);
  // The focus moves before the first key, since the keys go to whichever window has it. Ctrl goes
  // down before V and comes up after it, which makes the four events one paste.
  EXPECT_EQ(rig.journal,
            (std::vector<std::string>{"focus 42", "Ctrl down", "V down", "V up", "Ctrl up"}));
  EXPECT_EQ(rig.clipboard.content, std::optional<std::string>("Short."));
}

// A missing window and window id 0 are treated alike: no focus entry is journalled and the first
// event is already the paste.
TEST(AskCommands, InsertWithoutAWindowPastesWhereTheFocusIs) {
  for (std::optional<platform::WindowId> window :
       {std::optional<platform::WindowId>(), std::optional<platform::WindowId>(0)}) {
    ActionsRig rig;
    rig.state.store_result(rig.result("Short.", window));
    EXPECT_TRUE(rig.invoke("cmd_insert_ask_result").ok());
    EXPECT_EQ(rig.journal.front(), "Ctrl down");
  }
}

// The keyboard fake refuses the paste, and its error text must reach the caller unchanged instead
// of being reported as a success.
TEST(AskCommands, InsertReportsThePastesError) {
  ActionsRig rig;
  rig.state.store_result(rig.result("Short."));
  rig.keyboard.refuse_from = 1;
  auto done = rig.invoke("cmd_insert_ask_result");
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().text, "SendInput sent 0 events, expected 1");
}

struct RefusalCase {
  const char* name;
  std::optional<std::string> selected_text;  // none: no result at all
  const char* target;
  const char* error;
};

class TranslateRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TranslateRefuses, WithoutChangingTheResult) {
  ActionsRig rig;
  // Signed in, so that a refusal can come only from the case's own input and not from the missing
  // account.
  rig.profile.sign_in("access-1", "refresh-1", "ada@example.org");
  // Stays empty in the NoResult case, where the state must still hold no result after the refusal.
  std::optional<AskResult> stored;
  if (GetParam().selected_text) {
    stored = rig.result("Hi.");
    stored->selected_text = *GetParam().selected_text;
    rig.state.store_result(*stored);
  }
  auto translated = rig.invoke("cmd_translate_ask_result", {{"targetLanguage", GetParam().target}});
  ASSERT_FALSE(translated.ok());
  EXPECT_EQ(translated.error().text, GetParam().error);
  EXPECT_EQ(rig.state.result(), stored);
  EXPECT_TRUE(rig.http.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TranslateRefuses,
                         ::testing::Values(RefusalCase{"NoResult", std::nullopt, "fr",
                                                       "No Ask result available."},
                                           RefusalCase{"BlankText", " \t", "fr",
                                                       "No selected text available to translate."},
                                           RefusalCase{"UnknownCode", "Good morning", "xx",
                                                       "Unknown target language."}));

TEST(AskCommands, TranslateShowsThePendingResultThenTheTranslation) {
  ActionsRig rig;
  rig.profile.sign_in("access-1", "refresh-1", "ada@example.org");
  auto original = rig.result("Morning!");
  // Differs from the default so that the expected JSON shows the flag being carried over from the
  // original result.
  original.used_web = true;
  rig.state.store_result(original);
  rig.http.answer(200, json{{"text", "早安"}}.dump());

  auto translated = rig.invoke("cmd_translate_ask_result", {{"targetLanguage", "zh-TW"}});
  ASSERT_TRUE(translated.ok()) << translated.error().text;
  // ordered_json keeps the order of insertion, and comparing the dumps makes that order part of
  // the check; plain json would sort its keys.
  const nlohmann::ordered_json expected = {{"mode", "translate"},
                                           {"instruction", "make it shorter"},
                                           {"selectedText", "  Good morning  "},
                                           {"answer", "早安"},
                                           {"previousWindow", 42},
                                           {"usedWeb", true},
                                           {"targetLanguage", "Chinese (Traditional)"},
                                           {"targetLanguageCode", "zh-TW"},
                                           {"error", nullptr}};
  // In this member order.
  EXPECT_EQ(translated->dump(), expected.dump());
  // The prompt holds the trimmed selection, although the result above still has the blanks around
  // it.
  EXPECT_EQ(json::parse(rig.http.requests()[0].body)["prompt"],
            "[TRANSLATE]\nGood morning\n[/TRANSLATE]");
  const auto calls = rig.shell.calls();
  // An empty answer in a shell call is the pending result, published before the translation
  // arrived.
  EXPECT_THAT(calls, ::testing::Contains(::testing::HasSubstr(R"("answer":"","previousWindow")")));
  const auto history = rig.history.load_history();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].text, "早安");
  EXPECT_EQ(history[0].duration_ms, 0u);
  EXPECT_EQ(history[0].target_language, std::optional<std::string>("Chinese (Traditional)"));
}

// The hook stores a newer result in the middle of the translation's request. The caller still gets
// its own "Bonjour", but that translation must neither replace the newer result nor be shown
// through the shell.
TEST(AskCommands, ATranslationFinishingAfterANewerResultLeavesTheNewerOne) {
  ActionsRig rig;
  rig.profile.sign_in("access-1", "refresh-1", "ada@example.org");
  rig.state.store_result(rig.result("Morning!"));
  rig.http.answer(200, json{{"text", "Bonjour"}}.dump());
  // A new Ask request publishes its result while the translation waits for its answer.
  rig.http.on_request = [&rig](const HttpRequest&) {
    rig.state.store_result(rig.result("Newer answer"));
  };

  auto translated = rig.invoke("cmd_translate_ask_result", {{"targetLanguage", "fr"}});
  ASSERT_TRUE(translated.ok()) << translated.error().text;
  EXPECT_EQ((*translated)["answer"], "Bonjour");
  EXPECT_EQ(rig.state.result()->answer, "Newer answer");
  EXPECT_THAT(rig.shell.calls(),
              ::testing::Not(::testing::Contains(::testing::HasSubstr(R"("answer":"Bonjour")"))));
}

// Once a request has been sent, failure is reported inside the result: the command succeeds, the
// answer stays empty and no history entry is written. The target is given here by name, which is
// accepted as well as a code.
TEST(AskCommands, FailedTranslationIsAResultWithItsError) {
  ActionsRig rig;
  rig.profile.sign_in("access-1", "refresh-1", "ada@example.org");
  rig.state.store_result(rig.result("Morning!"));
  rig.http.answer(502, "upstream down");
  auto translated = rig.invoke("cmd_translate_ask_result", {{"targetLanguage", "French"}});
  ASSERT_TRUE(translated.ok());
  EXPECT_THAT((*translated)["error"].get<std::string>(),
              ::testing::StartsWith("Translation failed: "));
  EXPECT_EQ((*translated)["answer"], "");
  EXPECT_TRUE(rig.history.load_history().empty());
}

// Being signed out is handled like a failed translation, not like a refusal: the error is also
// stored in the state, and "fr" is still resolved to "French".
TEST(AskCommands, TranslateSignedOutSaysSignIn) {
  ActionsRig rig;
  rig.state.store_result(rig.result("Morning!"));
  auto translated = rig.invoke("cmd_translate_ask_result", {{"targetLanguage", "fr"}});
  ASSERT_TRUE(translated.ok());
  EXPECT_EQ((*translated)["error"], "Sign in to use translation.");
  EXPECT_EQ((*translated)["targetLanguage"], "French");
  EXPECT_EQ(rig.state.result()->error, std::optional<std::string>("Sign in to use translation."));
}

}  // namespace
}  // namespace quorlet::ask
