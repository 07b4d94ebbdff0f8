/*
 * Checks the overlay window from three sides: where overlay_position puts it, which JSON
 * overlay_state_to_json gives, and which window calls show_overlay and hide_overlay make. The
 * first two map a value to a value and are driven by tables. The window calls run against a
 * FakeShell that records them in order.
 */
#include "coordinator/overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_shell.h"

namespace quorlet::coordinator {
namespace {

// The monitor is left, top, width, height and scale. The expected corner is in the same desktop
// coordinates, so it may be negative.
struct GeometryCase {
  const char* name;
  platform::Monitor monitor;
  WindowPosition expected;
};

class OverlayGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(OverlayGeometry, SitsAtTheBottomCentreOfItsMonitor) {
  EXPECT_EQ(overlay_position(GetParam().monitor), GetParam().expected);
}

// At scale 1.0 the overlay is 460 wide and its top lies 110 + 88 above the bottom edge: (1920 −
// 460) / 2 = 730 and 1080 − 198 = 882. The monitor's own offset is added to that, so 1920 + 730 =
// 2650 on the right and −1080 + 882 = −198 above.
INSTANTIATE_TEST_SUITE_P(
    Overlay, OverlayGeometry,
    ::testing::Values(
        // 460 × 1.5 = 690, (2560 − 690) / 2 = 935, 1440 − 165 − 132 = 1143.
        GeometryCase{"Scale150", {0, 0, 2560, 1440, 1.5}, {935, 1143}},
        GeometryCase{"Scale100", {0, 0, 1920, 1080, 1.0}, {730, 882}},
        // 575 wide, 137.5 and 110 truncated: (2560 − 575) / 2 = 992.5 → 992.
        GeometryCase{"Scale125TruncatesEachTerm", {0, 0, 2560, 1440, 1.25}, {992, 1193}},
        GeometryCase{"SecondMonitorToTheRight", {1920, 0, 1920, 1080, 1.0}, {2650, 882}},
        GeometryCase{"MonitorAboveTheFirst", {0, -1080, 1920, 1080, 1.0}, {730, -198}},
        // (301 − 460) / 2 = −79.5, truncated toward zero.
        GeometryCase{"NarrowerThanTheOverlay", {0, 0, 301, 400, 1.0}, {-79, 202}}),
    [](const auto& info) { return std::string(info.param.name); });

struct JsonCase {
  const char* name;
  OverlayState state;
  const char* json;
};

class OverlayJson : public ::testing::TestWithParam<JsonCase> {};

// Comparing the dumped text instead of parsed JSON makes member order and escaping part of the
// check.
TEST_P(OverlayJson, StateComesFirst) {
  EXPECT_EQ(overlay_state_to_json(GetParam().state).dump(), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Overlay, OverlayJson,
    ::testing::Values(
        JsonCase{"Idle", OverlayState::idle(), R"({"state":"idle"})"},
        JsonCase{"Recording", OverlayState::recording(1765790000123),
                 R"({"state":"recording","started_at_ms":1765790000123})"},
        JsonCase{"Transcribing", OverlayState::transcribing(), R"({"state":"transcribing"})"},
        JsonCase{"Done", OverlayState::done("Grüße, \"Ada\""),
                 R"({"state":"done","text":"Grüße, \"Ada\""})"},
        JsonCase{"Copied", OverlayState::copied("hello"), R"({"state":"copied","text":"hello"})"},
        JsonCase{"Error", OverlayState::error("Recording too short."),
                 R"({"state":"error","message":"Recording too short."})"}),
    [](const auto& info) { return std::string(info.param.name); });

// The exact list leaves no room for a focus call. The position is settled before the window is
// shown, and always-on-top is set again afterwards.
TEST(Overlay, ShowingPlacesTheWindowOnTopWithoutTakingTheFocus) {
  platform::FakeShell shell;
  shell.set_monitor(platform::Monitor{0, 0, 2560, 1440, 1.5});
  show_overlay(shell);
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{
                               "current_monitor overlay",
                               "move overlay 935 1143",
                               "always_on_top overlay on",
                               "unminimize overlay",
                               "show overlay",
                               "always_on_top overlay on",
                           }));
}

// Without a monitor there is nothing to compute a position from, but the window must still appear.
TEST(Overlay, WithoutAMonitorThePositionIsLeftAlone) {
  platform::FakeShell shell;
  shell.set_monitor(std::nullopt);
  show_overlay(shell);
  for (const auto& call : shell.calls())
    EXPECT_FALSE(call.starts_with("move")) << call;
  EXPECT_TRUE(shell.is_visible("overlay"));
}

TEST(Overlay, FailingWindowOperationsAreIgnored) {
  platform::FakeShell shell;
  shell.fail_window("overlay", "no such window");
  show_overlay(shell);
  hide_overlay(shell);
  // The shell records calls on a failing window too, so this shows that hiding was still
  // attempted.
  EXPECT_EQ(shell.calls().back(), "hide overlay");
}

}  // namespace
}  // namespace quorlet::coordinator
