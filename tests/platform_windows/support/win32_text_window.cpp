/*
 * Creates a window with an edit field on a thread of its own and lets the test read and clear the
 * field from outside. Windows delivers a window's messages to the thread that created it, so
 * creation and the message loop share that thread, and the constructor returns only after the
 * handles are set. The destructor ends the loop by posting a message. The polling helper at the
 * end serves tests that wait for another thread or process.
 */
#include "platform_windows/support/win32_text_window.h"

#include <cstdint>
#include <future>

#include "core/unicode.h"

namespace quorlet::testing {

namespace {

constexpr wchar_t k_class_name[] = L"QuorletTestTextWindow";

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
    case WM_SETFOCUS:
      // The field takes the keyboard whenever the window gets it.
      if (message == WM_SETFOCUS || LOWORD(wparam) != WA_INACTIVE) {
        ::SetFocus(::GetWindow(window, GW_CHILD));
      }
      return 0;
    case WM_SIZE:
      ::MoveWindow(::GetWindow(window, GW_CHILD), 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

void register_class() {
  // A class name can be registered once per process, so the static runs this for the first window
  // only, even when several threads arrive together.
  static const bool registered = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = on_message;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = k_class_name;
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    return ::RegisterClassW(&window_class) != 0;
  }();
  (void)registered;
}

}  // namespace

TextWindow::TextWindow(const std::wstring& title) {
  std::promise<void> ready;
  auto created = ready.get_future();
  thread_ = std::jthread([this, title, &ready] {
    register_class();
    window_ =
        ::CreateWindowExW(0, k_class_name, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                          320, 200, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    field_ = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 320,
                               200, window_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetFocus(field_);
    // Stored before the promise is fulfilled, so the destructor can reach this thread even if no
    // window was created.
    thread_id_ = ::GetCurrentThreadId();
    ready.set_value();
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 for an error; both end the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  });
  created.wait();
}

TextWindow::~TextWindow() {
  // Only the creating thread may destroy a window, so the close is posted. Default handling of
  // WM_CLOSE destroys it, WM_DESTROY posts the quit message, the loop ends and thread_ is joined.
  // Without a window, WM_QUIT goes straight to the thread.
  if (window_) {
    ::PostMessageW(window_, WM_CLOSE, 0, 0);
  } else {
    ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
  }
}

platform::WindowId TextWindow::id() const {
  return static_cast<platform::WindowId>(reinterpret_cast<std::intptr_t>(window_));
}

std::string TextWindow::text() const {
  const int length = ::GetWindowTextLengthW(field_);
  // One unit more for the terminating null, which the returned count leaves out: "abc" needs 4
  // units and is cut back to 3.
  std::u16string units(static_cast<std::size_t>(length) + 1, u'\0');
  const int copied = ::GetWindowTextW(field_, reinterpret_cast<wchar_t*>(units.data()), length + 1);
  units.resize(static_cast<std::size_t>(copied));
  return unicode::from_utf16(units);
}

void TextWindow::clear() {
  ::SetWindowTextW(field_, L"");
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A last poll, so a condition that came true during the final sleep still counts.
  return condition();
}

}  // namespace quorlet::testing
