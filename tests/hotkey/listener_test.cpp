/*
 * Drives the hotkey listener with fake sources and checks which actions run, in which order. Key
 * events pass from a `FakeKeySource` to the listener, which tracks held modifiers, asks a function
 * for the current bindings and calls the matching action. Desktop actions arrive through a
 * `FakeActionSource` and reach the same actions without any bindings. Most tests use
 * `ListenerRig`, which records action names in `fired` and counts the reads of the bindings. A
 * source has to be started with `start_listening` before its events count.
 */
#include "hotkey/listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "platform/fake/fake_action_source.h"
#include "platform/fake/fake_key_source.h"
#include "support/log_capture.h"
#include "support/log_lines.h"

namespace quorlet::hotkey {
namespace {

// The bindings a fresh profile has.
Bindings default_bindings() {
  // In order: dictation, translation, hold, note and ask. The second differs from the first only
  // by Alt, so the match on modifiers has to be exact.
  return {Hotkey{32, 6, true, false, true, "Space"}, Hotkey{32, 7, true, true, true, "Space"},
          Hotkey{117, 0, false, false, false, "F6"}, Hotkey{118, 0, false, false, false, "F7"},
          Hotkey{119, 0, false, false, false, "F8"}};
}

// The key code and modifiers number stay 0, yet these bindings still fire in the tests: the
// listener matches by key name and flags.
Hotkey binding(std::string key, bool ctrl = false, bool alt = false, bool shift = false) {
  return Hotkey{0, 0, ctrl, alt, shift, std::move(key)};
}

// A listener on a fake key source whose actions write their names into `fired`.
struct ListenerRig {
  // The lambdas keep `this`, so a rig must stay where it was built; a copy or a move would leave
  // them writing into the old one.
  ListenerRig()
      : listener(
            [this] {
              // Returns a copy of the current bindings, so a test can change `bindings` at any
              // time and the next read sees it.
              ++reads;
              return bindings;
            },
            HotkeyActions{.toggle_dictation = [this] { fired.push_back("dictation"); },
                          .toggle_translation = [this] { fired.push_back("translation"); },
                          .start_hold = [this] { fired.push_back("hold start"); },
                          .stop_hold = [this] { fired.push_back("hold stop"); },
                          .toggle_note = [this] { fired.push_back("note"); },
                          .toggle_ask = [this] { fired.push_back("ask"); }}) {
    // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(start_listening(keys, listener));
  }

  // "+Name" presses, "-Name" releases.
  void play(const std::vector<std::string>& events) {
    for (const auto& event : events) {
      // The first character is the direction and the rest the key name, so an event must not be
      // empty. A second "+Space" without a "-Space" between them stands for the key repeating
      // while held.
      if (event.front() == '+') {
        keys.press(event.substr(1));
      } else {
        keys.release(event.substr(1));
      }
    }
  }

