#pragma once

#include <filesystem>
#include <optional>

namespace quorlet::platform {

// The XDG base directory named by the environment variable when it holds an absolute path,
// else $HOME joined with the relative default; none when HOME is not an absolute path either.
std::optional<std::filesystem::path> xdg_base_directory(const char* variable,
                                                        const char* home_relative_default);

}  // namespace quorlet::platform
