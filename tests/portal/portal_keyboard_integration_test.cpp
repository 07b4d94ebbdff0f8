// Paste and copy keys through the RemoteDesktop portal, on a private session bus.

#include "platform/linux/portal/portal_keyboard.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "output/text_output.h"
#include "platform/fake/fake_app_data_dir.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_foreground.h"
#include "platform/fake/fake_secret_protector.h"
#include "portal/support/portal_desktop.h"

namespace quorlet::platform {
namespace {

using testing::PortalDesktop;
using Keys = std::vector<std::pair<int, unsigned>>;
using namespace std::chrono_literals;

// Keys are compared as X11 keysyms. The keysym of a Latin letter equals its ASCII code, so 0x76 is
// the lower-case v: the shortcut is plain Ctrl+V, with no Shift in it.
constexpr int k_control = 0xffe3;
constexpr int k_v = 0x76;
constexpr int k_c = 0x63;
constexpr unsigned k_down = 1;
constexpr unsigned k_up = 0;

// Each test of this fixture runs once per portal listed at the instantiation below, so an
// expectation written here has to hold for both.
class PortalKeyboardTest : public ::testing::TestWithParam<PortalDesktop::Portal> {
 protected:
  void SetUp() override {
    auto started = PortalDesktop::start(GetParam());
    // A skip in SetUp also keeps the test body from running, so the bodies may use desktop without
    // checking it for null.
    if (!started) GTEST_SKIP() << started.error().text;
    desktop = std::move(*started);
  }

  std::unique_ptr<PortalDesktop> desktop;
  testing::TempDir data;
  // Takes its path from data, which must stay declared above it: members are initialised in
  // declaration order.
  FakeAppDataDir data_dir{data.path()};
  FakeSecretProtector protector;
  FakeClipboard clipboard;
  FakeForeground foreground;
};

TEST_P(PortalKeyboardTest, SendsCtrlVForAPasteAndCtrlCForACopy) {
  PortalKeyboard keyboard(data_dir, protector);
  EXPECT_EQ(keyboard.mechanism(), "RemoteDesktop portal");
  ASSERT_TRUE(keyboard.start());
  EXPECT_EQ(desktop->consent().dialogs, 1u);

  ASSERT_TRUE(output::paste_text(clipboard, keyboard, "dictated"));
  // Control goes down first and comes up last, so it is held for the whole press of V.
  EXPECT_EQ(desktop->keys(),
            (Keys{{k_control, k_down}, {k_v, k_down}, {k_v, k_up}, {k_control, k_up}}));
  (void)output::capture_selection(clipboard, keyboard, foreground, std::nullopt);
  // keys() keeps everything since the desktop started, so the paste's four events come first and
  // the copy's four follow. What the capture returns does not matter here, only the keys it sends.
  EXPECT_EQ(desktop->keys(), (Keys{{k_control, k_down},
                                   {k_v, k_down},
                                   {k_v, k_up},
                                   {k_control, k_up},
                                   {k_control, k_down},
                                   {k_c, k_down},
                                   {k_c, k_up},
                                   {k_control, k_up}}));
}

TEST_P(PortalKeyboardTest, RefusedConsentLeavesNoKeyboard) {
  // Has to be set before start(), which is the call that asks for consent. 1 is the portal
  // response code for a dialog the person cancelled; 0 would grant the request.
  desktop->set_response("Start", 1);
  PortalKeyboard keyboard(data_dir, protector);
  const auto started = keyboard.start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().text,
            "The desktop refused keyboard access, so Quorlet cannot paste by itself");

  const auto pasted = output::paste_text(clipboard, keyboard, "dictated");
  ASSERT_FALSE(pasted);
  // The paste expects each key event to report 1. Without a session the first one, Control down,
  // reports 0 and the paste ends there, so V is not tried.
  EXPECT_EQ(pasted.error().text, "RemoteDesktop portal sent 0 events, expected 1");
  // The text stays on the clipboard after the failure, so it can still be pasted by hand.
  EXPECT_EQ(clipboard.content, "dictated");
  EXPECT_TRUE(desktop->keys().empty());
}

INSTANTIATE_TEST_SUITE_P(Portals, PortalKeyboardTest,
                         ::testing::Values(PortalDesktop::Portal::Real,
                                           PortalDesktop::Portal::BackendAsPortal));

// Debian 12's xdg-desktop-portal speaks RemoteDesktop version 1: it drops persist_mode and
// restore_token and never hands a token back. The token's way is therefore tried with the test
// backend answering as a version 2 portal itself, and so is a refused key: the real frontend
// passes keys on without waiting for the backend's answer.
class PortalKeyboardV2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = PortalDesktop::start(PortalDesktop::Portal::BackendAsPortal);
    if (!started) GTEST_SKIP() << started.error().text;
    desktop = std::move(*started);
  }

  std::unique_ptr<PortalDesktop> desktop;
  testing::TempDir data;
  FakeAppDataDir data_dir{data.path()};
  // Kept in the fixture so that a test can build a second protector with the same key, which
  // stands for the same user after a restart. It must be declared before protector, which is
  // initialised from it.
  crypto::SecretKey user_key = crypto::random_secret_key();
  FakeSecretProtector protector{user_key};
  FakeClipboard clipboard;
};