  // The members the lambdas use come before `listener`, so they exist when it is built and outlive
  // it.
  Bindings bindings = default_bindings();
  int reads = 0;
  std::vector<std::string> fired;
  platform::FakeKeySource keys;
  HotkeyListener listener;
};

struct SequenceCase {
  const char* name;
  std::vector<std::string> events;
  std::vector<std::string> fired;
  void (*bind)(Bindings&) = nullptr;
};

class KeySequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequences, FireTheirBindings) {
  ListenerRig rig;
  // The listener is already running here. The change still takes effect because bindings are read
  // on a key press, not at the start.
  if (GetParam().bind) GetParam().bind(rig.bindings);
  rig.play(GetParam().events);
  EXPECT_EQ(rig.fired, GetParam().fired);
}

// A press fires once until its key is released: three "+Space" give one dictation, while press,
// release, press gives two. Modifiers must match exactly, so Ctrl+F6 does not start a hold, but
// the Windows key is ignored and F8 still asks. A release does something only when it ends a
// running hold, so a second "-F6" adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Defaults, KeySequences,
    ::testing::Values(
        SequenceCase{"HeldChordTogglesOnceHowEverLongItRepeats",
                     {"+ControlLeft", "+ShiftLeft", "+Space", "+Space", "+Space"},
                     {"dictation"}},
        SequenceCase{"ReleasingAndPressingTheKeyAgainTogglesAgain",
                     {"+ControlLeft", "+ShiftLeft", "+Space", "-Space", "+Space"},
                     {"dictation", "dictation"}},
        SequenceCase{
            "RightHandModifiers", {"+ControlRight", "+ShiftRight", "+Space"}, {"dictation"}},
        SequenceCase{"ExtraAltMakesItTheTranslateBinding",
                     {"+ControlLeft", "+Alt", "+ShiftLeft", "+Space"},
                     {"translation"}},
        SequenceCase{"MissingModifierMatchesNothing",
                     {"+ControlLeft", "+ShiftLeft", "-ShiftLeft", "+Space"},
                     {}},
        SequenceCase{"HoldKeyWithCtrlHeldMatchesNothing", {"+ControlLeft", "+F6", "-F6"}, {}},
        SequenceCase{"HoldKeyStartsOnPressAndStopsOnRelease",
                     {"+F6", "+F6", "+F6", "-F6"},
                     {"hold start", "hold stop"}},
        SequenceCase{"ReleaseOfAKeyNeverPressedDoesNothing", {"-F6", "-Space"}, {}},
        SequenceCase{
            "RepeatedReleasesStopOnce", {"+F6", "-F6", "-F6"}, {"hold start", "hold stop"}},
        SequenceCase{"NotesAndAsk", {"+F7", "-F7", "+F8", "-F8"}, {"note", "ask"}},
        SequenceCase{"WindowsKeyIsNoModifier", {"+MetaLeft", "+F8"}, {"ask"}},
        SequenceCase{"TypingTakesNothing", {"+KeyA", "-KeyA", "+Space", "+Num1"}, {}}));

// Without modifiers only the exact names of function keys up to F12 fire, so a plain letter, "f9"
// and "Unknown(191)" are dead; with Ctrl held, "f9" matches F9 whatever its case. When two
// bindings share a chord one wins, dictation over translation and hold over notes. AltGr counts as
// Alt, and together with the left Control that Windows sends along with it as Ctrl+Alt.
INSTANTIATE_TEST_SUITE_P(
    ChangedBindings, KeySequences,
    ::testing::Values(SequenceCase{"PlainLetterNeverFires",
                                   {"+KeyD"},
                                   {},
                                   [](Bindings& b) { b.transcribe = binding("KeyD"); }},
                      SequenceCase{"LowerCaseFunctionKeyWithoutModifiersNeverFires",
                                   {"+F9"},
                                   {},
                                   [](Bindings& b) { b.notes = binding("f9"); }},
                      SequenceCase{"LowerCaseKeyWithModifierFires",
                                   {"+ControlLeft", "+F9"},
                                   {"note"},
                                   [](Bindings& b) { b.notes = binding("f9", true); }},
                      SequenceCase{"FunctionKeyAboveTwelveWithoutModifiersNeverFires",
                                   {"+Unknown(191)"},
                                   {},
                                   [](Bindings& b) { b.ask = binding("Unknown(191)"); }},
                      SequenceCase{"SameChordTwiceOnlyTheFirstFires",
                                   {"+ControlLeft", "+ShiftLeft", "+Space", "-Space", "+Space"},
                                   {"dictation", "dictation"},
                                   [](Bindings& b) { b.translate = b.transcribe; }},
                      SequenceCase{"HoldBeforeNotesOnTheSameKey",
                                   {"+F7", "-F7"},
                                   {"hold start", "hold stop"},
                                   [](Bindings& b) { b.hold = binding("F7"); }},
                      SequenceCase{"AltGrWithItsControlCountsAsCtrlAlt",
                                   {"+ControlLeft", "+AltGr", "+KeyQ"},
                                   {"ask"},
                                   [](Bindings& b) { b.ask = binding("KeyQ", true, true); }},
                      SequenceCase{
                          "AltGrAloneIsAlt", {"+AltGr", "+KeyQ"}, {"ask"}, [](Bindings& b) {
                            b.ask = binding("KeyQ", false, true);
                          }}));

