// quorlet-page-types DIRECTORY: writes settings.ts there, the TypeScript declarations of the
// settings the pages are checked against. A file whose text is unchanged is left alone, so the
// pages are not rebuilt for nothing.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "declarations.h"

namespace quorlet::page_types {
namespace {

bool write_if_changed(const std::filesystem::path& path, const std::string& text) {
  {
    std::ifstream current(path, std::ios::binary);
    if (current && std::string(std::istreambuf_iterator<char>(current), {}) == text) return true;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::cerr << "quorlet-page-types: cannot write " << path.string() << "\n";
  return static_cast<bool>(out);
}

int run(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) {
    std::cerr << "quorlet-page-types: cannot make " << directory.string() << ": " << error.message()
              << "\n";
    return 1;
  }
  return write_if_changed(directory / "settings.ts", settings_declarations()) ? 0 : 1;
}

}  // namespace
}  // namespace quorlet::page_types

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  if (argc != 2) {
    std::cerr << "usage: quorlet-page-types DIRECTORY\n";
    return 2;
  }
  return quorlet::page_types::run(argv[1]);
}
