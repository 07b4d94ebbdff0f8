#pragma once

#include <windows.h>

#include <functional>

namespace quorlet::app {

// Runs functions on the thread that made the queue (the UI thread), inside that thread's
// message loop, in the order they were posted from any thread.
class UiQueue {
 public:
  UiQueue();
  ~UiQueue();
  UiQueue(const UiQueue&) = delete;
  UiQueue& operator=(const UiQueue&) = delete;

  void post(std::function<void()> task);
  // At once when called on the UI thread, else posted.
  void run_or_post(std::function<void()> task);
  bool on_ui_thread() const { return ::GetCurrentThreadId() == thread_; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);

  DWORD thread_;
  HWND window_ = nullptr;
};

}  // namespace quorlet::app
