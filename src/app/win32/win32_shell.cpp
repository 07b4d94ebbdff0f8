/*
 * Makes the native windows of the window table, puts a WebView2 page into each, and runs the
 * message loop that drives them. Start-up is a chain of callbacks: start creates the windows and
 * asks for an environment, environment_ready asks for a controller per window, and
 * controller_ready sets up the view and loads its page if one is wanted. Operations on a window
 * look it up by label and do their work through the UI queue, where the WebView2 objects must be
 * used. The first start-up failure that reaches fail is reported, and later ones are dropped.
 */
#include "app/win32/win32_shell.h"

#include <shlwapi.h>

#include "app/bridge/bridge_protocol.h"
#include "app/bridge/page_policy.h"
#include "app/pages/page_response.h"
#include "app/win32/com_object.h"
#include "app/win32/win32_text.h"
#include "core/log.h"

namespace quorlet::app {

namespace {

using Microsoft::WRL::ComPtr;

constexpr const wchar_t* k_window_class = L"QuorletPage";
constexpr const wchar_t* k_owner_class = L"QuorletPageOwner";

// A COM event handler or completion handler whose Invoke runs a function.
template <class Interface, class... Args>
class Callback final : public ComObject<Interface> {
 public:
  // Arguments reach the body as the runtime passed them, so interface pointers among them are
  // borrowed for the call. A body that keeps one must take a reference.
  explicit Callback(std::function<HRESULT(Args...)> body) : body_(std::move(body)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }

 private:
  std::function<HRESULT(Args...)> body_;
};

// The caller names the interface and the argument types of Invoke; the body's type is deduced.
// Attach takes over the new object's first reference without adding another, so the handler lives
// on only while the runtime or this pointer holds it.
template <class Interface, class... Args, class Body>
ComPtr<Interface> callback(Body body) {
  ComPtr<Interface> handler;
  handler.Attach(
      new Callback<Interface, Args...>(std::function<HRESULT(Args...)>(std::move(body))));
  return handler;
}

// A text the runtime allocated for the caller.
std::string take_text(LPWSTR text) {
  // The text is freed here, so the pointer must not be used after the call. Null gives an empty
  // string.
  if (text == nullptr) return {};
  std::string result = narrow(text);
  ::CoTaskMemFree(text);
  return result;
}

// The result takes ten characters, as in "0x80070005", and fits the buffer with its zero. The cast
// makes a negative HRESULT print as its unsigned bits.
std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

Error window_not_found(std::string_view label) {
  return Error{"window not found: " + std::string(label)};
}

// Turns a size at 96 DPI into pixels, rounded to the nearest: 400 at 144 DPI gives 600, and 13 at
// 120 DPI gives 16 (from 16.25). MulDiv keeps the product in 64 bits, so it can't overflow on the
// way.
int scaled(int logical, UINT dpi) {
  return ::MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// The frame calculations use this style too, so it must match the one the window is created with,
// or the page area comes out in the wrong size. An undecorated window has no sizing frame, and
// `resizable` is not looked at for it. WS_CLIPCHILDREN keeps the background fill from painting
// over the view's child window.
DWORD window_style(const WindowConfig& config) {
  if (!config.decorated) return WS_POPUP | WS_CLIPCHILDREN;
  DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  if (!config.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME);
  return style;
}

// WS_EX_NOACTIVATE keeps a click from activating the window; the show calls use the no-activate
// variants for the same windows.
DWORD window_ex_style(const WindowConfig& config) {
  DWORD style = 0;
  if (config.always_on_top) style |= WS_EX_TOPMOST;
  if (!config.takes_focus) style |= WS_EX_NOACTIVATE;
  return style;
}

// The page class has no background brush, because handle_message fills the background with each
// window's own colour. The owner class needs nothing beyond the default procedure.
void register_classes(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW page{};
  page.cbSize = sizeof(page);
  page.lpfnWndProc = procedure;
  page.hInstance = instance;
  page.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // The program's icon, from its resources (none in test programs).
  page.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  page.lpszClassName = k_window_class;
  ::RegisterClassExW(&page);

  WNDCLASSEXW owner{};
  owner.cbSize = sizeof(owner);
  owner.lpfnWndProc = ::DefWindowProcW;
  owner.hInstance = instance;
  owner.lpszClassName = k_owner_class;
  ::RegisterClassExW(&owner);
}

}  // namespace

Win32Shell::Win32Shell(Options options, platform::UrlOpener& browser, UiQueue& ui)
    : options_(std::move(options)), browser_(browser), ui_(ui) {}

// The order matters: a controller is closed while its parent window still exists, and a brush is
// deleted after the window that paints with it. The owner goes last, since destroying it would
// also destroy the windows it owns and leave their stored handles stale.
Win32Shell::~Win32Shell() {
  for (auto& [label, window] : windows_) {
    if (window->controller) window->controller->Close();
    if (window->handle != nullptr) ::DestroyWindow(window->handle);
    if (window->background != nullptr) ::DeleteObject(window->background);
  }
  if (owner_ != nullptr) ::DestroyWindow(owner_);
}

// Success means only that the runtime has begun to start. The environment and the controllers
// arrive later through the message loop, so run must follow, and failures from then on go to
// on_failure instead of this result.
Result<void> Win32Shell::start() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  register_classes(instance, &Win32Shell::procedure);
  // This window is never shown. It owns the windows that stay out of the taskbar, because an owned
  // window gets no taskbar button by default, and so it must exist before create_window runs.
  owner_ = ::CreateWindowExW(0, k_owner_class, L"Quorlet", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             instance, nullptr);
  for (const auto& config : window_table())
    create_window(config);
  for (const auto& [label, window] : windows_) {
    if (window->handle == nullptr) {
      return Error{"the window " + label + " could not be made (error " +
                   std::to_string(::GetLastError()) + ")"};
    }
  }

