/*
 * Hosts the program's pages in GTK windows with WebKit views and carries out the shell's window
 * operations on them. The constructor sets up one web context, then builds a Window record for
 * each entry of window_table(); the signal handlers receive that record as their data. Page
 * requests go to serve_page, page messages through message_received to the stored handler, and
 * scripts back through run_script. Operations may be called from other threads, and on_ui_thread
 * moves their GTK calls to the thread that constructed the shell. Lookups in windows_ take no
 * lock, which relies on the map staying unchanged once the constructor has filled it.
 */
#include "app/gtk/gtk_shell.h"

#include <chrono>
#include <future>

#include <fmt/format.h>

#include "app/bridge/bridge_protocol.h"
#include "app/bridge/page_policy.h"
#include "app/pages/page_response.h"
#include "core/log.h"

namespace quorlet::app {

namespace {

// The name pages post their messages to (window.webkit.messageHandlers.quorlet).
constexpr const char* k_message_handler = "quorlet";
// How long another thread waits for the UI thread to answer a window query.
constexpr auto k_ui_answer_timeout = std::chrono::seconds(2);

// Gives "quorlet-main" for "main". The style sheet selects windows by this name, so create_window
// must set the same one on the widget.
std::string widget_name(std::string_view label) {
  std::string name = "quorlet-";
  name += label;
  return name;
}

void install_window_backgrounds() {
  std::string css;
  for (const auto& config : window_table()) {
    const auto& colour = config.background;
    // For "main" this yields "#quorlet-main { background-color: rgb(10,12,20); }", since fmt
    // prints the 8-bit values as numbers.
    css += fmt::format("#{} {{ background-color: rgb({},{},{}); }}\n", widget_name(config.label),
                       colour.red, colour.green, colour.blue);
  }
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

Error window_not_found(std::string_view label) {
  return Error{"window not found: " + std::string(label)};
}

}  // namespace

// Construct the shell after GTK is initialised and on the thread that will call run(): ui_thread_
// is taken here, and later calls are compared with it.
GtkShell::GtkShell(Options options, platform::UrlOpener& browser)
    : options_(std::move(options)), browser_(browser), ui_thread_(std::this_thread::get_id()) {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", options_.data_directory.c_str(), "base-cache-directory",
      options_.cache_directory.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Every page is built into the executable: there is nothing worth caching in memory.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Registered before any window is created, because create_window may ask for a page at once. The
  // std::string supplies the terminating null that a string_view does not promise.
  webkit_web_context_register_uri_scheme(context_, std::string(k_page_scheme).c_str(),
                                         &GtkShell::serve_page, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security,
                                                        std::string(k_page_scheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(k_page_scheme).c_str());

  settings_ = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings_, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings_, FALSE);
  // The pages are small; drawing them without the GPU saves about 75 MB in the web process.
  webkit_settings_set_hardware_acceleration_policy(settings_,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // The style sheet is in place before "main" is shown inside create_window, so that window has
  // its colour from the start.
  install_window_backgrounds();
  WebKitWebView* first = nullptr;
  for (const auto& config : window_table()) {
    create_window(config, first);
    // Only the first call passes no related view; later windows are tied to the view it created.
    if (first == nullptr) first = windows_.at(std::string(config.label))->view;
  }
}

// Destroying a window also destroys the view inside it, so the windows go before the settings and
// context they use. gtk_widget_destroy sends no "delete-event", so the hide-on-close handler does
// not interfere.
GtkShell::~GtkShell() {
  for (auto& [label, window] : windows_)
    gtk_widget_destroy(window->window);
  g_object_unref(settings_);
  g_object_unref(context_);
}

void GtkShell::create_window(const WindowConfig& config, WebKitWebView* related) {
  WebKitUserContentManager* messages = webkit_user_content_manager_new();
  // Views created next to the first one share its web process.
  gpointer view_object =
      related != nullptr ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                        settings_, "user-content-manager", messages, nullptr)
                         : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings",
                                        settings_, "user-content-manager", messages, nullptr);
  auto* view = WEBKIT_WEB_VIEW(view_object);
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The record sits behind a unique_ptr, so its address holds while the map grows; the handlers
  // below keep that address. Labels must be unique, because emplace keeps the old record for a
  // repeated one.
  auto& window = *windows_
                      .emplace(std::string(config.label),
                               std::make_unique<Window>(Window{this, &config, widget, view}))
                      .first->second;

