#pragma once

#include <windows.h>

#include <functional>

#include "app/bridge/command_handler.h"
#include "core/error.h"

namespace quorlet::app {

// The notification-area icon (Shell_NotifyIconW) with the tooltip "Quorlet — Ctrl+Shift+Space"
// and its context menu "Open Quorlet", "Start / stop recording", "Quit Quorlet". A left click
// (on release) opens the main window; a right click opens the menu. Make and use it on the UI
// thread: a hidden window of its own receives the icon's messages there.
class Win32Tray {
 public:
  using Actions = TrayActions;

  // Menu item ids, as WM_COMMAND carries them.
  enum Item : UINT { k_open = 1, k_record = 2, k_quit = 3 };
  // The message the icon sends its window; its lParam is the mouse message.
  static constexpr UINT k_icon_message = WM_APP + 1;

  // `icon` stays owned by the caller and must outlive the tray.
  Win32Tray(Actions actions, HICON icon);
  ~Win32Tray();
  Win32Tray(const Win32Tray&) = delete;
  Win32Tray& operator=(const Win32Tray&) = delete;

  // Whether the icon is in the notification area; the error names the system's error code.
  Result<void> added() const { return added_; }
  HWND window() const { return window_; }
  HMENU menu() const { return menu_; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(UINT message, WPARAM w, LPARAM l);
  void add_icon();
  void run(UINT item);
  void show_menu();

  Actions actions_;
  HICON icon_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  // Sent to every top-level window when the taskbar is made anew (Explorer restarted).
  UINT taskbar_created_ = 0;
  Result<void> added_ = Error{"the tray icon was not added"};
};

}  // namespace quorlet::app