  ComPtr<ICoreWebView2EnvironmentOptions> environment_options;
  // make_environment_options returns a new reference, which Attach takes over; a plain assignment
  // would add a second one and leak the object.
  environment_options.Attach(make_environment_options());
  auto ready = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                        ICoreWebView2Environment*>(
      [this](HRESULT result, ICoreWebView2Environment* environment) {
        environment_ready(result, environment);
        return S_OK;
      });
  const HRESULT started = options_.create_environment(options_.runtime.folder.c_str(),
                                                      options_.user_data_folder.c_str(),
                                                      environment_options.Get(), ready.Get());
  if (FAILED(started)) {
    return Error{"the WebView2 Runtime did not start (" + hresult_text(started) + ")"};
  }
  return success();
}

void Win32Shell::create_window(const WindowConfig& config) {
  auto window = std::make_unique<Window>();
  window->shell = this;
  // Only the address of the table entry is kept, so the table must outlive the shell.
  window->config = &config;
  window->page_wanted = config.page_at_start;
  window->background = ::CreateSolidBrush(
      RGB(config.background.red, config.background.green, config.background.blue));

  // No window exists yet whose DPI could be asked for, so the system's value is used. A later move
  // to a monitor with another DPI is handled by WM_DPICHANGED.
  const UINT dpi = ::GetDpiForSystem();
  const DWORD style = window_style(config);
  const DWORD ex_style = window_ex_style(config);
  // The table gives the size of the page, inside the frame.
  RECT frame{0, 0, scaled(config.size.width, dpi), scaled(config.size.height, dpi)};
  ::AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, dpi);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  if (config.centred) {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Centres in the work area, which excludes the taskbar. With a work area from 60 to 1920 and a
    // width of 800, x is 60 + (1860 - 800) / 2 = 590.
    x = work.left + (work.right - work.left - width) / 2;
    y = work.top + (work.bottom - work.top - height) / 2;
  } else if (!config.decorated) {
    x = 0;
    y = 0;
  }
  // The window goes into the map before CreateWindowExW, which already sends messages that reach
  // it through the pointer passed as the last argument. That pointer stays valid because the map
  // holds a unique_ptr, so the Window itself doesn't move.
  Window& stored = *windows_.emplace(std::string(config.label), std::move(window)).first->second;
  stored.handle = ::CreateWindowExW(ex_style, k_window_class, wide(config.title).c_str(), style, x,
                                    y, width, height, config.in_taskbar ? nullptr : owner_, nullptr,
                                    ::GetModuleHandleW(nullptr), &stored);
  // Showing sends WM_SHOWWINDOW, which records that the page is wanted. No view exists yet, so
  // controller_ready does the loading later.
  if (stored.handle != nullptr && config.visible) {
    ::ShowWindow(stored.handle, config.takes_focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
  }
}

void Win32Shell::environment_ready(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    fail("the WebView2 Runtime did not start (" + hresult_text(result) + ")");
    return;
  }
  // Kept beyond this callback because the request handler needs the environment to create its
  // responses.
  environment_ = environment;
  for (auto& [label, window] : windows_) {
    Window* target = window.get();
    auto created = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                            ICoreWebView2Controller*>(
        [this, target](HRESULT outcome, ICoreWebView2Controller* controller) {
          controller_ready(*target, outcome, controller);
          return S_OK;
        });
    // Completes later, once for each window and in no order to rely on. If a request is refused at
    // once, the remaining windows are not asked for.
    const HRESULT asked = environment_->CreateCoreWebView2Controller(target->handle, created.Get());
    if (FAILED(asked)) {
      fail("the page of window " + label + " could not be made (" + hresult_text(asked) + ")");
      return;
    }
  }
}

