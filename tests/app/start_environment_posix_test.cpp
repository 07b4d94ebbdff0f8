/*
 * Builds a device folder for each machine, pins the watched variables to the user's choices and
 * then creates a StartEnvironment on that folder. The variables are compared twice: while the
 * object lives, with what the machine needs, and after its end, with what the user had set. Each
 * machine is one parameter of the same test.
 */
#include "app/gtk/start_environment.h"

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

const std::vector<std::string> k_variables = {
    "JSC_useJIT", "GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_WEB_RENDER_DEVICE_FILE"};

// A variable that is not set has no entry, while one set to an empty text has an empty entry, so
// comparing two maps tells these states apart.
std::map<std::string, std::string> variables() {
  std::map<std::string, std::string> set;
  for (const auto& name : k_variables) {
    if (const char* value = std::getenv(name.c_str())) set[name] = value;
  }
  return set;
}

// One case: the devices found, what the user had set beforehand, and the exact set of variables
// expected while the object lives.
struct Machine {
  std::string name;
  std::vector<std::string> devices;  // under /dev/dri; none: no such folder
  bool has_folder;
  std::map<std::string, std::string> user_set;
  std::map<std::string, std::string> while_alive;
};

class StartEnvironmentOf : public ::testing::TestWithParam<Machine> {};

TEST_P(StartEnvironmentOf, HoldsOnlyWhileTheWindowsAreMadeAndLeavesTheUsersChoices) {
  const auto& machine = GetParam();
  testing::TempDir dir;
  const auto devices = dir.path() / "dri";
  if (machine.has_folder) {
    std::filesystem::create_directories(devices);
    for (const auto& device : machine.devices)
      testing::write_text(devices / device, "");
  }
  // Pins all the watched variables, including those the user left unset, so the environment the
  // tests were started from cannot change the outcome. The pins last until the test ends, beyond
  // the second comparison.
  std::vector<std::unique_ptr<testing::ScopedEnv>> environment;
  for (const auto& name : k_variables) {
    const auto user = machine.user_set.find(name);
    environment.push_back(std::make_unique<testing::ScopedEnv>(
        name,
        user == machine.user_set.end() ? std::nullopt : std::optional<std::string>(user->second)));
  }

  {
    // The inner block ends this object's life before the second comparison, which therefore sees
    // what its destructor left.
    StartEnvironment start(devices);
    EXPECT_EQ(variables(), machine.while_alive);
  }
  EXPECT_EQ(variables(), machine.user_set);
}

// Expected when a render device such as renderD128 is present. With card0 alone, or with no
// folder, the larger set below is expected.
const std::map<std::string, std::string> k_interpreter = {{"JSC_useJIT", "false"}};
const std::map<std::string, std::string> k_interpreter_without_gl = {
    {"JSC_useJIT", "false"},
    {"GDK_GL", "disable"},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"}};

// In "user_choices" the user's two values stay as they are, even JSC_useJIT at "true", and only
// the two variables the user left unset are added.
INSTANTIATE_TEST_SUITE_P(
    , StartEnvironmentOf,
    ::testing::Values(Machine{"gpu", {"card0", "renderD128"}, true, {}, k_interpreter},
                      Machine{"display_only", {"card0"}, true, {}, k_interpreter_without_gl},
                      Machine{"no_devices", {}, false, {}, k_interpreter_without_gl},
                      Machine{"user_choices",
                              {},
                              false,
                              {{"JSC_useJIT", "true"}, {"GDK_GL", "gles"}},
                              {{"JSC_useJIT", "true"},
                               {"GDK_GL", "gles"},
                               {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                               {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorlet::app
