#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorlet::cli {

// The command-line arguments after the program's name, as UTF-8 (Windows hands main() them in
// the ANSI code page).
std::vector<std::string> arguments(int argc, char** argv);

// The path a UTF-8 argument names. A narrow string alone would be read in the ANSI code page on
// Windows.
inline std::filesystem::path path_argument(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace quorlet::cli
