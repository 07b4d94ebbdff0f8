#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <span>

#include "app/bridge/command_handler.h"
#include "core/embedded_file.h"

namespace quorlet::app {

// The notification-area icon with its menu "Open Quorlet", "Start / stop recording",
// "Quit Quorlet". Its middle click (the indicator's secondary activation) opens the main
// window too; which click opens the menu is the desktop's choice.
// The icon, built into the program: "quorlet.png".
std::span<const EmbeddedFile> tray_icon_files();

class Tray {
 public:
  using Actions = TrayActions;

  // icon: an image file; the indicator looks it up by name in its folder.
  Tray(Actions actions, const std::filesystem::path& icon);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

 private:
  Actions actions_;
  GObject* indicator_ = nullptr;
};

}  // namespace quorlet::app