TEST(HotkeyListener, ReadsTheSettingsOnEveryPressOfAKeyThatIsNoModifierOnly) {
  ListenerRig rig;
  // Both sides of Ctrl and Shift, Alt and AltGr only change the held state, so no settings are
  // read for them.
  rig.play({"+ControlLeft", "+ShiftLeft", "+Alt", "+AltGr", "+ControlRight", "+ShiftRight"});
  EXPECT_EQ(rig.reads, 0);
  // Three presses give three reads: the repeat of KeyA counts too, and so does F6, although the
  // modifiers still held keep it from matching. The releases below add none.
  rig.play({"+KeyA", "+KeyA", "+F6"});
  EXPECT_EQ(rig.reads, 3);
  rig.play({"-KeyA", "-F6", "-ControlLeft", "-Alt"});
  EXPECT_EQ(rig.reads, 3);
}

TEST(HotkeyListener, HoldKeyRemappedWhileHeldStillStopsOnRelease) {
  ListenerRig rig;
  rig.play({"+F6"});
  // By the time of the release no binding names F6 any more. The listener has to remember the key
  // that began the hold; looking it up again would leave the recording running.
  rig.bindings.hold = binding("F9");
  rig.play({"-F6"});
  EXPECT_EQ(rig.fired, (std::vector<std::string>{"hold start", "hold stop"}));
}

TEST(HotkeyListener, KeepsTheHeldKeyWhenTheRecordingDidNotStart) {
  // The action's outcome is not the listener's business: the release still asks to stop.
  ListenerRig rig;
  // F8 fires its own action in the middle of the hold and must not make the listener forget F6.
  rig.play({"+F6", "+F8", "-F6"});
  EXPECT_EQ(rig.fired, (std::vector<std::string>{"hold start", "ask", "hold stop"}));
}

TEST(HotkeyListener, ActionsRunWithTheStateUnlocked) {
  // An action that waits for another key event (a capture's own Ctrl+C) must not deadlock.
  platform::FakeKeySource keys;
  std::vector<std::string> fired;
  // Kept beyond the action: a blocked event finishes once the action has returned.
  std::vector<std::future<void>> others;
  // The actions need the listener before it exists, so they reach it through this pointer, which
  // is set before the first event.
  HotkeyListener* self = nullptr;
  auto nested = [&](std::string name) {
    // A thread is forced, since a deferred task would never report itself ready. The name is
    // captured by value because the task may outlive this call.
    others.push_back(std::async(std::launch::async, [&, name] {
      self->handle({name, true});
      self->handle({name, false});
    }));
    // If the listener held its lock during an action, the other thread could not enter `handle`
    // and the wait would run out after five seconds. The test then records "blocked" and fails
    // instead of hanging.
    fired.push_back(others.back().wait_for(std::chrono::seconds(5)) == std::future_status::ready
                        ? "handled inside"
                        : "blocked");
  };
  // The nested events cover a press action, a release action and a plain toggle. Their keys match
  // no binding in these states, so they start no further action.
  HotkeyListener listener(default_bindings, {.start_hold = [&] { nested("KeyC"); },
                                             .stop_hold = [&] { nested("ControlLeft"); },
                                             .toggle_ask = [&] { nested("KeyV"); }});
  self = &listener;
  ASSERT_TRUE(start_listening(keys, listener));
  keys.press("F6");
  keys.release("F6");
  keys.press("F8");
  // The tasks use `listener`, which is destroyed before `others`, so they must be finished before
  // the scope ends.
  for (auto& other : others)
    other.wait();
  // One entry each for the press of F6, its release and the press of F8.
  EXPECT_EQ(fired, (std::vector<std::string>(3, "handled inside")));
}

