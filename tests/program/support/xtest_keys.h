#pragma once

// Key presses and releases through XTest on a connection of their own, as a user's typing
// reaches the X server. (Xlib stays in the source file: its macros clash with other headers.)

#include <memory>

namespace quorlet::testing {

class XTestKeys {
 public:
  // None when the display of $DISPLAY cannot be opened.
  static std::unique_ptr<XTestKeys> open();
  XTestKeys(const XTestKeys&) = delete;
  XTestKeys& operator=(const XTestKeys&) = delete;
  ~XTestKeys();

  // `keysym` by its X name: "Control_L", "space", "F6".
  void press(const char* keysym);
  void release(const char* keysym);
  void tap(const char* keysym);

 private:
  struct Connection;
  explicit XTestKeys(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace quorlet::testing
