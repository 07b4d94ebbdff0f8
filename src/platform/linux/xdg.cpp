#include "platform/linux/xdg.h"

#include <cstdlib>

namespace quorlet::platform {

namespace {
std::optional<std::filesystem::path> absolute_from_environment(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}
}  // namespace

std::optional<std::filesystem::path> xdg_base_directory(const char* variable,
                                                        const char* home_relative_default) {
  if (auto path = absolute_from_environment(variable)) return path;
  if (auto home = absolute_from_environment("HOME")) return *home / home_relative_default;
  return std::nullopt;
}

std::optional<std::filesystem::path> quorlet_config_directory() {
  auto config = xdg_base_directory("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  return *config / "Quorlet";
}

}  // namespace quorlet::platform
