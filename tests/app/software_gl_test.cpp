#include "app/software_gl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quorlet::app {
namespace {

const std::vector<std::string> k_variables = {"GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER",
                                              "WEBKIT_WEB_RENDER_DEVICE_FILE"};

std::map<std::string, std::string> variables() {
  std::map<std::string, std::string> set;
  for (const auto& name : k_variables) {
    if (const char* value = std::getenv(name.c_str())) set[name] = value;
  }
  return set;
}

struct Machine {
  std::string name;
  std::vector<std::string> devices;  // under /dev/dri; none: no such folder
  bool has_folder;
  std::map<std::string, std::string> user_set;
  std::map<std::string, std::string> while_alive;
};

class SoftwareGl : public ::testing::TestWithParam<Machine> {};

TEST_P(SoftwareGl, IsSkippedOnlyWithoutARenderNodeAndOnlyWhileTheWindowsAreMade) {
  const auto& machine = GetParam();
  testing::TempDir dir;
  const auto devices = dir.path() / "dri";
  if (machine.has_folder) {
    std::filesystem::create_directories(devices);
    for (const auto& device : machine.devices)
      testing::write_text(devices / device, "");
  }
  std::vector<std::unique_ptr<testing::ScopedEnv>> environment;
  for (const auto& name : k_variables) {
    const auto user = machine.user_set.find(name);
    environment.push_back(std::make_unique<testing::ScopedEnv>(
        name,
        user == machine.user_set.end() ? std::nullopt : std::optional<std::string>(user->second)));
  }

  {
    SkipSoftwareGl skip(devices);
    EXPECT_EQ(variables(), machine.while_alive);
  }
  EXPECT_EQ(variables(), machine.user_set);
}

const std::map<std::string, std::string> k_skipped = {
    {"GDK_GL", "disable"},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"}};

INSTANTIATE_TEST_SUITE_P(, SoftwareGl,
                         ::testing::Values(Machine{"gpu", {"card0", "renderD128"}, true, {}, {}},
                                           Machine{"display_only", {"card0"}, true, {}, k_skipped},
                                           Machine{"no_devices", {}, false, {}, k_skipped},
                                           Machine{
                                               "user_choice",
                                               {},
                                               false,
                                               {{"GDK_GL", "gles"}},
                                               {{"GDK_GL", "gles"},
                                                {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                                                {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"}}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlet::app
