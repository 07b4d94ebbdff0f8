#pragma once

// The GTK window with one text field (quorlet-test-text-window) that stands for the user's
// application: started on the current display, it reports its X window, every change of its
// field and every key pressed in it.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foreground.h"
#include "support/child_process.h"

namespace quorlet::testing {

class TextWindow {
 public:
  // `mode` is "select" (the text starts selected) or "caret" (the caret at its end). None
  // when the window does not come up.
  static std::unique_ptr<TextWindow> open(const std::string& program, const std::string& text,
                                          const std::string& mode) {
    auto process = ChildProcess::start({program, text, mode},
                                       {.environment = {{"NO_AT_BRIDGE", "1"},
                                                        {"GDK_BACKEND", "x11"},
                                                        {"GSETTINGS_BACKEND", "memory"},
                                                        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}},
                                        .capture_stdout = true,
                                        .quiet = true});
    if (!process) return nullptr;
    for (;;) {
      const auto line = process->read_stdout_line(std::chrono::seconds(10));
      if (!line) return nullptr;
      if (line->starts_with("window ")) {
        const auto id = static_cast<platform::WindowId>(std::stoull(line->substr(7)));
        return std::unique_ptr<TextWindow>(new TextWindow(std::move(process), id, text));
      }
    }
  }

  platform::WindowId id() const { return id_; }

  // The field's text once `done` accepts it, or the last text seen when the field stayed
  // unchanged for `quiet`.
  std::string wait_for(const std::function<bool(std::string_view)>& done,
                       std::chrono::milliseconds quiet = std::chrono::seconds(1)) {
    while (!done(text_)) {
      if (!read_line(quiet)) break;
    }
    return text_;
  }

  // Whether the window has received a press of the key (GDK's name: "F6", "space"), waiting
  // until nothing more came for `quiet`.
  bool received_key(const std::string& name,
                    std::chrono::milliseconds quiet = std::chrono::seconds(1)) {
    while (std::find(keys_.begin(), keys_.end(), name) == keys_.end()) {
      if (!read_line(quiet)) return false;
    }
    return true;
  }

  std::string wait_for_text(const std::string& expected) {
    return wait_for([&](std::string_view text) { return text == expected; });
  }

 private:
  TextWindow(std::unique_ptr<ChildProcess> process, platform::WindowId id, std::string text)
      : process_(std::move(process)), id_(id), text_(std::move(text)) {}

  bool read_line(std::chrono::milliseconds quiet) {
    const auto line = process_->read_stdout_line(quiet);
    if (!line) return false;
    if (line->starts_with("text ")) text_ = from_hex(std::string_view(*line).substr(5));
    if (line->starts_with("key ")) keys_.push_back(line->substr(4));
    return true;
  }

  static std::string from_hex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
  }

  std::unique_ptr<ChildProcess> process_;
  platform::WindowId id_;
  std::string text_;
  std::vector<std::string> keys_;
};

}  // namespace quorlet::testing
