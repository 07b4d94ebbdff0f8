#pragma once

// The platform forms of the system a desktop form runs on, and where it keeps its files.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/action_source.h"
#include "platform/app_data_dir.h"
#include "platform/audio_host.h"
#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/desktop_shortcuts.h"
#include "platform/foreground.h"
#include "platform/key_source.h"
#include "platform/keyboard.h"
#include "platform/package_installer.h"
#include "platform/secret_protector.h"
#include "platform/single_instance.h"
#include "platform/url_opener.h"
#include "program/desktop_session.h"

namespace quorlet::program {

struct SystemForms {
  std::unique_ptr<platform::AppDataDir> data_dir;
  std::unique_ptr<platform::SecretProtector> protector;
  // Launch at login starts the desktop program, whichever program saved the settings.
  std::unique_ptr<platform::Autostart> autostart;
  std::unique_ptr<platform::UrlOpener> browser;
};

// `desktop_program`: what launch at login starts; none for the running program itself.
SystemForms system_forms(std::optional<std::filesystem::path> desktop_program = std::nullopt);

// Keeps a second desktop program from running, and carries the actions a later start hands
// over (`quorlet --action`) where the system has a channel for them.
std::unique_ptr<platform::SingleInstance> single_instance();

// The folder of the running program, where the installation put it and its files.
Result<std::filesystem::path> program_folder();

// For a tool of the installation: the desktop program installed beside it, else `otherwise`
// (on Windows always the one beside it).
std::filesystem::path desktop_program_beside_this_one(const std::filesystem::path& otherwise);

// What a dictation and the hotkeys work with.
struct Devices {
  std::shared_ptr<platform::AudioHost> audio_host;
  std::unique_ptr<platform::Clipboard> clipboard;
  std::unique_ptr<platform::Keyboard> keyboard;
  std::unique_ptr<platform::Foreground> foreground;
  // None: the program does not watch the keys itself.
  std::unique_ptr<platform::KeySource> keys;
  // The actions the desktop reports where it watches the keys itself (a shortcut portal).
  std::unique_ptr<platform::ActionSource> actions = {};
  // Where the desktop keeps shortcuts the program may add (GNOME without the portal).
  std::unique_ptr<platform::DesktopShortcuts> shortcuts = {};
  // The triggers the desktop assigned to the actions, asked each time; none where it assigns
  // none.
  std::function<std::vector<ActionTrigger>()> assigned_triggers = {};
  DesktopSession session = {};
};

enum class Hotkeys { Watched, Ignored };

// The system's devices for the session the environment describes, which is logged; where one
// cannot be opened (no display), a stand-in that fails or does nothing, and the reason in the
// log.
Devices open_devices(Hotkeys hotkeys);

// The system's installer of update packages, or, for tests, `program` run with the package's
// path where the system installs packages through a program (on Windows the package is the
// installer: naming a program is an error).
Result<std::unique_ptr<platform::PackageInstaller>> package_installer(
    const std::optional<std::string>& program = std::nullopt);

// The user's folder of this machine's files that may be made again (the page views' caches,
// downloaded updates): never the roaming profile.
std::filesystem::path local_folder();

// Where downloaded updates wait for their installation.
std::filesystem::path update_downloads();

// The folder of backend.json, which every program of the installation reads; none when the
// system names none.
std::optional<std::filesystem::path> backend_config_directory();

// Why backend_config_directory() named none, for the person who asked to change the backend.
extern const char* const k_no_backend_config_directory;

// Where backend.json is, as a usage text names it.
extern const char* const k_backend_config_place;

}  // namespace quorlet::program
