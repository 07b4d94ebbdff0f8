// Main window open → first paint of the dashboard, in the desktop program's own shell and
// command bridge: each run creates the program's windows (the main one shown at once, as at
// start-up) and reads the page's first contentful paint once the dashboard is on screen. The
// page reports its paint on the same wall clock, so the two times compare directly.
// Run under a display: bench/main_window_paint.sh.

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/bridge_protocol.h"
#include "app/bridge/command_bridge.h"
#include "app/bridge/command_table.h"
#include "app/bridge/page_policy.h"
#include "app/gtk/gtask_runner.h"
#include "app/gtk/gtk_shell.h"
#include "commands/commands.h"
#include "net/native_http_client.h"
#include "platform/linux/linux_app_data_dir.h"
#include "platform/linux/linux_autostart.h"
#include "platform/linux/linux_secret_protector.h"
#include "platform/linux/linux_url_opener.h"
#include "stores/stores.h"
#include "supabase/backend.h"

namespace {

using namespace quorlet;

constexpr int k_runs = 10;
constexpr auto k_run_limit = std::chrono::seconds(60);

// The epoch time in ms of the first contentful paint once the dashboard's title is there; -1
// while it is not.
constexpr const char* k_probe = R"(
(() => {
  const title = document.querySelector("main h1");
  if (!title || title.textContent !== "Dashboard") return -1;
  const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
  return paint ? performance.timeOrigin + paint.startTime : -1;
})())";

double epoch_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

WebKitWebView* main_view() {
  GList* windows = gtk_window_list_toplevels();
  WebKitWebView* view = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    auto* widget = GTK_WIDGET(item->data);
    if (std::string(gtk_widget_get_name(widget)) == "quorlet-main") {
      view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(widget)));
    }
  }
  g_list_free(windows);
  return view;
}

struct Probe {
  std::optional<double> painted_at;
  bool asking = false;
};

void ask(WebKitWebView* view, Probe& probe) {
  probe.asking = true;
  webkit_web_view_evaluate_javascript(
      view, k_probe, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& probe = *static_cast<Probe*>(data);
        probe.asking = false;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value == nullptr) return;
        const double at = jsc_value_to_double(value);
        if (at > 0) probe.painted_at = at;
        g_object_unref(value);
      },
      &probe);
}

}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("no display: run bench/main_window_paint.sh\n", stderr);
    return 1;
  }
  platform::LinuxUrlOpener browser;
  platform::LinuxAppDataDir data_dir;
  platform::LinuxSecretProtector protector;
  platform::LinuxAutostart autostart;
  net::NativeHttpClientFactory http;
  stores::Stores stores(data_dir, protector, autostart);
  const supabase::Backend backend{supabase::built_in_backend_config(), http};
  // The dashboard is the first page of a profile that has been through the onboarding.
  auto settings = stores.settings.load_settings();
  if (!settings) return 1;
  settings->has_completed_onboarding = true;
  if (!stores.settings.save_settings(*settings)) return 1;

  commands::CommandContext context{stores, backend, browser};
  commands::Dispatcher dispatcher;
  commands::register_commands(dispatcher, context);
  app::GTaskRunner workers;
  const auto scratch = std::filesystem::temp_directory_path() / "quorlet-paint-bench";

  std::vector<double> times;
  for (int run = 1; run <= k_runs; ++run) {
    std::filesystem::remove_all(scratch);
    const double opened_at = epoch_ms();
    app::GtkShell shell({.content_security_policy = app::content_security_policy("", ""),
                         .data_directory = (scratch / "data").string(),
                         .cache_directory = (scratch / "cache").string()},
                        browser);
    app::CommandBridge bridge(
        app::command_table(dispatcher), workers, shell, browser,
        [&shell](std::string_view label, const nlohmann::ordered_json& message) {
          shell.run_script(label, app::page_script(message));
        });
    shell.set_message_handler([&bridge](std::string_view label, std::string_view message) {
      bridge.receive(label, message);
    });

    WebKitWebView* view = main_view();
    Probe probe;
    const auto deadline = std::chrono::steady_clock::now() + k_run_limit;
    while (!probe.painted_at && std::chrono::steady_clock::now() < deadline) {
      if (!probe.asking) ask(view, probe);
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    if (!probe.painted_at) {
      std::fprintf(stderr, "run %d: the dashboard was not painted within a minute\n", run);
      return 1;
    }
    times.push_back(*probe.painted_at - opened_at);
    std::printf("run %d: first paint of the dashboard %.0f ms after the window opened\n", run,
                times.back());
    // Answers still on their way to this run's windows arrive before the windows go.
    const auto drained = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (probe.asking || std::chrono::steady_clock::now() < drained) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
  }
  std::filesystem::remove_all(scratch);
  std::sort(times.begin(), times.end());
  std::printf(
      "main window open → dashboard first paint, median of %d: %.0f ms (min %.0f, max %.0f)\n",
      k_runs, (times[k_runs / 2 - 1] + times[k_runs / 2]) / 2, times.front(), times.back());
  return 0;
}