TEST_F(PortalKeyboardV2Test, KeepsTheRestoreTokenSealedSoTheNextStartAsksNothing) {
  {
    PortalKeyboard first(data_dir, protector);
    // Consent counts as kept only after a start has brought back a token; a fresh data directory
    // has none.
    EXPECT_FALSE(first.consent_kept());
    ASSERT_TRUE(first.start());
    EXPECT_TRUE(first.consent_kept());
  }
  EXPECT_EQ(desktop->consent().dialogs, 1u);
  const auto sealed = files::read_file(data.path() / "remote_desktop_token.dat");
  ASSERT_TRUE(sealed);
  // The test backend's token is restore-1. Finding that text in the file's raw bytes would mean it
  // was stored unsealed.
  EXPECT_EQ(sealed->find("restore-1"), std::string::npos);

  // The program starts again: same user, same data.
  FakeSecretProtector same_user(user_key);
  PortalKeyboard next(data_dir, same_user);
  // True before start() is called, so the answer comes from the stored file and not from the
  // desktop.
  ASSERT_TRUE(next.consent_kept());
  ASSERT_TRUE(next.start());
  const auto consent = desktop->consent();
  // The count covers both starts: one dialog for the first, none for the second.
  EXPECT_EQ(consent.dialogs, 1u);
  // A single entry, because the first start had no token to hand over and the second sent the
  // stored one.
  EXPECT_EQ(consent.restore_tokens, std::vector<std::string>{"restore-1"});
  // The desktop names the program in its dialog and settings after its desktop file.
  EXPECT_EQ(desktop->registered_app(), "quorlet");
  ASSERT_TRUE(output::paste_text(clipboard, next, "again"));
  EXPECT_EQ(desktop->keys().size(), 4u);
}

TEST_F(PortalKeyboardV2Test, ATokenTheDesktopNoLongerHonoursIsDropped) {
  // The temporary keyboard is gone at the end of this statement; only the sealed token in data
  // outlives it.
  ASSERT_TRUE(PortalKeyboard(data_dir, protector).start());
  // The person revoked the access: the desktop asks again and the person declines.
  desktop.reset();
  auto restarted = PortalDesktop::start(PortalDesktop::Portal::BackendAsPortal);
  ASSERT_TRUE(restarted) << restarted.error().text;
  desktop = std::move(*restarted);
  desktop->set_response("Start", 1);

  PortalKeyboard keyboard(data_dir, protector);
  // This says only that a token is stored. Whether the desktop still honours it shows in start().
  ASSERT_TRUE(keyboard.consent_kept());
  EXPECT_FALSE(keyboard.start());
  // The new desktop counts from zero, so this one dialog belongs to the declined start.
  EXPECT_EQ(desktop->consent().dialogs, 1u);
  EXPECT_FALSE(keyboard.consent_kept());
}

TEST_F(PortalKeyboardV2Test, ReleasesEveryPressedKeyWhenOneIsRefused) {
  // Holds the event the desktop turns down and the events it takes during that paste. A refused
  // event is not among the recorded keys, so with Control down refused nothing was pressed and
  // nothing needs releasing, while with V down refused Control still has to come up.
  struct RefusedCase {
    std::pair<int, unsigned> refused;
    Keys taken;
  };
  const RefusedCase cases[] = {
      {{k_control, k_down}, {}},
      {{k_v, k_down}, {{k_control, k_down}, {k_control, k_up}}},
      // The refused release is tried once more; the desktop takes it then.
      {{k_v, k_up}, {{k_control, k_down}, {k_v, k_down}, {k_v, k_up}, {k_control, k_up}}},
  };
  PortalKeyboard keyboard(data_dir, protector);
  ASSERT_TRUE(keyboard.start());
  // Index of the first event of the current case, since one desktop records all three pastes. It
  // goes 0, 0, 2 and ends at 6, as the cases add 0, 2 and 4 events.
  std::size_t before = 0;
  for (const auto& [refused, taken] : cases) {
    desktop->refuse_key(refused.first, refused.second);
    // The paste fails in the third case too, although V went down and both keys were released in
    // the end: a single refused event is enough.
    EXPECT_FALSE(output::paste_text(clipboard, keyboard, "text"));
    const auto keys = desktop->keys();
    EXPECT_EQ(Keys(keys.begin() + static_cast<std::ptrdiff_t>(before), keys.end()), taken)
        << "refused " << refused.first << "/" << refused.second;
    before = keys.size();
  }
}

TEST(PortalKeyboardWithoutPortal, SaysNoAtOnceAndSendsNothing) {
  auto started = PortalDesktop::start(PortalDesktop::Portal::None);
  if (!started) GTEST_SKIP() << started.error().text;
  testing::TempDir data;
  FakeAppDataDir data_dir{data.path()};
  FakeSecretProtector protector;
  const PortalTimeouts timeouts{.call = 2s, .dialog = 2s};
  const auto before = std::chrono::steady_clock::now();
  // Nothing offers the interface on this bus, which is reported as an empty optional and not as an
  // error.
  EXPECT_EQ(PortalKeyboard::available(timeouts), std::nullopt);
  PortalKeyboard keyboard(data_dir, protector, timeouts);
  EXPECT_FALSE(keyboard.start());
  EXPECT_EQ(keyboard.send_key(VirtualKey::Control, true), 0u);
  // The three calls together take less than one timeout, so none of them waited for an answer that
  // would not come.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

}  // namespace
}  // namespace quorlet::platform
