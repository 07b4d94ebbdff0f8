/*
 * Puts an icon in the notification area and turns its messages into calls of the three actions.
 * The hidden window's static procedure finds the tray through the window's user data and passes
 * messages to handle, which leads clicks and menu choices to run. The icon is added at
 * construction and again when the taskbar is made anew; added_ keeps the outcome of the latest
 * attempt.
 */
#include "app/win32/win32_tray.h"

#include <shellapi.h>

#include <string>

#include "app/win32/win32_text.h"
#include "core/log.h"

namespace quorlet::app {

namespace {

constexpr const wchar_t* k_class = L"QuorletTray";
constexpr UINT k_icon_id = 1;
constexpr const char* k_tooltip = "Quorlet \u2014 Ctrl+Shift+Space";

}  // namespace

Win32Tray::Win32Tray(Actions actions, HICON icon) : actions_(std::move(actions)), icon_(icon) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &Win32Tray::procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = k_class;
  ::RegisterClassExW(&window_class);
  // A top-level window that is never shown: message-only windows do not hear the broadcast
  // that the taskbar was made anew.
  window_ = ::CreateWindowExW(0, k_class, L"Quorlet", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              instance, this);
  // Leaves the menu null and the taskbar message at zero; the destructor and handle both allow for
  // that.
  if (window_ == nullptr) {
    added_ =
        Error{"the tray window could not be made (error " + std::to_string(::GetLastError()) + ")"};
    return;
  }
  taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");

  menu_ = ::CreatePopupMenu();
  ::AppendMenuW(menu_, MF_STRING, k_open, L"Open Quorlet");
  ::AppendMenuW(menu_, MF_STRING, k_record, L"Start / stop recording");
  ::AppendMenuW(menu_, MF_STRING, k_quit, L"Quit Quorlet");
  add_icon();
}

Win32Tray::~Win32Tray() {
  // The system knows the icon by its window and id, so it is removed while the window still
  // exists.
  if (window_ != nullptr) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = k_icon_id;
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    ::DestroyWindow(window_);
  }
  // The menu is never attached to the window, so destroying the window does not free it.
  if (menu_ != nullptr) ::DestroyMenu(menu_);
}

void Win32Tray::add_icon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window_;
  data.uID = k_icon_id;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = k_icon_message;
  data.hIcon = icon_;
  const std::wstring tip = wide(k_tooltip);
  // copy adds no terminator. The struct starts zeroed and the last element is left alone, so a
  // longer text is cut short but still terminated.
  tip.copy(data.szTip, std::size(data.szTip) - 1);
  if (::Shell_NotifyIconW(NIM_ADD, &data)) {
    added_ = success();
  } else {
    added_ =
        Error{"the tray icon could not be added (error " + std::to_string(::GetLastError()) + ")"};
    log::error(log::k_lib, "{}", added_.error().text);
  }
}

LRESULT CALLBACK Win32Tray::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The creation parameter is the `this` given to CreateWindowExW; storing it here lets later
  // messages find their tray.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* tray = reinterpret_cast<Win32Tray*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // While CreateWindowExW is still running, window_ is null, so creation messages get the default
  // handling instead of reaching a half-built tray.
  if (tray == nullptr || tray->window_ != window) return ::DefWindowProcW(window, message, w, l);
  return tray->handle(message, w, l);
}

LRESULT Win32Tray::handle(UINT message, WPARAM w, LPARAM l) {
  if (message == k_icon_message) {
    switch (LOWORD(l)) {
      case WM_LBUTTONUP:
        run(k_open);
        break;
      case WM_RBUTTONUP:
      case WM_CONTEXTMENU:
        show_menu();
        break;
      default:
        break;
    }
    return 0;
  }
  // A zero high word marks a menu command. Choices made in show_menu do not come this way, as
  // TrackPopupMenuEx returns them directly.
  if (message == WM_COMMAND && HIWORD(w) == 0) {
    run(LOWORD(w));
    return 0;
  }
  // Zero means the message could not be registered. Without that check, the WM_NULL (also zero)
  // that show_menu posts would add the icon again.
  if (taskbar_created_ != 0 && message == taskbar_created_) {
    add_icon();
    return 0;
  }
  return ::DefWindowProcW(window_, message, w, l);
}

void Win32Tray::run(UINT item) {
  // An unknown id gives no action, and an action left empty is skipped.
  const std::function<void()>* action = item == k_open     ? &actions_.open
                                        : item == k_record ? &actions_.toggle_recording
                                        : item == k_quit   ? &actions_.quit
                                                           : nullptr;
  if (action != nullptr && *action) (*action)();
}

void Win32Tray::show_menu() {
  POINT cursor;
  ::GetCursorPos(&cursor);
  // Without the foreground the menu would not close when the user clicks elsewhere.
  ::SetForegroundWindow(window_);
  // TPM_RETURNCMD makes the call wait and return the chosen id, or zero when the menu is
  // dismissed; item ids start at 1 so the two cannot be confused. The empty message posted
  // afterwards makes the window's thread switch tasks, which lets the menu close properly the next
  // time.
  const UINT item = static_cast<UINT>(::TrackPopupMenuEx(
      menu_, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, cursor.x, cursor.y, window_, nullptr));
  ::PostMessageW(window_, WM_NULL, 0, 0);
  if (item != 0) run(item);
}

}  // namespace quorlet::app
