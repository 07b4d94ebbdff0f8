#pragma once

// The hotkey bindings of settings.json for the listener, which asks at every key press so that
// a change on the shortcut page works at the next press. Nothing else of the settings is
// touched: no key is unprotected and nothing is written.

#include <mutex>
#include <optional>

#include "core/file_identity.h"
#include "hotkey/listener.h"
#include "platform/app_data_dir.h"

namespace quorlet::stores {

class HotkeyBindingsFile {
 public:
  explicit HotkeyBindingsFile(const platform::AppDataDir& data_dir);

  // The file is parsed again only when its identity has changed since the last read, so an
  // unchanged file costs one stat. A missing or unreadable file gives the defaults' bindings.
  hotkey::Bindings read();

 private:
  const platform::AppDataDir& data_dir_;
  std::mutex mutex_;
  std::optional<files::FileIdentity> identity_;  // of the file `bindings_` were parsed from
  hotkey::Bindings bindings_;
};

}  // namespace quorlet::stores
