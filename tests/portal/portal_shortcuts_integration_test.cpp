// The desktop's shortcuts through Debian's real xdg-desktop-portal and the test backend behind
// it, on a private session bus.

#include "platform/linux/portal/portal_shortcuts.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "portal/support/portal_desktop.h"

namespace quorlet::platform {
namespace {

using testing::PortalDesktop;
using namespace std::chrono_literals;

// The three flags are in the order ctrl, alt, shift. They are all bool, so a swapped pair compiles
// and shows only in the trigger text.
hotkey::Hotkey binding(std::string key, bool ctrl, bool alt, bool shift) {
  hotkey::Hotkey hotkey;
  hotkey.key = std::move(key);
  hotkey.ctrl = ctrl;
  hotkey.alt = alt;
  hotkey.shift = shift;
  return hotkey;
}

// Filled by position: transcribe, translate, hold, notes, ask. The tests expect the portal to
// receive the shortcuts in this same order.
hotkey::Bindings settings_bindings() {
  return {binding("Space", true, false, true), binding("KeyT", true, true, false),
          binding("F6", false, false, false), binding("F7", false, false, false),
          binding("F8", false, false, false)};
}

// The actions as a hotkey handler sees them, in the order they came.
class RecordedActions {
 public:
  // The lock lets the handler run on another thread than the test that waits in wait_for().
  ActionSource::Handler handler() {
    return [this](DesktopAction action, bool pressed) {
      std::lock_guard lock(mutex_);
      actions_.emplace_back(action, pressed);
      arrived_.notify_all();
    };
  }
  // Returns a copy of what has arrived once there are count actions, or after five seconds with
  // fewer. A timeout is therefore not reported by itself: if four of six came, the caller's
  // comparison fails and prints those four. The predicate also covers actions that arrived before
  // the wait began.
  std::vector<std::pair<DesktopAction, bool>> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, 5s, [&] { return actions_.size() >= count; });
    return actions_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::pair<DesktopAction, bool>> actions_;
};

class PortalShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = PortalDesktop::start(PortalDesktop::Portal::Real);
    if (!started) GTEST_SKIP() << started.error().text;
    desktop = std::move(*started);
  }

  std::unique_ptr<PortalDesktop> desktop;
  hotkey::Bindings bindings = settings_bindings();
  // Reads bindings through the lambda instead of holding a copy, so a test can change the member
  // and have rebind() pick up the new value.
  PortalShortcuts shortcuts{[this] { return bindings; }};
  RecordedActions recorded;
};

