#pragma once

// The HTTP side of `quorlet-cli serve-ui`: the built pages, a message endpoint and one event
// stream per page, on a loopback address only. Every request carries the token made at start
// (pages may carry instead the cookie their first load was given); requests naming another
// host or coming from another origin are refused, so other web sites and DNS rebinding cannot
// reach the core through a browser.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser_windows.h"
#include "core/error.h"

namespace quorlet::cli {

struct UiServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: the system chooses
  // Serve the pages from this folder (a fresh `vite build`) instead of the executable.
  std::optional<std::filesystem::path> pages_dir;
};

// Where a page's message goes: the connection that posted it and the message text.
using PageMessageSink = std::function<void(const std::string& connection, std::string message)>;

class UiServer {
 public:
  static Result<std::unique_ptr<UiServer>> start(const UiServerOptions& options,
                                                 BrowserWindows& windows, PageMessageSink sink);
  ~UiServer();
  UiServer(const UiServer&) = delete;
  UiServer& operator=(const UiServer&) = delete;

  int port() const;
  // The address of the main window's page, token included.
  std::string main_page_url() const;
  void stop();

 private:
  struct State;
  explicit UiServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Loopback addresses only: "127.0.0.1:8080", "[::1]:8080", "localhost:0".
Result<UiServerOptions> parse_listen_address(const std::string& text);

}  // namespace quorlet::cli
