/*
 * Calls the coordinator's page commands by name through a Dispatcher and checks the phase, overlay
 * state and draft they report. The rig supplies the coordinator and holds its background tasks
 * until run_tasks is called, so a test can observe the Transcribing phase before the work is done.
 */
#include "coordinator/page_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "support/coordinator_rig.h"

namespace quorlet::coordinator {
namespace {

using quorlet::testing::CoordinatorRig;

class PageCommands : public ::testing::Test {
 protected:
  CoordinatorRig rig;
  commands::Dispatcher dispatcher;
  void SetUp() override { register_coordinator_commands(dispatcher, rig.coordinator); }

  // Flattens both outcomes into one string: the result's JSON, or the error text after "error: ".
  std::string invoke(const char* name) {
    auto result = dispatcher.invoke(name, nlohmann::json::object());
    return result ? result->dump() : "error: " + result.error().text;
  }
};

TEST_F(PageCommands, RecordingTogglesFromThePageAnswerNull) {
  EXPECT_EQ(invoke("cmd_get_state"), R"("Idle")");
  EXPECT_EQ(invoke("cmd_get_overlay_state"), R"({"state":"idle"})");
  EXPECT_EQ(invoke("cmd_toggle_recording"), "null");
  EXPECT_EQ(invoke("cmd_get_state"), R"("Recording")");
  EXPECT_TRUE(
      invoke("cmd_get_overlay_state").starts_with(R"({"state":"recording","started_at_ms":)"));
  // With a dictation already under way, the notes toggle ends it instead of starting a note.
  EXPECT_EQ(invoke("cmd_toggle_notes_recording"), "null");
  EXPECT_EQ(invoke("cmd_get_state"), R"("Transcribing")");
  EXPECT_EQ(invoke("cmd_get_overlay_state"), R"({"state":"transcribing"})");
}

TEST_F(PageCommands, NotesToggleStartsANoteAndTheDraftIsServed) {
  EXPECT_EQ(invoke("cmd_get_note_draft"), "null");
  EXPECT_EQ(invoke("cmd_toggle_notes_recording"), "null");
  EXPECT_EQ(invoke("cmd_toggle_notes_recording"), "null");
  rig.background.run_tasks();  // too short for a transcript: an empty review
  EXPECT_EQ(invoke("cmd_get_note_draft"), R"({"title":"","body":"","tags":[]})");
  EXPECT_EQ(invoke("cmd_get_state"), R"("Idle")");
}

}  // namespace
}  // namespace quorlet::coordinator
