#include "app/software_gl.h"

#include <cstdlib>
#include <utility>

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

SkipSoftwareGl::SkipSoftwareGl(const std::filesystem::path& devices) {
  if (has_render_node(devices)) return;
  // GTK's GLX probe at start-up; WebKit's look for a DMA-BUF renderer and for the device to
  // give the web process, which it would otherwise ask OpenGL for.
  for (const auto& [name, value] :
       {std::pair{"GDK_GL", "disable"}, std::pair{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
        std::pair{"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"}}) {
    if (std::getenv(name) != nullptr) continue;
    ::setenv(name, value, 0);
    set_.emplace_back(name);
  }
}

SkipSoftwareGl::~SkipSoftwareGl() {
  for (const auto& name : set_)
    ::unsetenv(name.c_str());
}

}  // namespace quorlet::app
