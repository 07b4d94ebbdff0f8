#pragma once

// Every desktop form of the program, built from what differs between them: the shell that
// shows the pages, its worker pool and its way of handing a message to a page. The rest (the
// core, the updater, the command bridge, the tray's actions and the hotkeys) is the same for
// all, and so is the order in which it stops.

#include <filesystem>
#include <memory>
#include <string_view>

#include "app/bridge/command_bridge.h"
#include "app/bridge/command_handler.h"
#include "hotkey/listener.h"
#include "platform/package_installer.h"
#include "platform/shell.h"
#include "program/desktop_core.h"
#include "program/profile.h"
#include "program/system_forms.h"
#include "stores/hotkey_bindings.h"
#include "updates/updater.h"

namespace quorlet::program {

// What one form brings. The shell and the workers outlive the desktop built on them.
struct Form {
  platform::Shell& shell;
  app::TaskRunner& workers;
  app::CommandBridge::PageSink to_page;
};

struct Updates {
  updates::UpdateConfig config;
  std::unique_ptr<platform::PackageInstaller> installer;
  std::filesystem::path downloads;
};

// The program's own update feeds, the system's installer and download folder.
Updates system_updates();

class Desktop {
 public:
  Desktop(Form form, Devices devices, const Profile& profile, Updates updates);
  // The program is quitting, its event loop has returned: the coordinator stops taking new
  // sessions, then the keys, then the commands and flows still running finish, then the
  // background threads end; only then is anything destroyed.
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // A page's message, on the UI thread.
  void receive(std::string_view label, std::string_view message);
  app::TrayActions tray_actions();
  // The keys, the actions the desktop reports, and those that later starts of the program hand
  // over (`handed_over`, which must outlive the desktop). Without any, or when they cannot
  // start, the program runs on: the tray and the pages still work.
  void listen_to_hotkeys(platform::ActionSource* handed_over = nullptr);

  DesktopCore& core() { return core_; }

 private:
  Form form_;
  Devices devices_;
  DesktopCore core_;
  Updates updates_;
  updates::Updater updater_;
  app::CommandBridge bridge_;
  stores::HotkeyBindingsFile bindings_;
  hotkey::HotkeyListener hotkeys_;
  platform::ActionSource* handed_over_ = nullptr;
};

}  // namespace quorlet::program
