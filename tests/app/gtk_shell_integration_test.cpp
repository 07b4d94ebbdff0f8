// The program's page windows in its real shell, on a private X server and session bus: which
// pages are there while their windows are hidden, and that a window whose page loads only when
// it is first shown still shows what the core holds, whatever was sent to it before.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/bridge/bridge_protocol.h"
#include "app/bridge/command_bridge.h"
#include "app/bridge/page_policy.h"
#include "app/gtk/gtask_runner.h"
#include "app/gtk/gtk_shell.h"
#include "platform/fake/fake_url_opener.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace quorlet::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;

// Runs the window thread's loop until the condition holds; false at the timeout.
bool pump_until(const std::function<bool()>& condition, Clock::duration timeout) {
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // zero timeout.
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    // Handles everything that is ready without blocking; the short sleep after it keeps the wait
    // from using a whole core.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Finds a window by its widget name, "quorlet-" and the label, and returns the web view inside it,
// or null when there is no such window. The caller gets no reference of its own.
WebKitWebView* view_of(const std::string& label) {
  GList* windows = gtk_window_list_toplevels();
  WebKitWebView* view = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    auto* widget = GTK_WIDGET(item->data);
    if (gtk_widget_get_name(widget) == "quorlet-" + label) {
      view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(widget)));
    }
  }
  // Frees the list alone; GTK keeps ownership of the windows in it.
  g_list_free(windows);
  return view;
}

// The address has to be tested as well, because a view that never started a load is not loading
// either.
bool page_loaded(const std::string& label) {
  WebKitWebView* view = view_of(label);
  return webkit_web_view_get_uri(view) != nullptr && !webkit_web_view_is_loading(view);
}

// Every text the page shows, its fields' contents included.
constexpr const char* k_shown_text = R"(
[document.body.innerText, ...Array.from(document.querySelectorAll("input, textarea"), (e) => e.value)]
  .join("\n"))";

// Asks the page for its text and runs the loop until the answer is in, for at most 10 s. Gives
// nullopt when the script fails, returns something other than text or does not answer in time. It
// runs the loop itself, also when called from a condition of pump_until.
std::optional<std::string> shown_text(const std::string& label) {
  struct Answer {
    bool done = false;
    std::optional<std::string> text;
  } answer;
  webkit_web_view_evaluate_javascript(
      view_of(label), k_shown_text, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& answer = *static_cast<Answer*>(data);
        // Set before the early return, so that a failed script ends the wait too instead of using
        // up the 10 s.
        answer.done = true;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value == nullptr) return;
        if (jsc_value_is_string(value)) {
          // The string is a fresh allocation: it is copied into the answer and then freed here.
          gchar* text = jsc_value_to_string(value);
          answer.text = text;
          g_free(text);
        }
        // The finish call hands over a reference to the value, which must be given back.
        g_object_unref(value);
      },
      &answer);
  pump_until([&] { return answer.done; }, 10s);
  return answer.text;
}

// The private desktop and the shell on it, made by the first test that needs them and kept
// for the rest of the run: GTK starts once per process.
struct ShellDesktop {
  ShellDesktop() {
    // Set before GTK and WebKit start, since they take their folders from the environment and GLib
    // remembers the ones it has looked up. This keeps the run out of the user's own files.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      environment.push_back(std::make_unique<testing::ScopedEnv>(name, home.path().string()));
    }
    // Both servers must be up before gtk_init_check, which connects to the display. Unlike
    // gtk_init it reports failure instead of ending the process; shell then stays null, which
    // SetUp takes as the sign to skip.
    x_server = testing::XServer::start();
    bus = testing::SessionBus::start();
    if (!x_server || !bus || !gtk_init_check(nullptr, nullptr)) return;
    shell = std::make_unique<GtkShell>(
        GtkShell::Options{.content_security_policy = content_security_policy("", ""),
                          .data_directory = (home.path() / "data").string(),
                          .cache_directory = (home.path() / "cache").string()},
        browser);
    // The bridge is given the shell, so the shell is made first. Answers travel back through
    // run_script into the window whose label sent the call, and every command is synchronous here,
    // so the worker runner gets no commands.
    bridge = std::make_unique<CommandBridge>(
        CommandHandler{
            .run = [this](std::string_view name, const nlohmann::json&) -> Result<ordered_json> {
              // The map's default comparison takes only std::string keys, hence the copy of the
              // name.
              const auto state = core_state.find(std::string(name));
              if (state == core_state.end()) return Error{"not part of this test"};
              return state->second;
            },
            .is_async = [](std::string_view) { return false; }},
        workers, *shell, browser, [this](std::string_view label, const ordered_json& message) {
          shell->run_script(label, page_script(message));
        });
    shell->set_message_handler([this](std::string_view label, std::string_view message) {
      bridge->receive(label, message);
    });
  }

  ~ShellDesktop() {
    // Reverse of the order they were made in: the bridge uses the shell. The members, the X server
    // among them, go only after this body, so the display below is closed while its server still
    // runs.
    bridge.reset();
    shell.reset();
    // GTK ends the process when its display goes away under it.
    if (x_server && bus) {
      if (GdkDisplay* display = gdk_display_get_default()) gdk_display_close(display);
    }
  }

  // Declared first and so destroyed last, after the servers, the shell and the variables that
  // point into it.
  testing::TempDir home;
  std::vector<std::unique_ptr<testing::ScopedEnv>> environment;
  std::unique_ptr<testing::XServer> x_server;
  std::unique_ptr<testing::SessionBus> bus;
  platform::FakeUrlOpener browser;
  GTaskRunner workers;
  // The answer of each command the pages may call; the others fail.
  std::map<std::string, ordered_json> core_state;
  std::unique_ptr<GtkShell> shell;
  std::unique_ptr<CommandBridge> bridge;

  // Null until the first SetUp makes the desktop; ShellDesktopEnd deletes it.
  inline static ShellDesktop* made = nullptr;
};

