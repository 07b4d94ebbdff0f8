#pragma once

#include <string>

#include "platform/desktop_shortcuts.h"

namespace quorlet::platform {

// GNOME's custom keyboard shortcuts, through GSettings: the list `custom-keybindings` of
// org.gnome.settings-daemon.plugins.media-keys names one relocatable
// ...media-keys.custom-keybinding per shortcut. The program's own are those whose path ends in
// a folder named `prefix` + the shortcut's id, so the person's entries are never touched.
class GnomeShortcuts final : public DesktopShortcuts {
 public:
  static constexpr const char* k_prefix = "quorlet-";

  explicit GnomeShortcuts(std::string prefix = k_prefix);

  Result<bool> added() override;
  Result<void> add(const std::vector<DesktopShortcut>& shortcuts) override;
  Result<void> remove() override;

 private:
  std::string prefix_;
};

}  // namespace quorlet::platform
