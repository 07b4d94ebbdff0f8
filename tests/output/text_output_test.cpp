/*
 * Checks paste_text, capture_selection and make_selection_sentinel against in-memory fakes. A
 * paste writes the clipboard, then sends Ctrl+V. A capture moves the focus if asked, saves the
 * clipboard, puts a unique marker on it, sends Ctrl+C, reads the result and writes the saved text
 * back. Where order across devices matters, the fakes share one journal. The tables provoke
 * failures by refusing reads, writes or keystrokes by their position, counted from 0.
 */
#include "output/text_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_foreground.h"
#include "platform/fake/fake_keyboard.h"

namespace quorlet::output {
namespace {

using platform::FakeClipboard;
using platform::FakeForeground;
using platform::FakeKeyboard;
using platform::VirtualKey;
using ::testing::ElementsAre;

const std::vector<std::string> k_ctrl_v = {"Ctrl down", "V down", "V up", "Ctrl up"};
const std::vector<std::string> k_ctrl_c = {"Ctrl down", "C down", "C up", "Ctrl up"};

TEST(PasteText, WritesTheClipboardThenPressesCtrlV) {
  std::vector<std::string> journal;
  FakeClipboard clipboard;
  clipboard.content = "what the user had";
  clipboard.journal = &journal;
  FakeKeyboard keyboard;
  keyboard.journal = &journal;

  ASSERT_TRUE(paste_text(clipboard, keyboard, "Grüße, 世界"));
  // One journal for both fakes proves the order between them: with Ctrl+V ahead of the write, the
  // application would insert the old content.
  EXPECT_THAT(journal, ElementsAre("write Grüße, 世界", "Ctrl down", "V down", "V up", "Ctrl up"));
  // The pasted text stays; the previous content is not brought back.
  EXPECT_EQ(clipboard.content, "Grüße, 世界");
}

TEST(PasteText, FailuresStopAtOnceWithTheirText) {
  struct Case {
    std::string name;
    // The first position that is refused, along with those after it; nullopt refuses none.
    std::optional<std::size_t> refuse_writes_from;
    std::optional<std::size_t> refuse_keys_from;
    // Single positions that are refused while later attempts pass, so a second try can succeed:
    // {2} refuses the first V up only.
    std::set<std::size_t> refuse_keys_at;
    // Number of events a refused keystroke reports as sent. One key event must report exactly 1,
    // so 2 is a failure like 0.
    unsigned refused_count;
    std::string expected_error;
    std::vector<std::string> expected_keys;
    std::set<VirtualKey> expected_held;
  };
  // Positions count the cleanup's keystrokes too. With refusals from 2 on, Ctrl down (0) and V
  // down (1) pass, V up (2) fails, and the cleanup's V up (3) and Ctrl up (4) fail as well, so
  // both keys stay held. With only 1 refused, V never went down and the cleanup releases Ctrl
  // alone.
  const std::vector<Case> cases = {
      {"clipboard cannot be written", 0, std::nullopt, {}, 0, "write clipboard", {}, {}},
      {"first keystroke refused: nothing to release",
       std::nullopt,
       0,
       {},
       0,
       "SendInput sent 0 events, expected 1",
       {"Ctrl down"},
       {}},
      {"press of V refused: Ctrl is released",
       std::nullopt,
       std::nullopt,
       {1},
       0,
       "SendInput sent 0 events, expected 1",
       {"Ctrl down", "V down", "Ctrl up"},
       {}},
      {"release of V refused once: both keys are released",
       std::nullopt,
       std::nullopt,
       {2},
       0,
       "SendInput sent 0 events, expected 1",
       {"Ctrl down", "V down", "V up", "V up", "Ctrl up"},
       {}},
      {"every release refused: each is tried once more",
       std::nullopt,
       2,
       {},
       0,
       "SendInput sent 0 events, expected 1",
       {"Ctrl down", "V down", "V up", "V up", "Ctrl up"},
       {VirtualKey::Control, VirtualKey::V}},
      {"a count other than one is a refusal too",
       std::nullopt,
       3,
       {},
       2,
       "SendInput sent 2 events, expected 1",
       {"Ctrl down", "V down", "V up", "Ctrl up", "Ctrl up"},
       {VirtualKey::Control}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClipboard clipboard;
    clipboard.refuse_writes_from = c.refuse_writes_from;
    FakeKeyboard keyboard;
    keyboard.refuse_from = c.refuse_keys_from;
    keyboard.refuse_at = c.refuse_keys_at;
    keyboard.refused_count = c.refused_count;

    const auto pasted = paste_text(clipboard, keyboard, "text");
    ASSERT_FALSE(pasted.ok());
    EXPECT_EQ(pasted.error().text, c.expected_error);
    // Only a keystroke that failed leaves the text on the clipboard for the person to paste.
    EXPECT_EQ(pasted.error().copied, c.expected_error != "write clipboard");
    // Refused attempts are recorded too, so a refused first keystroke still shows up as Ctrl down.
    EXPECT_EQ(keyboard.events, c.expected_keys);
    EXPECT_EQ(keyboard.held, c.expected_held);
  }
}

// The desktop as a capture sees it: Ctrl+C makes the focused application copy its
// selection, if it has one. Not copyable: the fakes point into the journal.
struct Desktop {
  Desktop() {
    clipboard.journal = &journal;
    keyboard.journal = &journal;
    foreground.journal = &journal;
    keyboard.on_accepted = [this](VirtualKey key, bool pressed) {
      if (key == VirtualKey::Control) control_down = pressed;
      if (key == VirtualKey::C && pressed && control_down && selection) {
        journal.push_back("application copies");
        // Assigning the content directly bypasses the fake's list of writes and its refusals, so
        // the application's copy does not shift the positions of the capture's own writes.
        clipboard.content = *selection;
      }
    };
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  std::string capture(std::optional<platform::WindowId> previous = std::nullopt) {
    return capture_selection(clipboard, keyboard, foreground, previous);
  }

  // Declared ahead of the fakes, so it is destroyed after them and their pointers stay valid.
  std::vector<std::string> journal;
  FakeClipboard clipboard;
  FakeKeyboard keyboard;
  FakeForeground foreground;
  std::optional<std::string> selection;
  bool control_down = false;
};

TEST(CaptureSelection, ReturnsTheSelectionAndRestoresTheClipboard) {
  Desktop desktop;
  desktop.clipboard.content = "what the user had";
  desktop.selection = "  the selected\ttext\n";
  desktop.foreground.current = 7;

  EXPECT_EQ(desktop.capture(platform::WindowId{42}), "  the selected\ttext\n");
  EXPECT_EQ(desktop.clipboard.content, "what the user had");
  EXPECT_EQ(desktop.foreground.current, platform::WindowId{42});

  ASSERT_EQ(desktop.clipboard.writes.size(), 2u);
  const std::string sentinel = desktop.clipboard.writes[0];
  // The focus moves first, or Ctrl+C would reach window 7. The old text is read before the marker
  // overwrites it, and put back only after the second read has picked up the selection.
  EXPECT_THAT(desktop.journal, ElementsAre("focus 42", "read", "write " + sentinel, "Ctrl down",
                                           "C down", "application copies", "C up", "Ctrl up",
                                           "read", "write what the user had"));
}

TEST(CaptureSelection, LeavesTheFocusAloneWithoutAPreviousWindow) {
  Desktop desktop;
  desktop.clipboard.content = "before";
  desktop.selection = "picked";
  EXPECT_EQ(desktop.capture(), "picked");
  EXPECT_EQ(desktop.foreground.current, std::nullopt);
  EXPECT_EQ(desktop.journal.front(), "read");
}

TEST(CaptureSelection, EveryProblemEndsInAnEmptySelection) {
  struct Case {
    std::string name;
    std::optional<std::string> before;
    std::optional<std::string> selection;
    // Read 0 saves the old content; read 1 is the first look after Ctrl+C.
    std::optional<std::size_t> refuse_reads_from;
    // Write 0 places the marker, write 1 restores the old content. Refusing from 1 therefore
    // leaves the application's copy on the clipboard.
    std::optional<std::size_t> refuse_writes_from;
    std::set<std::size_t> refuse_keys_at;
    std::string expected;
    // Empty text and no value are different outcomes here: a clipboard that held no text ends up
    // with empty text.
    std::optional<std::string> expected_after;
    std::vector<std::string> expected_keys;
  };
  // With nothing selected, the marker is still on the clipboard after Ctrl+C; it must become an
  // empty result and not be returned as text.
  const std::vector<Case> cases = {
      {"nothing selected", "before", std::nullopt, {}, {}, {}, "", "before", k_ctrl_c},
      {"clipboard held no text: it holds empty text afterwards",
       std::nullopt,
       std::nullopt,
       {},
       {},
       {},
       "",
       "",
       k_ctrl_c},
      {"clipboard held no text, selection still copied",
       std::nullopt,
       "copied",
       {},
       {},
       {},
       "copied",
       "",
       k_ctrl_c},
      {"clipboard unreadable before: restored as empty text",
       "before",
       "copied",
       0,
       {},
       {},
       "",
       "",
       k_ctrl_c},
      {"clipboard unreadable while waiting",
       "before",
       std::nullopt,
       1,
       {},
       {},
       "",
       "before",
       k_ctrl_c},
      {"sentinel cannot be written", "before", "copied", {}, 0, {}, "", "before", {}},
      {"keystroke refused: the rest is not sent, Ctrl is released",
       "before",
       "copied",
       {},
       {},
       {1},
       "",
       "before",
       {"Ctrl down", "C down", "Ctrl up"}},
      {"restoring fails: the selection still counts",
       "before",
       "copied",
       {},
       1,
       {},
       "copied",
       "copied",
       k_ctrl_c},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Desktop desktop;
    desktop.clipboard.content = c.before;
    desktop.selection = c.selection;
    desktop.clipboard.refuse_reads_from = c.refuse_reads_from;
    desktop.clipboard.refuse_writes_from = c.refuse_writes_from;
    desktop.keyboard.refuse_at = c.refuse_keys_at;

    EXPECT_EQ(desktop.capture(), c.expected);
    EXPECT_EQ(desktop.clipboard.content, c.expected_after);
    EXPECT_EQ(desktop.keyboard.events, c.expected_keys);
    EXPECT_TRUE(desktop.keyboard.held.empty());
  }
}

// Only the capture's own marker means that nothing was copied. A check for the common prefix alone
// would throw this selection away.
TEST(CaptureSelection, AnotherCapturesSentinelIsAnOrdinarySelection) {
  Desktop desktop;
  desktop.clipboard.content = "before";
  desktop.selection = make_selection_sentinel();
  EXPECT_EQ(desktop.capture(), *desktop.selection);
  EXPECT_EQ(desktop.clipboard.content, "before");
}

TEST(SelectionSentinel, IsAFreshMarkerOfSixtySevenCharacters) {
  // A version 4 UUID between fixed ends: 4 opens its third group, and 8, 9, a or b its fourth. The
  // length is 29 + 36 + 2 = 67.
  const std::regex shape(
      "__QUORLET_SELECTION_SENTINEL_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
      "[0-9a-f]{12}__");
  const std::string first = make_selection_sentinel();
  const std::string second = make_selection_sentinel();
  EXPECT_EQ(first.size(), 67u);
  EXPECT_TRUE(std::regex_match(first, shape)) << first;
  EXPECT_NE(first, second);
}

TEST(PasteText, ARefusalNamesTheSystemsWayOfTakingKeys) {
  FakeClipboard clipboard;
  FakeKeyboard keyboard;
  // The error text begins with the name the keyboard gives itself; the fake's default is
  // SendInput, as the failure table for pasting shows.
  keyboard.mechanism_name = "XTest";
  keyboard.refuse_from = 0;
  const auto pasted = paste_text(clipboard, keyboard, "hello");
  ASSERT_FALSE(pasted.ok());
  EXPECT_EQ(pasted.error().text, "XTest sent 0 events, expected 1");
}

}  // namespace
}  // namespace quorlet::output