TEST(HotkeyListener, SourceThatCannotStartLeavesTheHotkeysInactive) {
  // Set up before the start, so that the report of the failure is caught.
  testing::LogCapture log("error");
  platform::FakeKeySource keys;
  keys.start_error = "cannot open the X display";
  int fired = 0;
  HotkeyListener listener(default_bindings, {.toggle_ask = [&] { ++fired; }});
  EXPECT_FALSE(start_listening(keys, listener));
  // After the failed start a press must not reach the listener, even though the fake still accepts
  // it.
  keys.press("F8");
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(testing::has_log_line(log.text(), "quorlet_lib::hotkey", "cannot open the X display"))
      << log.text();
}

struct ActionCase {
  const char* name;
  // Whether the source can report releases. Some can only say that an action was triggered, and
  // the listener treats those differently.
  bool releases;
  // "+name" a press of the action `quorlet --action name` names, "-name" its release.
  std::vector<std::string> events;
  std::vector<std::string> fired;
};

class DesktopActions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(DesktopActions, DoWhatTheirKeysDo) {
  ListenerRig rig;
  // A second source feeding the rig's listener beside its key source.
  platform::FakeActionSource source(GetParam().releases);
  ASSERT_TRUE(start_listening(source, rig.listener));
  for (const auto& event : GetParam().events) {
    // An unknown name gives no action, so it is checked before the dereference; a typing error in
    // a row then fails with the event shown.
    const auto action = platform::action_named(event.substr(1));
    ASSERT_TRUE(action) << event;
    if (event.front() == '+') {
      source.press(*action);
    } else {
      source.release(*action);
    }
  }
  EXPECT_EQ(rig.fired, GetParam().fired);
  EXPECT_EQ(rig.reads, 0) << "actions need no bindings";
}

// With releases, an action behaves like its key: a repeated press counts once until the release,
// and hold lasts while it is down. Without them nothing could mark a repeat or end a hold, so each
// press counts, a release changes nothing, and hold toggles dictation: two presses give
// "dictation" twice.
INSTANTIATE_TEST_SUITE_P(
    Sources, DesktopActions,
    ::testing::Values(ActionCase{"EachActionWithReleases",
                                 true,
                                 {"+transcribe", "-transcribe", "+translate", "-translate",
                                  "+notes", "-notes", "+ask", "-ask"},
                                 {"dictation", "translation", "note", "ask"}},
                      ActionCase{"HoldWithReleasesTalksWhileDown",
                                 true,
                                 {"+hold", "-hold"},
                                 {"hold start", "hold stop"}},
                      ActionCase{"RepeatedPressFiresOnce",
                                 true,
                                 {"+transcribe", "+transcribe", "-transcribe", "+transcribe"},
                                 {"dictation", "dictation"}},
                      ActionCase{"ReleaseWithoutPressIsIgnored", true, {"-hold"}, {}},
                      ActionCase{"HoldWithoutReleasesToggles",
                                 false,
                                 {"+hold", "+hold"},
                                 {"dictation", "dictation"}},
                      ActionCase{"EveryPressCountsWithoutReleases",
                                 false,
                                 {"+transcribe", "+transcribe", "+ask", "-ask"},
                                 {"dictation", "dictation", "ask"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HotkeyListener, ActionSourceThatCannotStartIsReported) {
  testing::LogCapture log("error");
  platform::FakeActionSource source;
  source.start_error = "the portal refused the shortcuts";
  // No actions are set, since the source fails before one could run.
  HotkeyListener listener(default_bindings, {});
  EXPECT_FALSE(start_listening(source, listener));
  EXPECT_TRUE(
      testing::has_log_line(log.text(), "quorlet_lib::hotkey", "the portal refused the shortcuts"))
      << log.text();
}

}  // namespace
}  // namespace quorlet::hotkey