void Win32Shell::controller_ready(Window& window, HRESULT result,
                                  ICoreWebView2Controller* controller) {
  // Controllers requested before another window failed may still arrive; they are ignored, because
  // the failure has already been reported.
  if (failed_) return;
  if (FAILED(result) || controller == nullptr) {
    fail("the page of window " + std::string(window.config->label) + " could not be made (" +
         hresult_text(result) + ")");
    return;
  }
  // From here on the messages for size, move and visibility reach the controller; before this they
  // found none and did nothing, which the end of this method makes up for.
  window.controller = controller;
  if (FAILED(controller->get_CoreWebView2(&window.view)) || !window.view) {
    fail("the page of window " + std::string(window.config->label) + " has no view");
    return;
  }
  // An optional interface: a runtime without it keeps its default background, and that is no
  // failure. With it, the view shows the window's own colour, fully opaque (alpha 255), until the
  // page paints.
  ComPtr<ICoreWebView2Controller2> with_colour;
  if (SUCCEEDED(controller->QueryInterface(IID_PPV_ARGS(&with_colour)))) {
    const auto& colour = window.config->background;
    with_colour->put_DefaultBackgroundColor({255, colour.red, colour.green, colour.blue});
  }

  // Set before the first navigation, as changes to settings generally take effect with the next
  // one. Web messages must stay on, since they carry what a page sends to the program.
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(window.view->get_Settings(&settings))) {
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_IsWebMessageEnabled(TRUE);
  }

  // The handlers below hold plain pointers to the window and the shell, so both must live until
  // the controller is closed, which the destructor sees to. The token is overwritten by each
  // registration because no handler is ever removed.
  Window* target = &window;
  EventRegistrationToken token;
  // Every request on the program's scheme is answered from the embedded pages.
  window.view->AddWebResourceRequestedFilter((wide(k_page_scheme) + L"://*").c_str(),
                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  window.view->add_WebResourceRequested(
      callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
               ICoreWebView2WebResourceRequestedEventArgs*>(
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            // A failure to read the request leaves it without a response from here. Otherwise
            // page_response picks the page and headers from the address and the content security
            // policy.
            ComPtr<ICoreWebView2WebResourceRequest> request;
            LPWSTR uri = nullptr;
            if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&uri))) return S_OK;
            const auto page = page_response(take_text(uri), options_.content_security_policy);
            ComPtr<IStream> body;
            // Only status 200 carries a body; for other statuses the stream stays null.
            // SHCreateMemStream copies the bytes, so `page` may go out of scope when the handler
            // returns.
            if (page.status == 200) {
              body.Attach(::SHCreateMemStream(reinterpret_cast<const BYTE*>(page.body.data()),
                                              static_cast<UINT>(page.body.size())));
            }
            ComPtr<ICoreWebView2WebResourceResponse> response;
            if (SUCCEEDED(environment_->CreateWebResourceResponse(
                    body.Get(), page.status, wide(page.reason).c_str(),
                    wide(header_block(page)).c_str(), &response))) {
              args->put_Response(response.Get());
            }
            return S_OK;
          })
          .Get(),
      &token);

  window.view->add_NavigationStarting(
      callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
               ICoreWebView2NavigationStartingEventArgs*>(
          [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR raw = nullptr;
            // A navigation whose address can't be read can't be judged, so it is cancelled.
            if (FAILED(args->get_Uri(&raw))) {
              args->put_Cancel(TRUE);
              return S_OK;
            }
            const std::string uri = take_text(raw);
            // Starts as FALSE, so if the query fails the navigation counts as not started by the
            // user.
            BOOL by_user = FALSE;
            args->get_IsUserInitiated(&by_user);
            // The two outcomes are independent: the view may be stopped while the same address is
            // passed to the user's browser. The second argument is false here and true in the
            // new-window handler.
            const auto navigation = decide_navigation(uri, false, by_user);
            if (!navigation.proceed) args->put_Cancel(TRUE);
            if (navigation.open_in_browser) open_in_browser(uri);
            return S_OK;
          })
          .Get(),
      &token);

  window.view->add_NewWindowRequested(
      callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
               ICoreWebView2NewWindowRequestedEventArgs*>(
          [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            // Handled without a new view: the request opens no window.
            args->put_Handled(TRUE);
            LPWSTR raw = nullptr;
            BOOL by_user = FALSE;
            // Handled is already set, so leaving early still opens no window.
            if (FAILED(args->get_Uri(&raw))) return S_OK;
            const std::string uri = take_text(raw);
            args->get_IsUserInitiated(&by_user);
            if (decide_navigation(uri, true, by_user).open_in_browser) open_in_browser(uri);
            return S_OK;
          })
          .Get(),
      &token);

  window.view->add_WebMessageReceived(
      callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
               ICoreWebView2WebMessageReceivedEventArgs*>(
          [target](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            const auto label = target->config->label;
            LPWSTR source = nullptr;
            // The sender is checked before the message is read: only a page whose address
            // decide_url would load may talk to the program. An unreadable source is dropped in
            // the same way.
            if (FAILED(args->get_Source(&source)) ||
                decide_url(take_text(source)) != UrlAction::load) {
              log::warn(log::k_lib, "message from a page outside the program dropped (window {})",
                        label);
              return S_OK;
            }
            LPWSTR text = nullptr;
            // Fails when the page posted something other than a string, such as an object. The log
            // names the window but not the content.
            if (FAILED(args->TryGetWebMessageAsString(&text))) {
              log::warn(log::k_lib, "page message that is not a text dropped (window {})", label);
              return S_OK;
            }
            const std::string message = take_text(text);
            // Messages that arrive while no handler is set are ignored, not stored.
            if (target->shell->on_message_) target->shell->on_message_(label, message);
            return S_OK;
          })
          .Get(),
      &token);

  window.view->add_ProcessFailed(
      callback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
               ICoreWebView2ProcessFailedEventArgs*>(
          [target](ICoreWebView2* view, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
            const auto label = target->config->label;
            // The views depend on the browser process and are closed when it ends, so a reload
            // would have nothing to work with and the event is only logged. A renderer that exits
            // or hangs can be replaced by loading the page again. Other kinds are ignored.
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
              log::error(log::k_lib, "the WebView2 browser process ended (window {})", label);
            } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                       kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
              log::error(log::k_lib, "the page of window {} stopped; loading it again", label);
              view->Reload();
            }
            return S_OK;
          })
          .Get(),
      &token);

  // Catches up with what happened before the controller arrived: the window may have been sized,
  // shown or hidden since. The page comes last, when every handler is in place, so its very first
  // request on the program's scheme can be answered.
  fit_view(window);
  window.controller->put_IsVisible(::IsWindowVisible(window.handle));
  if (window.page_wanted) load_page(window);
}

