/*
 * Copies the words after argv[0] as they are, already UTF-8 here.
 */
#include "arguments.h"

namespace quorlet::cli {

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace quorlet::cli