  // Connected before the handler is registered, so no message can arrive without a listener. The
  // part after "::" must equal the registered name.
  g_signal_connect(messages, (std::string("script-message-received::") + k_message_handler).c_str(),
                   G_CALLBACK(&GtkShell::message_received), &window);
  webkit_user_content_manager_register_script_message_handler(messages, k_message_handler);
  g_object_unref(messages);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkShell::decide_policy), &window);
  g_signal_connect(view, "load-changed", G_CALLBACK(&GtkShell::load_changed), &window);
  g_signal_connect(view, "load-failed", G_CALLBACK(&GtkShell::load_failed), &window);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&GtkShell::web_process_terminated),
                   &window);

  // GdkRGBA wants channels from 0 to 1: 0xF3 becomes 243 / 255.0, about 0.953. Dividing by an
  // integer 255 would give 0 for every value below 255.
  const GdkRGBA background{config.background.red / 255.0, config.background.green / 255.0,
                           config.background.blue / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);

  GtkWindow* gtk_window = GTK_WINDOW(widget);
  gtk_widget_set_name(widget, widget_name(config.label).c_str());
  gtk_window_set_title(gtk_window, std::string(config.title).c_str());
  gtk_window_set_default_size(gtk_window, config.size.width, config.size.height);
  gtk_window_set_resizable(gtk_window, config.resizable);
  if (!config.resizable) {
    // A window that cannot be resized takes the size its content asks for.
    gtk_widget_set_size_request(GTK_WIDGET(view), config.size.width, config.size.height);
  }
  // The overlay has no minimum and gets no hint; its view's size request of 460 by 110 sets its
  // size instead.
  if (config.min_size) {
    GdkGeometry geometry{};
    geometry.min_width = config.min_size->width;
    geometry.min_height = config.min_size->height;
    gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(gtk_window, config.decorated);
  // With both settings off, as for the overlay, the window manager is asked to leave the keyboard
  // focus where it is when the window appears.
  gtk_window_set_accept_focus(gtk_window, config.takes_focus);
  gtk_window_set_focus_on_map(gtk_window, config.takes_focus);
  gtk_window_set_skip_taskbar_hint(gtk_window, !config.in_taskbar);
  gtk_window_set_skip_pager_hint(gtk_window, !config.in_taskbar);
  gtk_window_set_keep_above(gtk_window, config.always_on_top);
  if (config.centred) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);

  // The container takes over the view's floating reference, so the view lives as long as its
  // window.
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));
  // Showing a window does not show its children, so the view is made visible here even when the
  // window stays hidden.
  gtk_widget_show(GTK_WIDGET(view));
  // Closing a window only hides it: the windows live as long as the program.
  g_signal_connect(widget, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);

  if (config.page_at_start) {
    load_page(window);
  } else {
    // However the window comes up (shown, presented), its page is there from then on.
    g_signal_connect(widget, "show", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       load_page(*static_cast<Window*>(data));
                     }),
                     &window);
  }
  // Comes last, so that size, colours and handlers are set before the window appears, including
  // the "show" handler that may load its page.
  if (config.visible) gtk_widget_show(widget);
}

// Late pages call this on each "show", and the flag turns repeated calls into nothing; without it,
// reopening a window would reload the page and lose its state. The flag says that the load was
// requested, not that it finished.
void GtkShell::load_page(Window& window) {
  if (window.page_requested) return;
  window.page_requested = true;
  webkit_web_view_load_uri(
      window.view, (std::string(k_page_origin) + "/" + std::string(window.config->page)).c_str());
}

// Messages that arrive while no handler is set are dropped, so set it before run().
void GtkShell::set_message_handler(MessageHandler handler) {
  on_message_ = std::move(handler);
}

