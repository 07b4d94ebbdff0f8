#pragma once

// A small top-level window whose whole area is a multi-line edit field, run by a thread of
// its own like another application's window: what the synthetic keys, pastes and the
// foreground window act on.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/foreground.h"

namespace quorlet::testing {

class TextWindow {
 public:
  explicit TextWindow(const std::wstring& title);
  TextWindow(const TextWindow&) = delete;
  TextWindow& operator=(const TextWindow&) = delete;
  ~TextWindow();

  HWND window() const { return window_; }
  platform::WindowId id() const;
  // The field's text, as UTF-8.
  std::string text() const;
  void clear();

 private:
  void run(const std::wstring& title);

  HWND window_ = nullptr;
  HWND field_ = nullptr;
  DWORD thread_id_ = 0;
  std::jthread thread_;
};

// Polls `condition` until it holds or `limit` has passed; the result of the last poll.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace quorlet::testing
