#include <unistd.h>

#include "core/log.h"
#include "platform/linux/gnome_shortcuts.h"
#include "platform/linux/linux_app_data_dir.h"
#include "platform/linux/linux_autostart.h"
#include "platform/linux/linux_package_installer.h"
#include "platform/linux/linux_secret_protector.h"
#include "platform/linux/linux_single_instance.h"
#include "platform/linux/linux_url_opener.h"
#include "platform/linux/pulse/pulse_audio_host.h"
#include "platform/linux/x11/x11_clipboard.h"
#include "platform/linux/x11/x11_foreground.h"
#include "platform/linux/x11/x11_key_source.h"
#include "platform/linux/x11/x11_keyboard.h"
#include "platform/linux/xdg.h"
#include "program/system_forms.h"

namespace quorlet::program {

namespace {

// Names the per-user folders of the page views and the downloaded updates.
constexpr const char* k_app_identifier = "app.quorlet.windows";

// Without an X display there is no clipboard to paste through; a dictation then fails at the
// paste with the reason.
class NoClipboard final : public platform::Clipboard {
 public:
  explicit NoClipboard(std::string reason) : reason_(std::move(reason)) {}
  Result<std::string> read_text() override { return Error{reason_}; }
  Result<void> write_text(std::string_view) override { return Error{reason_}; }

 private:
  std::string reason_;
};

// Where nothing can press keys for the program: a paste leaves the text on the clipboard.
class NoKeyboard final : public platform::Keyboard {
 public:
  explicit NoKeyboard(std::string_view why) : why_(why) {}
  unsigned send_key(platform::VirtualKey, bool) override { return 0; }
  std::string_view mechanism() const override { return why_; }

 private:
  std::string_view why_;
};

class NoForeground final : public platform::Foreground {
 public:
  std::optional<platform::WindowId> foreground_window() override { return std::nullopt; }
  void set_foreground_window(platform::WindowId) override {}
};

// A device that cannot be opened is not a reason to stop: the pages and the tray work without.
void report(const Error& error) {
  log::warn(log::k_lib, "{}", error.text);
}

// The desktop's portals for a Wayland session: the shortcuts it watches for the program and
// the keyboard it types with. The session bus is asked here; until the program has portal
// clients, a session is treated as one without the portals.
struct PortalForms {
  std::unique_ptr<platform::ActionSource> shortcuts;
  std::unique_ptr<platform::Keyboard> keyboard;
  std::function<std::vector<ActionTrigger>()> assigned_triggers;
};

PortalForms open_portal_forms() {
  return {};
}

// X11: the keys through XInput 2 and XTest. Wayland: the keys are the desktop's, which
// reports actions through its portal or runs `quorlet --action`; the windows, the clipboard
// and the foreground stay X11 through Xwayland.
void open_session_forms(Devices& devices, Hotkeys hotkeys) {
  const auto environment = session_environment();
  const bool wayland = is_wayland(environment);
  PortalForms portal = wayland ? open_portal_forms() : PortalForms{};
  devices.session = choose_session(environment, {.shortcuts = portal.shortcuts != nullptr,
                                                 .keyboard = portal.keyboard != nullptr});
  log::info(log::k_lib, "{}", describe_session(devices.session));

  if (!wayland) {
    if (auto x11 = platform::X11Keyboard::open()) {
      devices.keyboard = std::move(*x11);
    } else {
      report(x11.error());
      devices.keyboard = std::make_unique<NoKeyboard>("no display");
    }
    if (hotkeys == Hotkeys::Watched) devices.keys = std::make_unique<platform::X11KeySource>();
    return;
  }
  devices.keyboard = portal.keyboard ? std::move(portal.keyboard)
                                     : std::make_unique<NoKeyboard>("no keyboard portal");
  if (hotkeys == Hotkeys::Watched) devices.actions = std::move(portal.shortcuts);
  devices.assigned_triggers = std::move(portal.assigned_triggers);
  if (devices.session.hotkeys == HotkeyWay::GnomeShortcuts) {
    devices.shortcuts = std::make_unique<platform::GnomeShortcuts>();
  }
}

}  // namespace

SystemForms system_forms(std::optional<std::filesystem::path> desktop_program) {
  return {std::make_unique<platform::LinuxAppDataDir>(),
          std::make_unique<platform::LinuxSecretProtector>(),
          desktop_program ? std::make_unique<platform::LinuxAutostart>(std::move(*desktop_program))
                          : std::make_unique<platform::LinuxAutostart>(),
          std::make_unique<platform::LinuxUrlOpener>()};
}

std::unique_ptr<platform::SingleInstance> single_instance() {
  const auto data = platform::LinuxAppDataDir().path();
  return std::make_unique<platform::LinuxSingleInstance>(
      platform::single_instance_name(::geteuid(), data ? *data : std::filesystem::path()));
}

Result<std::filesystem::path> program_folder() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Error{"the running program is unknown: " + error.message()};
  return program.parent_path();
}

std::filesystem::path desktop_program_beside_this_one(const std::filesystem::path& otherwise) {
  const auto folder = program_folder();
  if (!folder) return otherwise;
  auto beside = *folder / "quorlet";
  return ::access(beside.c_str(), X_OK) == 0 ? beside : otherwise;
}

Devices open_devices(Hotkeys hotkeys) {
  Devices devices;
  devices.audio_host = std::make_shared<platform::PulseAudioHost>();
  if (auto x11 = platform::X11Clipboard::open()) {
    devices.clipboard = std::move(*x11);
  } else {
    report(x11.error());
    devices.clipboard = std::make_unique<NoClipboard>("no clipboard: " + x11.error().text);
  }
  if (auto x11 = platform::X11Foreground::open()) {
    devices.foreground = std::move(*x11);
  } else {
    report(x11.error());
    devices.foreground = std::make_unique<NoForeground>();
  }
  open_session_forms(devices, hotkeys);
  return devices;
}

Result<std::unique_ptr<platform::PackageInstaller>> package_installer(
    const std::optional<std::string>& program) {
  std::unique_ptr<platform::PackageInstaller> installer =
      program
          ? std::make_unique<platform::LinuxPackageInstaller>(std::vector<std::string>{*program})
          : std::make_unique<platform::LinuxPackageInstaller>();
  return installer;
}

// The user's cache.
std::filesystem::path local_folder() {
  const auto cache = platform::xdg_base_directory("XDG_CACHE_HOME", ".cache");
  return (cache ? *cache : std::filesystem::temp_directory_path()) / k_app_identifier;
}

std::filesystem::path update_downloads() {
  return local_folder() / "updates";
}

std::optional<std::filesystem::path> backend_config_directory() {
  return platform::quorlet_config_directory();
}

const char* const k_no_backend_config_directory =
    "no configuration directory: neither XDG_CONFIG_HOME nor HOME is an absolute path";

const char* const k_backend_config_place =
    "$XDG_CONFIG_HOME/Quorlet/backend.json (else ~/.config/Quorlet/backend.json)";

}  // namespace quorlet::program
