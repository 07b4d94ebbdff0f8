#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorlet::app {

// On a machine without a GPU render node (a virtual machine, a remote or headless session),
// GTK and WebKit would still bring up OpenGL in the program's own process, through Mesa's
// software renderer, only to find no device to hand to the web process; the driver and its
// compiler then stay loaded, about 20 MB, for as long as the program runs, although the pages
// are drawn without the GPU. While an object of this class lives (from before gtk_init until
// the page windows exist), GTK and WebKit are told to skip that there; it changes nothing on a
// machine with a render node, nor a setting the user made. Programs started later (the
// browser) do not inherit it.
class SkipSoftwareGl {
 public:
  explicit SkipSoftwareGl(const std::filesystem::path& devices = "/dev/dri");
  ~SkipSoftwareGl();
  SkipSoftwareGl(const SkipSoftwareGl&) = delete;
  SkipSoftwareGl& operator=(const SkipSoftwareGl&) = delete;

 private:
  std::vector<std::string> set_;  // the variables set here, unset again at the end
};

}  // namespace quorlet::app
