/*
 * Runs LinuxAppDataDir against a table of environments and compares the path, or the error text,
 * with the expected one. Each case sets both variables for the length of one test and only then
 * asks for the path.
 */
#include "platform/linux/linux_app_data_dir.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quorlet::platform {
namespace {

using testing::ScopedEnv;

struct DirCase {
  const char* name;
  // None leaves the variable unset, which is a different case from setting it to an empty string.
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::optional<std::string> expected;  // none: no data directory
};

class LinuxDataDir : public ::testing::TestWithParam<DirCase> {};

TEST_P(LinuxDataDir, FollowsTheXdgRules) {
  const auto& c = GetParam();
  // Both have to stay in scope until path() has read the environment.
  ScopedEnv data("XDG_DATA_HOME", c.xdg_data_home);
  ScopedEnv home("HOME", c.home);
  auto path = LinuxAppDataDir().path();
  if (c.expected) {
    ASSERT_TRUE(path.ok()) << path.error().text;
    EXPECT_EQ(path->string(), *c.expected);
  } else {
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error().text,
              "no data directory: neither XDG_DATA_HOME nor HOME is an absolute path");
  }
}

// XDG_DATA_HOME gets only "Quorlet" appended, while HOME gets ".local/share/Quorlet". A relative
// "data" is passed over, so "/home/u" decides and gives "/home/u/.local/share/Quorlet".
INSTANTIATE_TEST_SUITE_P(
    Environment, LinuxDataDir,
    ::testing::Values(
        DirCase{"XdgDataHome", "/data", "/home/u", "/data/Quorlet"},
        DirCase{"HomeFallback", std::nullopt, "/home/u", "/home/u/.local/share/Quorlet"},
        DirCase{"EmptyXdgIgnored", "", "/home/u", "/home/u/.local/share/Quorlet"},
        DirCase{"RelativeXdgIgnored", "data", "/home/u", "/home/u/.local/share/Quorlet"},
        DirCase{"Neither", std::nullopt, std::nullopt, std::nullopt},
        DirCase{"EmptyHome", std::nullopt, "", std::nullopt},
        DirCase{"RelativeHome", "relative", "home", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlet::platform
