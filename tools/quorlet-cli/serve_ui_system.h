#pragma once

// What serve-ui takes from the system it runs on: the devices a dictation uses, the installer
// of updates, where downloads go, and the way a person stops it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "platform/audio_host.h"
#include "platform/clipboard.h"
#include "platform/foreground.h"
#include "platform/keyboard.h"
#include "platform/package_installer.h"

namespace quorlet::cli {

struct Devices {
  std::unique_ptr<platform::Clipboard> clipboard;
  std::unique_ptr<platform::Keyboard> keyboard;
  std::unique_ptr<platform::Foreground> foreground;
  std::shared_ptr<platform::AudioHost> audio_host;
};

// The system's devices; where one cannot be opened (no display), a stand-in that fails or does
// nothing.
Devices open_devices();

// The system's installer of update packages, or, for tests, `program` run with the package's
// path where the system installs packages through a program (on Windows the package is the
// installer: naming a program is an error).
Result<std::unique_ptr<platform::PackageInstaller>> package_installer(
    const std::optional<std::string>& program);

// Where downloaded updates wait for their installation, as the desktop program keeps them.
std::filesystem::path update_downloads();

// Calls `stop` on the first interruption (Ctrl+C, SIGINT or SIGTERM), from a thread of its
// own, until destroyed. Made before any other thread.
class StopOnInterrupt {
 public:
  explicit StopOnInterrupt(std::function<void()> stop);
  ~StopOnInterrupt();
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

 private:
  struct Waiter;
  std::unique_ptr<Waiter> waiter_;
};

}  // namespace quorlet::cli
