#include "platform/linux/linux_url_opener.h"

#include <glib.h>

#include <string>

namespace quorlet::platform {

Result<void> LinuxUrlOpener::open(std::string_view url) {
  std::string target(url);
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), target.data(), nullptr};
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib detaches the child, so no zombie is left behind.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &error)) {
    Error failure{std::string("open browser: ") + error->message};
    g_error_free(error);
    return failure;
  }
  return success();
}

}  // namespace quorlet::platform
