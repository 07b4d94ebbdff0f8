#include "app/gtk/start_environment.h"

#include <cstdlib>

namespace quorlet::app {

namespace {

bool has_render_node(const std::filesystem::path& devices) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(devices, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

StartEnvironment::StartEnvironment(const std::filesystem::path& devices) {
  set("JSC_useJIT", "false");
  if (has_render_node(devices)) return;
  // GTK's GLX probe at start-up; WebKit's look for a DMA-BUF renderer and for the device to
  // give the web process, which it would otherwise ask OpenGL for.
  set("GDK_GL", "disable");
  set("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  set("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null");
}

StartEnvironment::~StartEnvironment() {
  for (const auto& name : set_)
    ::unsetenv(name.c_str());
}

void StartEnvironment::set(const char* name, const char* value) {
  if (std::getenv(name) != nullptr) return;
  ::setenv(name, value, 0);
  set_.emplace_back(name);
}

}  // namespace quorlet::app
