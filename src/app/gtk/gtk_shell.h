#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/bridge/window_table.h"
#include "platform/shell.h"
#include "platform/url_opener.h"

namespace quorlet::app {

// The four page windows on GTK, each a WebKit view; all views share one web process. Pages
// come only from the executable (quorlet://app/…); links to other origins go to the browser.
// A window's page loads with the window or, for windows rarely shown, when it is first shown;
// events for a page that is not there yet are dropped, since a page asks the core for the
// current state when it loads.
// Construct and run on the thread that called gtk_init; the Shell operations may be called
// from any thread.
class GtkShell final : public platform::Shell {
 public:
  using MessageHandler = std::function<void(std::string_view label, std::string_view message)>;

  struct Options {
    std::string content_security_policy;
    std::string data_directory;   // the views' persistent storage
    std::string cache_directory;  // the views' caches
  };

  GtkShell(Options options, platform::UrlOpener& browser);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Receives every message a page posts to the bridge, on the UI thread.
  void set_message_handler(MessageHandler handler);
  // Runs a script in the page of a window; UI thread only.
  void run_script(std::string_view label, const std::string& script);
  // Runs the event loop until exit(); returns the exit code.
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
    GtkShell* shell;
    const WindowConfig* config;
    GtkWidget* window;
    WebKitWebView* view;
    bool page_requested = false;
  };

 private:
  Window* find(std::string_view label);
  // Runs on the UI thread: at once when called there, else queued in call order.
  void on_ui_thread(std::function<void()> task);
  Result<void> window_operation(std::string_view label, std::function<void(Window&)> operation);
  void create_window(const WindowConfig& config, WebKitWebView* related);
  static void load_page(Window& window);

  static void serve_page(WebKitURISchemeRequest* request, gpointer self);
  static gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer window);
  static void message_received(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                               gpointer window);
  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window);
  static gboolean load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* uri,
                              GError* error, gpointer window);
  static void web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer window);

  Options options_;
  platform::UrlOpener& browser_;
  std::thread::id ui_thread_;
  WebKitWebContext* context_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  MessageHandler on_message_;
  int exit_code_ = 0;
};

}  // namespace quorlet::app
