// The session the program finds itself in and what the Shortcuts page is told of it; the
// command line of `quorlet --action`; the GNOME shortcuts that run it.

#include "program/desktop_session.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_desktop_shortcuts.h"
#include "program/session_commands.h"
#include "program/start_arguments.h"
#include "support/temp_dir.h"

namespace quorlet::program {
namespace {

using platform::DesktopAction;

struct SessionCase {
  // Becomes the suffix of the generated test's name, so it must be unique and use only letters,
  // digits or underscores.
  const char* name;
  // Filled in the order Wayland display, session type, desktop list. An empty string stands for a
  // variable that is not set.
  SessionEnvironment environment;
  // The first flag offers global shortcuts and decides whether hotkeys can be "portal"; the second
  // decides automaticPaste on Wayland. With {false, true}, GNOME gets "gnome" hotkeys but still
  // pastes automatically.
  PortalOffer portal;
  // Compared as dumped text, so the order of the fields counts as well as their values.
  const char* json;
};

class SessionChoice : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionChoice, FollowsTheEnvironmentAndThePortals) {
  const auto session = choose_session(GetParam().environment, GetParam().portal);
  // No triggers and no added shortcuts are passed in, so what differs between the cases comes from
  // choose_session alone.
  EXPECT_EQ(desktop_session_to_json(session, {}, false).dump(), GetParam().json);
}

// The expected hotkeys value follows a ladder: X11 gives "keys", Wayland with the shortcut portal
// "portal", GNOME without it "gnome", and other desktops "bindings". In these cases holdWorks is
// true only for the first two, the sources that can report a release.
INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionChoice,
    ::testing::Values(
        SessionCase{
            "X11",
            {"", "x11", "XFCE"},
            {},
            R"({"session":"x11","desktop":"XFCE","hotkeys":"keys","automaticPaste":true,"holdWorks":true,"gnomeOffer":false,"gnomeShortcutsAdded":false,"triggers":[]})"},
        // A Wayland desktop's portals do not matter to an X11 session.
        SessionCase{
            "X11IgnoresPortals",
            {"", "", "KDE"},
            {true, true},
            R"({"session":"x11","desktop":"KDE","hotkeys":"keys","automaticPaste":true,"holdWorks":true,"gnomeOffer":false,"gnomeShortcutsAdded":false,"triggers":[]})"},
        SessionCase{
            "KdeWithBothPortals",
            {"wayland-0", "wayland", "KDE"},
            {true, true},
            R"({"session":"wayland","desktop":"KDE","hotkeys":"portal","automaticPaste":true,"holdWorks":true,"gnomeOffer":false,"gnomeShortcutsAdded":false,"triggers":[]})"},
        SessionCase{
            "GnomeWithoutShortcutPortal",
            {"wayland-0", "wayland", "ubuntu:GNOME"},
            {false, true},
            R"({"session":"wayland","desktop":"ubuntu:GNOME","hotkeys":"gnome","automaticPaste":true,"holdWorks":false,"gnomeOffer":true,"gnomeShortcutsAdded":false,"triggers":[]})"},
        SessionCase{
            "SwayWithoutPortals",
            {"wayland-1", "", "sway"},
            {},
            R"({"session":"wayland","desktop":"sway","hotkeys":"bindings","automaticPaste":false,"holdWorks":false,"gnomeOffer":false,"gnomeShortcutsAdded":false,"triggers":[]})"},
        // Started from a terminal that lost WAYLAND_DISPLAY, the session type still tells.
        SessionCase{
            "SessionTypeAlone",
            {"", "wayland", "GNOME-Classic:GNOME"},
            {},
            R"({"session":"wayland","desktop":"GNOME-Classic:GNOME","hotkeys":"gnome","automaticPaste":false,"holdWorks":false,"gnomeOffer":true,"gnomeShortcutsAdded":false,"triggers":[]})"},
        // Only a whole entry of the list names GNOME.
        SessionCase{
            "GnomeOnlyAsAWholeName",
            {"wayland-0", "wayland", "GNOMEISH"},
            {},
            R"({"session":"wayland","desktop":"GNOMEISH","hotkeys":"bindings","automaticPaste":false,"holdWorks":false,"gnomeOffer":false,"gnomeShortcutsAdded":false,"triggers":[]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopSessionAnswer, CarriesTheAssignedTriggers) {
  const auto session = choose_session({"wayland-0", "wayland", "KDE"}, {true, true});
  // The triggers must come out in the order they are given, under the action names that the
  // command line also uses. The last argument claims that GNOME shortcuts were added.
  const auto json = desktop_session_to_json(
      session, {{DesktopAction::Transcribe, "Ctrl+Shift+Space"}, {DesktopAction::Hold, "F6"}},
      true);
  EXPECT_EQ(
      json["triggers"].dump(),
      R"([{"action":"transcribe","trigger":"Ctrl+Shift+Space"},{"action":"hold","trigger":"F6"}])");
  // Added GNOME shortcuts do not count where GNOME's are not offered.
  EXPECT_EQ(json["gnomeShortcutsAdded"], false);
}

struct ArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
  std::optional<StartArguments::Kind> kind;  // none: an error
  // Set only for Kind::Action; the Run and Help cases expect it to stay empty.
  std::optional<DesktopAction> action;
};

class StartCommandLine : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(StartCommandLine, IsRead) {
  const auto parsed = parse_start_arguments(GetParam().arguments);
  // Where an error is expected only the failure is checked here; the wording has its own test
  // below.
  if (!GetParam().kind) {
    ASSERT_FALSE(parsed.ok());
    return;
  }
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  EXPECT_EQ(parsed->kind, *GetParam().kind);
  EXPECT_EQ(parsed->action, GetParam().action);
}

// Unrelated options do not stop a start, but a bad --action does. Names are matched with case, so
// "Transcribe" is refused although "transcribe" is an action.
INSTANTIATE_TEST_SUITE_P(
    Arguments, StartCommandLine,
    ::testing::Values(
        ArgumentsCase{"None", {}, StartArguments::Kind::Run, std::nullopt},
        ArgumentsCase{
            "ForeignIgnored", {"--gapplication-service"}, StartArguments::Kind::Run, std::nullopt},
        ArgumentsCase{"Help", {"--help"}, StartArguments::Kind::Help, std::nullopt},
        ArgumentsCase{
            "Action", {"--action", "notes"}, StartArguments::Kind::Action, DesktopAction::Notes},
        ArgumentsCase{"EveryActionName",
                      {"--action", "hold"},
                      StartArguments::Kind::Action,
                      DesktopAction::Hold},
        ArgumentsCase{"UnknownAction", {"--action", "Transcribe"}, std::nullopt, std::nullopt},
        ArgumentsCase{"MissingName", {"--action"}, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartCommandLine, UnknownActionNamesTheKnownOnes) {
  const auto parsed = parse_start_arguments({"--action", "dictate"});
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().text,
            "unknown action \"dictate\"; the actions: transcribe, translate, hold, notes, ask");
  // The usage text must list the same names in the same order as the error message.
  EXPECT_NE(start_usage().find("transcribe, translate, hold, notes, ask"), std::string::npos);
}

TEST(ActionShortcuts, RunTheProgramWithTheSettingsBindings) {
  // After the two zeros come ctrl, alt, shift and the key. The five bindings stand in the order
  // transcribe, translate, hold, notes, ask, so the second one, with all three flags and "keym",
  // becomes "<Control><Alt><Shift>m" for translate.
  hotkey::Bindings bindings{{0, 0, true, false, true, "Space"},
                            {0, 0, true, true, true, "keym"},
                            {0, 0, false, false, false, "F6"},
                            {0, 0, false, true, false, "Num7"},
                            // No accelerator names a modifier alone.
                            {0, 0, true, false, false, "ShiftLeft"}};
  // The path has a space and an apostrophe to exercise the quoting of the command.
  const auto shortcuts = action_shortcuts("/opt/it's here/quorlet", bindings);
  // Must be an ASSERT, because the loop below indexes shortcuts by the size of the expected list.
  ASSERT_EQ(shortcuts.size(), 5u);
  // A key without an accelerator does not drop its entry: "ask" keeps its id and command and gets
  // an empty binding.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"transcribe", "<Control><Shift>space"},
      {"translate", "<Control><Alt><Shift>m"},
      {"hold", "F6"},
      {"notes", "<Alt>7"},
      {"ask", ""}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(shortcuts[i].id, expected[i].first);
    EXPECT_EQ(shortcuts[i].binding, expected[i].second) << expected[i].first;
    // Inside single quotes a shell cannot escape an apostrophe, so the quoting closes the string,
    // adds an escaped apostrophe and opens it again: it's becomes it'\''s.
    EXPECT_EQ(shortcuts[i].command, "'/opt/it'\\''s here/quorlet' --action " + expected[i].first);
  }
}

// The GNOME commands over an in-memory shortcut list.
struct SessionCommandsRig {
  // Both variants are Wayland sessions without portals. Only the GNOME one gets a shortcut list;
  // for sway the devices hold none and the shortcuts pointer stays null, so tests must not follow
  // it there.
  explicit SessionCommandsRig(bool gnome) {
    devices.session = choose_session({"wayland-0", "wayland", gnome ? "GNOME" : "sway"}, {});
    if (gnome) {
      auto fake = std::make_unique<platform::FakeDesktopShortcuts>();
      // Taken before ownership moves into devices; the pointer is good for as long as devices
      // keeps the fake.
      shortcuts = fake.get();
      devices.shortcuts = std::move(fake);
    }
    // Comes last, so the session and the shortcut list are in place when the commands are
    // registered.
    register_session_commands(dispatcher, devices, data_dir, "/usr/bin/quorlet");
  }
  commands::CommandResult invoke(std::string_view name) {
    return dispatcher.invoke(name, nlohmann::json::object());
  }