void Win32Shell::open_in_browser(const std::string& url) {
  if (auto opened = browser_.open_url(url); !opened) {
    log::warn(log::k_lib, "opening a link failed: {}", opened.error().text);
  }
}

// May be called at any time and any number of times. Without a view it only records the wish in
// page_wanted, which controller_ready acts on. Once page_requested is set, further calls do
// nothing, so hiding and showing a window keeps the page's state.
void Win32Shell::load_page(Window& window) {
  window.page_wanted = true;
  if (window.page_requested || !window.view) return;
  window.page_requested = true;
  window.view->Navigate(
      wide(std::string(k_page_origin) + "/" + std::string(window.config->page)).c_str());
}

// The bounds are in the parent's client coordinates, so the view fills everything inside the
// frame. Without a controller there is nothing to fit; controller_ready calls this again.
void Win32Shell::fit_view(Window& window) {
  if (!window.controller) return;
  RECT client{};
  ::GetClientRect(window.handle, &client);
  window.controller->put_Bounds(client);
}

// One cause can make several windows fail, so only the first text is logged and passed on. The
// flag also makes controller_ready ignore controllers that arrive afterwards.
void Win32Shell::fail(const std::string& text) {
  if (failed_) return;
  failed_ = true;
  log::error(log::k_lib, "{}", text);
  if (options_.on_failure) options_.on_failure(text);
}

