/*
 * Opens note reviews through the coordinator and checks both results: the draft it keeps and the
 * calls the rig's shell records. The text becomes a draft of title, body and tags, which stays
 * readable through note_draft() and is sent out as JSON. The later cases cover a window that
 * fails, the life of the draft across sessions, and the member order of that JSON.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coordinator/coordinator.h"
#include "support/coordinator_rig.h"

namespace quorlet::coordinator {
namespace {

using quorlet::testing::CoordinatorRig;

TEST(NoteReview, DraftIsDeliveredTwiceAndTheReviewWindowTakesOver) {
  CoordinatorRig rig;
  rig.coordinator->open_note_review("  Call the plumber about the kitchen sink leak today\n");

  // The title takes six of the body's nine words, and the padding spaces and newline are gone from
  // both.
  const NoteDraft expected{"Call the plumber about the kitchen",
                           "Call the plumber about the kitchen sink leak today",
                           {}};
  EXPECT_EQ(rig.coordinator->note_draft(), expected);
  const std::string payload = note_draft_to_json(expected).dump();
  // The whole list is compared, so order counts: the window gets the draft before it is shown,
  // everyone gets it once the window has the focus, and the overlay hides last.
  EXPECT_EQ(rig.shell.calls(), (std::vector<std::string>{
                                   "emit note_review note-draft " + payload,
                                   "show note_review",
                                   "unminimize note_review",
                                   "always_on_top note_review on",
                                   "focus note_review",
                                   "emit_all note-draft " + payload,
                                   "hide overlay",
                               }));
}

TEST(NoteReview, MissingWindowStillStoresTheDraftAndSendsTheEvent) {
  CoordinatorRig rig;
  rig.shell.fail_window("note_review", "window not found: note_review");
  rig.coordinator->open_note_review("milk");

  EXPECT_EQ(rig.coordinator->note_draft(), (NoteDraft{"milk", "milk", {}}));
  const auto calls = rig.shell.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "show note_review"), 0);
  // Hiding the overlay is the last call, so the broadcast is the one before it.
  EXPECT_EQ(calls.at(calls.size() - 2),
            R"(emit_all note-draft {"title":"milk","body":"milk","tags":[]})");
}

TEST(NoteReview, DraftOutlivesTheSessionUntilTheNextNoteReplacesIt) {
  CoordinatorRig rig;
  EXPECT_EQ(rig.coordinator->note_draft(), std::nullopt);
  rig.coordinator->open_note_review("first note");
  rig.coordinator->finish_session();
  EXPECT_EQ(rig.coordinator->note_draft()->body, "first note");
  rig.coordinator->open_note_review("second note");
  EXPECT_EQ(rig.coordinator->note_draft()->body, "second note");
}

TEST(NoteReview, DraftJsonKeepsItsMemberOrder) {
  EXPECT_EQ(note_draft_to_json({"Groceries", "Groceries: milk", {"home", "list"}}).dump(),
            R"({"title":"Groceries","body":"Groceries: milk","tags":["home","list"]})");
}

}  // namespace
}  // namespace quorlet::coordinator
