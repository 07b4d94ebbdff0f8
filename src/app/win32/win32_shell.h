#pragma once

#include <windows.h>

#include <wrl/client.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/bridge/window_table.h"
#include "app/win32/webview2.h"
#include "app/win32/webview2_runtime.h"
#include "app/win32/win32_ui_queue.h"
#include "platform/shell.h"
#include "platform/url_opener.h"

namespace quorlet::app {

// The four page windows on Win32, each hosting a WebView2 controller; all share one WebView2
// environment (one browser process). Pages come only from the executable (quorlet://app/…,
// answered from the embedded files); links to other origins go to the browser. A window's page
// loads once its controller exists, or, for windows rarely shown, when it is first shown; events
// for a page that is not there yet are dropped, since a page asks the core for the current state
// when it loads. Closing a window hides it.
// Make, start and run it on the UI thread (COM initialised as a single-threaded apartment);
// the Shell operations may be called from any thread.
class Win32Shell final : public platform::Shell {
 public:
  using MessageHandler = std::function<void(std::string_view label, std::string_view message)>;

  struct Options {
    std::string content_security_policy;
    std::filesystem::path user_data_folder;  // the browser's profile
    WebView2Runtime runtime;
    CreateCoreWebView2EnvironmentWithOptionsFunction create_environment = nullptr;
    // Told on the UI thread when the pages cannot be hosted: the runtime refused to start.
    std::function<void(const std::string& text)> on_failure;
  };

  Win32Shell(Options options, platform::UrlOpener& browser, UiQueue& ui);
  ~Win32Shell() override;
  Win32Shell(const Win32Shell&) = delete;
  Win32Shell& operator=(const Win32Shell&) = delete;

  // Makes the windows and starts the WebView2 environment; the pages follow once it answers.
  // An error when the runtime refuses at once.
  Result<void> start();
  // Receives every text message a page posts, on the UI thread.
  void set_message_handler(MessageHandler handler);
  // Hands a message (bridge_protocol.h) to the page of a window; UI thread only.
  void post_to_page(std::string_view label, const nlohmann::ordered_json& message);
  // Runs the message loop until exit(); returns the exit code.
  int run();

  Result<void> show(std::string_view label) override;
  Result<void> hide(std::string_view label) override;
  Result<void> focus(std::string_view label) override;
  Result<void> unminimize(std::string_view label) override;
  Result<void> set_always_on_top(std::string_view label, bool on_top) override;
  Result<std::optional<platform::Monitor>> current_monitor(std::string_view label) override;
  Result<void> move(std::string_view label, int x, int y) override;
  Result<void> emit(std::string_view label, std::string_view event,
                    const nlohmann::ordered_json& payload) override;
  void emit_all(std::string_view event, const nlohmann::ordered_json& payload) override;
  void exit(int code) override;

  struct Window {
    Win32Shell* shell = nullptr;
    const WindowConfig* config = nullptr;
    HWND handle = nullptr;
    HBRUSH background = nullptr;
    Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller;
    Microsoft::WRL::ComPtr<ICoreWebView2> view;
    bool page_wanted = false;     // shown once, or loaded with the window
    bool page_requested = false;  // navigated to its page
  };

 private:
  static LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM w, LPARAM l);
  LRESULT handle_message(Window& window, UINT message, WPARAM w, LPARAM l);
  Window* find(std::string_view label);
  Result<void> window_operation(std::string_view label, std::function<void(Window&)> operation);
  void create_window(const WindowConfig& config);
  void environment_ready(HRESULT result, ICoreWebView2Environment* environment);
  void controller_ready(Window& window, HRESULT result, ICoreWebView2Controller* controller);
  void load_page(Window& window);
  void open_in_browser(const std::string& url);
  void fail(const std::string& text);
  void fit_view(Window& window);

  Options options_;
  platform::UrlOpener& browser_;
  UiQueue& ui_;
  HWND owner_ = nullptr;  // hidden: windows it owns stay out of the taskbar
  Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  MessageHandler on_message_;
  bool failed_ = false;
};

}  // namespace quorlet::app