void Win32Shell::set_message_handler(MessageHandler handler) {
  on_message_ = std::move(handler);
}

// Uses the view directly, so it must run on the UI thread; emit and emit_all get there through the
// queue. page_requested is set only after load_page has found a view, so testing it also guards
// the pointer. An unknown label is ignored.
void Win32Shell::post_to_page(std::string_view label, const nlohmann::ordered_json& message) {
  // A page that is not there yet asks the core for the current state when it loads.
  if (auto* window = find(label); window != nullptr && window->page_requested) {
    window->view->PostWebMessageAsJson(wide(message_text(message)).c_str());
  }
}

int Win32Shell::run() {
  MSG message;
  BOOL got;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error, so the test is for more than 0; testing
  // for non-zero would loop on the error. After WM_QUIT the result is the code given to exit,
  // after an error it is 1.
  while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return got == 0 ? static_cast<int>(message.wParam) : 1;
}

LRESULT CALLBACK Win32Shell::procedure(HWND handle, UINT message, WPARAM w, LPARAM l) {
  // The pointer given to CreateWindowExW arrives here and is stored with the window for later
  // messages. The handle is set now because handle_message uses it before CreateWindowExW has
  // returned.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    auto* window = static_cast<Window*>(create->lpCreateParams);
    window->handle = handle;
    ::SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<Window*>(::GetWindowLongPtrW(handle, GWLP_USERDATA));
  // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE, when no pointer is
  // stored yet.
  if (window == nullptr) return ::DefWindowProcW(handle, message, w, l);
  return window->shell->handle_message(*window, message, w, l);
}

