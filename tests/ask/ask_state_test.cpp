#include "ask/ask_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quorlet::ask {
namespace {

// A selection capture finishes late, after its Ask session may have been handed to its flow or
// replaced by another: only the session it was captured for may keep it.
struct LateSelectionCase {
  std::string name;
  std::function<void(AskState&)> meanwhile;
  AskContext expected;
};

class LateSelection : public ::testing::TestWithParam<LateSelectionCase> {};

TEST_P(LateSelection, ReachesOnlyItsOwnSession) {
  AskState state;
  state.begin(1, platform::WindowId{42});
  GetParam().meanwhile(state);
  state.set_selection(1, "Good morning");
  EXPECT_EQ(state.take_context(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateSelection,
    ::testing::Values(
        LateSelectionCase{
            "StillRunning", [](AskState&) {}, {platform::WindowId{42}, "Good morning"}},
        LateSelectionCase{"AnotherSessionBegan",
                          [](AskState& state) { state.begin(2, platform::WindowId{7}); },
                          {platform::WindowId{7}, ""}},
        LateSelectionCase{"ContextAlreadyTaken",
                          [](AskState& state) { (void)state.take_context(); },
                          {std::nullopt, ""}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlet::ask
