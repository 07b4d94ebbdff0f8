/*
 * Carries functions to the UI thread as window messages. post moves a function to the heap and
 * puts its pointer in lParam; procedure, called by the UI thread's message loop, takes the pointer
 * back, runs the function and deletes it. Ownership passes with the message, so each pointer is
 * freed by exactly one of procedure, a failed post or the destructor.
 */
#include "app/win32/win32_ui_queue.h"

#include <memory>

#include "core/log.h"

namespace quorlet::app {

namespace {

constexpr UINT k_run_task = WM_APP;
constexpr const wchar_t* k_class = L"QuorletUiQueue";

using Task = std::function<void()>;

}  // namespace

UiQueue::UiQueue() : thread_(::GetCurrentThreadId()) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &UiQueue::procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = k_class;
  // A second queue finds the class registered already.
  ::RegisterClassExW(&window_class);
  // A message-only window: never shown, not enumerated, only a target for messages.
  window_ = ::CreateWindowExW(0, k_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              window_class.hInstance, nullptr);
  if (window_ == nullptr) {
    log::error(log::k_lib, "the UI thread's task window could not be made (error {})",
               ::GetLastError());
  }
}

UiQueue::~UiQueue() {
  if (window_ == nullptr) return;
  // Tasks still queued are dropped: what they would use is going away.
  MSG message;
  // Only the thread that made the window can take its messages or destroy it, so the queue must be
  // destroyed on the UI thread.
  while (::PeekMessageW(&message, window_, k_run_task, k_run_task, PM_REMOVE)) {
    delete reinterpret_cast<Task*>(message.lParam);
  }
  ::DestroyWindow(window_);
}

void UiQueue::post(std::function<void()> task) {
  auto* queued = new Task(std::move(task));
  if (window_ == nullptr ||
      !::PostMessageW(window_, k_run_task, 0, reinterpret_cast<LPARAM>(queued))) {
    // The function is deleted without being run, and the caller is not told. After a successful
    // post the pointer must not be touched, as the UI thread may have freed it already.
    log::error(log::k_lib, "a task for the UI thread was dropped (error {})", ::GetLastError());
    delete queued;
  }
}

void UiQueue::run_or_post(std::function<void()> task) {
  if (on_ui_thread()) {
    // Runs ahead of tasks still waiting in the queue.
    task();
  } else {
    post(std::move(task));
  }
}

LRESULT CALLBACK UiQueue::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message != k_run_task) return ::DefWindowProcW(window, message, w, l);
  std::unique_ptr<Task> task(reinterpret_cast<Task*>(l));
  (*task)();
  return 0;
}

}  // namespace quorlet::app