LRESULT Win32Shell::handle_message(Window& window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CLOSE:
      // Closing a window only hides it: the windows live as long as the program.
      ::ShowWindow(window.handle, SW_HIDE);
      // Returning without the default procedure is what keeps the window, since DefWindowProcW
      // would destroy it.
      return 0;
    case WM_SHOWWINDOW:
      // A page not loaded at start is loaded when its window is first shown. The controller is
      // told of the change as well, so that a hidden page can stop rendering.
      if (w) load_page(window);
      if (window.controller) window.controller->put_IsVisible(w ? TRUE : FALSE);
      break;
    case WM_SIZE:
      fit_view(window);
      break;
    case WM_MOVE:
      // The view can't notice that its parent moved; without this call, things it places on the
      // screen, such as drop-down lists, may appear at the old position.
      if (window.controller) window.controller->NotifyParentWindowPositionChanged();
      break;
    case WM_GETMINMAXINFO:
      // The minimum applies to the page, but Windows wants the size of the whole window, so the
      // frame is added. A minimum of 400 by 300 at 144 DPI gives 600 by 450 plus the frame.
      if (window.config->min_size) {
        const UINT dpi = ::GetDpiForWindow(window.handle);
        RECT frame{0, 0, scaled(window.config->min_size->width, dpi),
                   scaled(window.config->min_size->height, dpi)};
        ::AdjustWindowRectExForDpi(&frame, window_style(*window.config), FALSE,
                                   window_ex_style(*window.config), dpi);
        auto* limits = reinterpret_cast<MINMAXINFO*>(l);
        limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
      }
      return 0;
    case WM_DPICHANGED: {
      // Windows suggests a rectangle already scaled for the new DPI. Taking it resizes the window,
      // and the WM_SIZE that follows fits the view again.
      const auto* suggested = reinterpret_cast<const RECT*>(l);
      ::SetWindowPos(window.handle, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    // Fills with the window's own colour, so no other colour flashes up before the page has
    // painted. Returning 1 tells Windows that the background is done.
    case WM_ERASEBKGND: {
      RECT client{};
      ::GetClientRect(window.handle, &client);
      ::FillRect(reinterpret_cast<HDC>(w), &client, window.background);
      return 1;
    }
    default:
      break;
  }
  return ::DefWindowProcW(window.handle, message, w, l);
}

// The pointer stays valid as long as the shell, because entries are added by create_window during
// start and none is erased.
Win32Shell::Window* Win32Shell::find(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

// The label is checked on the calling thread, so an unknown one is reported at once. The operation
// itself may run later on the UI thread; success means that it was handed over, not that it had
// its effect.
Result<void> Win32Shell::window_operation(std::string_view label,
                                          std::function<void(Window&)> operation) {
  Window* window = find(label);
  if (window == nullptr) return window_not_found(label);
  ui_.run_or_post([window, operation = std::move(operation)] { operation(*window); });
  return success();
}

Result<void> Win32Shell::show(std::string_view label) {
  return window_operation(label, [](Window& w) {
    ::ShowWindow(w.handle, w.config->takes_focus ? SW_SHOW : SW_SHOWNOACTIVATE);
  });
}

Result<void> Win32Shell::hide(std::string_view label) {
  return window_operation(label, [](Window& w) { ::ShowWindow(w.handle, SW_HIDE); });
}

Result<void> Win32Shell::focus(std::string_view label) {
  return window_operation(label, [](Window& w) {
    ::SetForegroundWindow(w.handle);
    // The foreground window alone doesn't give the page the keyboard; the focus has to be moved
    // into the view as well.
    if (w.controller) w.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  });
}

Result<void> Win32Shell::unminimize(std::string_view label) {
  return window_operation(label, [](Window& w) {
    // SW_RESTORE would also shrink a maximized window to its normal size, so it is used only on a
    // minimized one.
    if (::IsIconic(w.handle)) ::ShowWindow(w.handle, SW_RESTORE);
  });
}

Result<void> Win32Shell::set_always_on_top(std::string_view label, bool on_top) {
  return window_operation(label, [on_top](Window& w) {
    ::SetWindowPos(w.handle, on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  });
}

// Answers directly instead of going through the queue, because the caller needs the value. An
// unknown label is an error, while a window that lies on no monitor gives success with an empty
// optional.
Result<std::optional<platform::Monitor>> Win32Shell::current_monitor(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr) return window_not_found(label);
  // Both calls may be made from any thread.
  HMONITOR monitor = ::MonitorFromWindow(window->handle, MONITOR_DEFAULTTONULL);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) {
    return std::optional<platform::Monitor>();
  }
  // The whole monitor, including the taskbar. One that spans 1920 to 3840 has left 1920 and width
  // 1920; its coordinates may be negative. The last value is the window's scale, for example 144 /
  // 96 = 1.5.
  const RECT& area = info.rcMonitor;
  return std::optional<platform::Monitor>(platform::Monitor{
      area.left, area.top, area.right - area.left, area.bottom - area.top,
      static_cast<double>(::GetDpiForWindow(window->handle)) / USER_DEFAULT_SCREEN_DPI});
}

// Places the outer top-left corner, frame included, in screen coordinates. Size, stacking order
// and activation stay as they are.
Result<void> Win32Shell::move(std::string_view label, int x, int y) {
  return window_operation(label, [x, y](Window& w) {
    ::SetWindowPos(w.handle, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  });
}

Result<void> Win32Shell::emit(std::string_view label, std::string_view event,
                              const nlohmann::ordered_json& payload) {
  // The message is built before queuing, so `event` and `payload` need to last only for this call.
  // post_to_page then drops it if the window's page has not been requested.
  return window_operation(label, [message = event_message(event, payload)](Window& w) {
    w.shell->post_to_page(w.config->label, message);
  });
}

void Win32Shell::emit_all(std::string_view event, const nlohmann::ordered_json& payload) {
  // One message is built and shared by all windows; those whose page has not been requested are
  // skipped.
  ui_.run_or_post([this, message = event_message(event, payload)] {
    for (const auto& [label, window] : windows_)
      post_to_page(label, message);
  });
}

void Win32Shell::exit(int code) {
  // PostQuitMessage ends the loop of the thread that calls it, so it has to run on the UI thread.
  // The code becomes the result of run.
  ui_.run_or_post([code] { ::PostQuitMessage(code); });
}

}  // namespace quorlet::app