// Calls WebKit directly, so it belongs on the UI thread; emit and emit_all get there through
// on_ui_thread. An unknown label drops the script silently, and with no callback passed, a script
// that throws goes unreported.
void GtkShell::run_script(std::string_view label, const std::string& script) {
  // A page that is not there yet asks the core for the current state when it loads.
  if (auto* window = find(label); window != nullptr && window->page_requested) {
    webkit_web_view_evaluate_javascript(window->view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

// Blocks until exit() ends the main loop, then returns the code stored there.
int GtkShell::run() {
  gtk_main();
  return exit_code_;
}

GtkShell::Window* GtkShell::find(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

// On the UI thread the task runs at once and can overtake tasks queued by other threads. From
// elsewhere this returns before the task has run, so the task must own what it captures or refer
// to something that outlives it.
void GtkShell::on_ui_thread(std::function<void()> task) {
  if (std::this_thread::get_id() == ui_thread_) {
    task();
    return;
  }
  // Idle sources of one priority run in the order they were added, so queued operations keep
  // their callers' order.
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority and would wait while more urgent events keep coming;
  // this puts the task level with ordinary ones.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  // The source owns the heap copy of the task. Its destroy function deletes the copy even if the
  // task never ran, and G_SOURCE_REMOVE limits it to one run.
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  // A null context means the default one, which gtk_main runs.
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

// The label is checked on the calling thread, so an unknown window is reported at once. Success
// means only that the operation was run or queued. The bare pointer may be captured because
// records last until the shell is destroyed.
Result<void> GtkShell::window_operation(std::string_view label,
                                        std::function<void(Window&)> operation) {
  Window* window = find(label);
  if (window == nullptr) return window_not_found(label);
  on_ui_thread([window, operation = std::move(operation)] { operation(*window); });
  return success();
}

Result<void> GtkShell::show(std::string_view label) {
  return window_operation(label, [](Window& w) { gtk_widget_show(w.window); });
}

Result<void> GtkShell::hide(std::string_view label) {
  return window_operation(label, [](Window& w) { gtk_widget_hide(w.window); });
}

Result<void> GtkShell::focus(std::string_view label) {
  // Presenting also shows a hidden window, which sets off "show" and with it the loading of a late
  // page.
  return window_operation(label, [](Window& w) { gtk_window_present(GTK_WINDOW(w.window)); });
}

Result<void> GtkShell::unminimize(std::string_view label) {
  return window_operation(label, [](Window& w) { gtk_window_deiconify(GTK_WINDOW(w.window)); });
}

Result<void> GtkShell::set_always_on_top(std::string_view label, bool on_top) {
  return window_operation(
      label, [on_top](Window& w) { gtk_window_set_keep_above(GTK_WINDOW(w.window), on_top); });
}

Result<std::optional<platform::Monitor>> GtkShell::current_monitor(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr) return window_not_found(label);
  auto query = [window]() -> std::optional<platform::Monitor> {
    // A window that was never shown has no GdkWindow yet; realizing creates one without showing
    // it, so the monitor lookup has something to ask about.
    gtk_widget_realize(window->window);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(window->window),
                                                            gtk_widget_get_window(window->window));
    if (monitor == nullptr) return std::nullopt;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    // GDK reports logical pixels, and the result is in device pixels: an area of 1920 by 1080 at
    // scale 2 becomes 3840 by 2160. move() divides by the scale in turn.
    return platform::Monitor{area.x * scale, area.y * scale, area.width * scale,
                             area.height * scale, static_cast<double>(scale)};
  };
  // Waiting here on the UI thread would block the very thread that has to answer, so the query
  // runs directly.
  if (std::this_thread::get_id() == ui_thread_) return query();

  // Shared with the queued task, because after a timeout this function returns while the task may
  // still run and set the value.
  auto answer = std::make_shared<std::promise<std::optional<platform::Monitor>>>();
  auto future = answer->get_future();
  on_ui_thread([answer, query] { answer->set_value(query()); });
  if (future.wait_for(k_ui_answer_timeout) != std::future_status::ready) {
    return Error{"the window system did not answer"};
  }
  return future.get();
}

Result<void> GtkShell::move(std::string_view label, int x, int y) {
  return window_operation(label, [x, y](Window& w) {
    // GTK places windows in logical pixels.
    const int scale = gtk_widget_get_scale_factor(w.window);
    // Integer division drops the remainder: x = 301 at scale 2 moves the window to 150.
    gtk_window_move(GTK_WINDOW(w.window), x / scale, y / scale);
  });
}

Result<void> GtkShell::emit(std::string_view label, std::string_view event,
                            const nlohmann::ordered_json& payload) {
  // The script is built on the calling thread, so the payload need not outlive the call. An event
  // for a page not yet requested is dropped by run_script, yet the result is success.
  return window_operation(label, [script = event_script(event, payload)](Window& w) {
    w.shell->run_script(w.config->label, script);
  });
}

void GtkShell::emit_all(std::string_view event, const nlohmann::ordered_json& payload) {
  // One script text serves all windows, and run_script can be called directly since this task is
  // already on the UI thread.
  on_ui_thread([this, script = event_script(event, payload)] {
    for (const auto& [label, window] : windows_)
      run_script(label, script);
  });
}

void GtkShell::exit(int code) {
  // The code is stored before the loop is told to stop, and on the same thread, so run() reads the
  // new value.
  on_ui_thread([this, code] {
    exit_code_ = code;
    gtk_main_quit();
  });
}

void GtkShell::serve_page(WebKitURISchemeRequest* request, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto page = page_response(uri, shell->options_.content_security_policy);
  // Every status other than 200 becomes one "not found" load error, which load_failed then sees.
  if (page.status != 200) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream neither copies nor frees the bytes, and WebKit may read them after this function
  // returns, so page.body must refer to data that outlives the request.
  GInputStream* stream = g_memory_input_stream_new_from_data(
      page.body.data(), static_cast<gssize>(page.body.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
  webkit_uri_scheme_response_set_status(response, page.status, std::string(page.reason).c_str());
  // With headers of its own the response takes its type from them too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : page.headers) {
    if (name == "Content-Type")
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The response takes ownership of the headers, which is why they are not released with the
  // objects below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

gboolean GtkShell::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // FALSE leaves other decisions, such as those about responses, to WebKit's default; TRUE below
    // means the decision was made here.
    return FALSE;
  }
  auto& window = *static_cast<Window*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto navigation =
      decide_navigation(uri, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                        webkit_navigation_action_is_user_gesture(action));
  if (navigation.proceed) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A clicked web link arrives as proceed = false and open_in_browser = true; the same link
  // followed by a script has both false and is only ignored below.
  if (navigation.open_in_browser) {
    if (auto opened = window.shell->browser_.open_url(uri); !opened) {
      log::warn(log::k_lib, "opening a link failed: {}", opened.error().text);
    }
  }
  // Reached whether or not the browser opened the link, so the view stays on its current page.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkShell::message_received(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
  auto& window = *static_cast<Window*>(data);
  const char* uri = webkit_web_view_get_uri(window.view);
  // The message handler belongs to the view, whatever page it shows, so the view's current URL
  // decides whether the message counts. A null URL means nothing was loaded.
  if (uri == nullptr || decide_url(uri) != UrlAction::load) {
    log::warn(log::k_lib, "message from a page outside the program dropped (window {})",
              window.config->label);
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    log::warn(log::k_lib, "page message that is not a text dropped (window {})",
              window.config->label);
    return;
  }
  gchar* text = jsc_value_to_string(value);
  // The text is freed right after this call, so the handler must copy what it wants to keep.
  if (window.shell->on_message_) window.shell->on_message_(window.config->label, text);
  g_free(text);
}

void GtkShell::load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  log::info(log::k_lib, "page of window {} loaded", static_cast<Window*>(data)->config->label);
}

gboolean GtkShell::load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                               gpointer data) {
  // Refused navigations end here too; only a failing page of the program is worth a record.
  if (decide_url(uri) == UrlAction::load &&
      !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
      !g_error_matches(error, WEBKIT_POLICY_ERROR,
                       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    log::error(log::k_lib, "page of window {} failed to load: {}",
               static_cast<Window*>(data)->config->label, error->message);
  }
  // FALSE lets WebKit continue with its own handling of the failure.
  return FALSE;
}

void GtkShell::web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                      gpointer data) {
  // The program itself asked for this end, so there is nothing to restore.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto& window = *static_cast<Window*>(data);
  log::error(log::k_lib, "the page of window {} stopped ({}); loading it again",
             window.config->label,
             reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash");
  // Reloads only the view that sent the signal. page_requested stays true, so run_script keeps
  // sending scripts to it.
  webkit_web_view_reload(view);
}

}  // namespace quorlet::app
