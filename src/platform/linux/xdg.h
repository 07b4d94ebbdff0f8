#pragma once

#include <filesystem>
#include <optional>

namespace quorlet::platform {

// The XDG base directory named by the environment variable when it holds an absolute path,
// else $HOME joined with the relative default; none when HOME is not an absolute path either.
std::optional<std::filesystem::path> xdg_base_directory(const char* variable,
                                                        const char* home_relative_default);

// Quorlet's own configuration directory: $XDG_CONFIG_HOME/Quorlet, else
// $HOME/.config/Quorlet; none without a usable home.
std::optional<std::filesystem::path> quorlet_config_directory();

}  // namespace quorlet::platform