  // The order of these members matters: data_dir is built from dir's path, and destruction runs in
  // reverse, so the dispatcher goes before the devices and the directory its commands were
  // registered with.
  testing::TempDir dir;
  platform::FakeAppDataDir data_dir{dir.path()};
  Devices devices;
  platform::FakeDesktopShortcuts* shortcuts = nullptr;
  commands::Dispatcher dispatcher;
};

TEST(SessionCommands, AddAndRemoveGnomeShortcutsWithTheSavedBindings) {
  SessionCommandsRig rig(true);
  // The stream is a temporary that closes at the end of this statement, so the settings are on
  // disk before the command runs. Only the hold binding is saved, yet all five shortcuts are
  // expected.
  std::ofstream(rig.dir.path() / "settings.json")
      << R"({"holdHotkey": {"keyCode": 0, "modifiers": 0, "ctrl": true, "key": "F9"}})";
  auto added = rig.invoke("cmd_add_gnome_shortcuts");
  ASSERT_TRUE(added.ok()) << added.error().text;
  EXPECT_EQ((*added)["gnomeShortcutsAdded"], true);
  ASSERT_EQ(rig.shortcuts->shortcuts.size(), 5u);
  // Index 2 is hold: the saved ctrl flag and "F9" give "<Control>F9".
  EXPECT_EQ(rig.shortcuts->shortcuts[2].binding, "<Control>F9");
  EXPECT_EQ(rig.shortcuts->shortcuts[0].command, "'/usr/bin/quorlet' --action transcribe");

  auto removed = rig.invoke("cmd_remove_gnome_shortcuts");
  ASSERT_TRUE(removed.ok()) << removed.error().text;
  EXPECT_EQ((*removed)["gnomeShortcutsAdded"], false);
  EXPECT_TRUE(rig.shortcuts->shortcuts.empty());
}

TEST(SessionCommands, FailuresReachThePage) {
  SessionCommandsRig gnome(true);
  // With this set, even the command that only reports the session must fail, and the text has to
  // arrive unchanged.
  gnome.shortcuts->error = "GNOME's shortcut settings are not installed";
  for (const char* command :
       {"cmd_desktop_session", "cmd_add_gnome_shortcuts", "cmd_remove_gnome_shortcuts"}) {
    const auto answer = gnome.invoke(command);
    ASSERT_FALSE(answer.ok()) << command;
    EXPECT_EQ(answer.error().text, "GNOME's shortcut settings are not installed");
  }
  SessionCommandsRig sway(false);
  // Having no GNOME shortcuts is no error when the page only asks about the session; it becomes
  // one when the page tries to add them.
  EXPECT_TRUE(sway.invoke("cmd_desktop_session").ok());
  const auto refused = sway.invoke("cmd_add_gnome_shortcuts");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "this session has no GNOME shortcuts to change");
}

}  // namespace
}  // namespace quorlet::program