// gtest calls TearDown after the last test, so the shell and its display go while the program is
// still in main and not among the static destructors. Deleting is harmless when no test made a
// desktop.
class ShellDesktopEnd : public ::testing::Environment {
 public:
  void TearDown() override {
    delete ShellDesktop::made;
    ShellDesktop::made = nullptr;
  }
};
// gtest takes ownership of the environment. The variable exists only so that its initializer
// registers it before main.
[[maybe_unused]] const auto* const k_shell_desktop_end =
    ::testing::AddGlobalTestEnvironment(new ShellDesktopEnd);

class PageWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // A desktop that could not start is kept as well, so later tests skip at once instead of
    // trying again.
    if (ShellDesktop::made == nullptr) ShellDesktop::made = new ShellDesktop();
    desktop_ = ShellDesktop::made;
    if (!desktop_->shell) GTEST_SKIP() << "no Xvfb, dbus-daemon or GTK display here";
  }
  ShellDesktop* desktop_ = nullptr;
};

// Has to run before the first-show tests: they load ask and note_review in the same shared shell,
// and the addresses checked here would no longer be null.
TEST_F(PageWindows, TheOverlayIsReadyWhileHiddenAndRarelyUsedWindowsWaitForTheirFirstShow) {
  ASSERT_TRUE(pump_until([] { return page_loaded("main") && page_loaded("overlay"); }, 60s));
  for (const char* label : {"overlay", "ask", "note_review"}) {
    // Looks at the top-level window, because GTK's visible flag belongs to each widget alone and
    // the view inside a hidden window can still have it set.
    EXPECT_FALSE(gtk_widget_get_visible(gtk_widget_get_toplevel(GTK_WIDGET(view_of(label)))))
        << label;
  }
  for (const char* label : {"ask", "note_review"}) {
    EXPECT_EQ(webkit_web_view_get_uri(view_of(label)), nullptr) << label;
  }
}

// One window and the state the core holds for it. The same state is the payload of event and the
// answer to command; shown is a piece of it that must turn up in the page's text.
struct FirstShow {
  std::string label;
  std::string event;
  std::string command;  // what the page asks the core for when it loads
  ordered_json state;
  std::string shown;
};

// Adds only the parameter interface, since PageWindows already derives from Test and TestWithParam
// would bring in a second copy of it.
class WindowsShownForTheFirstTime : public PageWindows,
                                    public ::testing::WithParamInterface<FirstShow> {};

TEST_P(WindowsShownForTheFirstTime, ShowWhatTheCoreHeldBeforeTheirPageWasThere) {
  const auto& window = GetParam();
  auto& shell = *desktop_->shell;
  // Stored before the window is shown, because the page asks for it while loading and a missing
  // entry would be answered with an error.
  desktop_->core_state[window.command] = window.state;
  // The core's flows send the event first and show the window after.
  ASSERT_TRUE(shell.emit(window.label, window.event, window.state));
  // Sending an event must not start the load; only show() may.
  EXPECT_EQ(webkit_web_view_get_uri(view_of(window.label)), nullptr);
  ASSERT_TRUE(shell.show(window.label));

  // Kept outside the condition so that a failure can print the last text the page showed.
  std::string text;
  EXPECT_TRUE(pump_until(
      [&] {
        // Polls rather than reading once: a finished load does not mean that the answer to the
        // page's command has arrived and been drawn.
        if (!page_loaded(window.label)) return false;
        text = shown_text(window.label).value_or("");
        return text.find(window.shown) != std::string::npos;
      },
      60s))
      << window.label << " shows: " << text;
  // The shell is shared, so the window is left hidden for whatever runs next.
  ASSERT_TRUE(shell.hide(window.label));
}

// "Forty-two" stands in the answer and not in the instruction, so finding it shows that the answer
// itself was drawn. The label doubles as the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    , WindowsShownForTheFirstTime,
    ::testing::Values(FirstShow{"ask", "ask-result", "cmd_get_ask_result",
                                ordered_json{{"mode", "answer"},
                                             {"instruction", "what is six times seven"},
                                             {"selectedText", ""},
                                             {"answer", "Forty-two"},
                                             {"usedWeb", false},
                                             {"targetLanguage", ""},
                                             {"targetLanguageCode", ""},
                                             {"error", nullptr}},
                                "Forty-two"},
                      FirstShow{"note_review", "note-draft", "cmd_get_note_draft",
                                ordered_json{{"title", "Groceries"},
                                             {"body", "Milk, bread and apples"},
                                             {"tags", {"home"}}},
                                "Milk, bread and apples"}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace quorlet::app