TEST_F(PortalShortcutsTest, BindsTheFiveActionsWithTheSettingsBindingsAsPreferredTriggers) {
  EXPECT_EQ(PortalShortcuts::available(), 1u);
  ASSERT_TRUE(shortcuts.start(recorded.handler()));

  const auto bound = desktop->bound();
  // The five shortcuts go out in one request, so the person gets one dialog and not five.
  EXPECT_EQ(bound.binds, 1u);
  ASSERT_EQ(bound.shortcuts.size(), 5u);
  // Each bound shortcut is a triple of id, description and preferred trigger. The trigger is built
  // from the settings: KeyT with ctrl and alt becomes CTRL+ALT+t, with modifiers in capitals and
  // the key as its keysym name, hence the lower-case t and space.
  const std::array<std::pair<const char*, const char*>, 5> expected = {
      {{"transcribe", "CTRL+SHIFT+space"},
       {"translate", "CTRL+ALT+t"},
       {"hold", "F6"},
       {"notes", "F7"},
       {"ask", "F8"}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(bound.shortcuts[i][0], expected[i].first);
    // Only checked for being there, so the wording can change without touching this test.
    EXPECT_FALSE(bound.shortcuts[i][1].empty()) << "a description for " << expected[i].first;
    EXPECT_EQ(bound.shortcuts[i][2], expected[i].second);
  }
}

TEST_F(PortalShortcutsTest, ReadsBackTheTriggersTheDesktopAssigned) {
  // Set before start(), so that the desktop already answers the bind with its own choice for this
  // shortcut.
  desktop->assign_trigger("hold", "Super+H");
  ASSERT_TRUE(shortcuts.start(recorded.handler()));

  const auto assigned = shortcuts.assigned_triggers();
  ASSERT_TRUE(assigned) << assigned.error().text;
  // The desktop's choice wins for hold, the third slot. The other four were not reassigned and
  // come back as the preferred triggers.
  EXPECT_EQ(*assigned, (PortalShortcuts::AssignedTriggers{"CTRL+SHIFT+space", "CTRL+ALT+t",
                                                          "Super+H", "F7", "F8"}));
}

TEST_F(PortalShortcutsTest, DeliversActivationsAsPressesAndReleasesInOrder) {
  ASSERT_TRUE(shortcuts.start(recorded.handler()));
  // Holding to talk depends on this: without releases the end of a hold could not be seen.
  EXPECT_TRUE(shortcuts.reports_releases());

  // A toggle (press and release, then again), then the hold key held and let go.
  for (const auto& [id, pressed] : {std::pair{"transcribe", true},
                                    {"transcribe", false},
                                    {"hold", true},
                                    {"hold", false},
                                    {"transcribe", true},
                                    {"transcribe", false}}) {
    // Stops at the first activation that is not reported, since the sequence compared below would
    // be incomplete.
    ASSERT_TRUE(desktop->activate(id, pressed));
  }
  // Comparing the whole list checks the order as well as the number, and that repeated presses of
  // one shortcut are not merged.
  EXPECT_EQ(recorded.wait_for(6),
            (std::vector<std::pair<DesktopAction, bool>>{{DesktopAction::Transcribe, true},
                                                         {DesktopAction::Transcribe, false},
                                                         {DesktopAction::Hold, true},
                                                         {DesktopAction::Hold, false},
                                                         {DesktopAction::Transcribe, true},
                                                         {DesktopAction::Transcribe, false}}));
}

TEST_F(PortalShortcutsTest, BindsAgainWithChangedBindingsAndKeepsDelivering) {
  ASSERT_TRUE(shortcuts.start(recorded.handler()));
  // Changing the settings does nothing to the running session; the new key counts from rebind()
  // on.
  bindings.notes = binding("KeyN", true, false, true);

  const auto rebound = shortcuts.rebind();
  ASSERT_TRUE(rebound) << rebound.error().text;
  // The result holds one trigger per action, indexed by the enum value. Notes is 3, the same place
  // it has among the bound shortcuts below.
  EXPECT_EQ((*rebound)[static_cast<std::size_t>(DesktopAction::Notes)], "CTRL+SHIFT+n");
  const auto bound = desktop->bound();
  // One bind from start() and one from rebind(). The second sends all five shortcuts again, not
  // just the changed one.
  EXPECT_EQ(bound.binds, 2u);
  ASSERT_EQ(bound.shortcuts.size(), 5u);
  EXPECT_EQ(bound.shortcuts[3][2], "CTRL+SHIFT+n");

  ASSERT_TRUE(desktop->activate("notes", true));
  // The handler given to start() still receives actions after the rebind; it is not passed a
  // second time.
  EXPECT_EQ(recorded.wait_for(1),
            (std::vector<std::pair<DesktopAction, bool>>{{DesktopAction::Notes, true}}));
}

TEST_F(PortalShortcutsTest, ARefusedDialogIsAnErrorWithAClearText) {
  const std::pair<unsigned, const char*> cases[] = {
      {1, "The desktop refused Quorlet's shortcuts: the dialog was cancelled"},
      {2, "The desktop refused Quorlet's shortcuts"},
  };
  for (const auto& [response, text] : cases) {
    // Both cases use the same shortcuts object, so a refused start has to leave it able to start
    // again. Response 1 means the person cancelled and gets its own text; 2 is the portal's code
    // for any other ending.
    desktop->set_response("BindShortcuts", response);
    const auto started = shortcuts.start(recorded.handler());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().text, text);
  }
  // Nothing is bound, so the desktop has no session to report actions for.
  EXPECT_FALSE(desktop->activate("transcribe", true));
}

TEST(PortalShortcutsWithoutPortal, SaysNoAtOnceAndStartFails) {
  auto started = PortalDesktop::start(PortalDesktop::Portal::None);
  if (!started) GTEST_SKIP() << started.error().text;
  const PortalTimeouts timeouts{.call = 2s, .dialog = 2s};
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(PortalShortcuts::available(timeouts), std::nullopt);
  // start() is called even though available() said no, because it has to fail by itself and as
  // quickly.
  PortalShortcuts shortcuts([] { return settings_bindings(); }, timeouts);
  EXPECT_FALSE(shortcuts.start([](DesktopAction, bool) {}));
  // The bus answers that nobody has the name; no timeout is waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

}  // namespace
}  // namespace quorlet::platform
