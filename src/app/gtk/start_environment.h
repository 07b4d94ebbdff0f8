#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorlet::app {

// Settings that GTK, WebKit and its JavaScript engine read only from the environment. An
// object of this class sets them from before GTK starts until the page windows exist (WebKit
// starts its processes then), so that programs started later, such as the browser, do not
// inherit them; a setting the user made stays as it is.
//  - JSC_useJIT=false: the pages are the program's own few small scripts, which the
//    interpreter runs fast enough; the web process then holds no compilers and no compiled
//    code (about 8 MB), and no memory that is both writable and executable.
//  - Without a GPU render node (a virtual machine, a remote or headless session), GTK and
//    WebKit would still bring up OpenGL in the program's own process, through Mesa's software
//    renderer, only to find no device to hand to the web process; the driver and its compiler
//    would stay loaded, about 20 MB. GDK_GL=disable, WEBKIT_DISABLE_DMABUF_RENDERER=1 and
//    WEBKIT_WEB_RENDER_DEVICE_FILE=/dev/null skip that: the pages are drawn without the GPU.
class StartEnvironment {
 public:
  explicit StartEnvironment(const std::filesystem::path& devices = "/dev/dri");
  ~StartEnvironment();
  StartEnvironment(const StartEnvironment&) = delete;
  StartEnvironment& operator=(const StartEnvironment&) = delete;

 private:
  void set(const char* name, const char* value);

  std::vector<std::string> set_;  // the variables set here, removed again at the end
};

}  // namespace quorlet::app
