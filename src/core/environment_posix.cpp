/*
 * Answers from the C library's environment; a variable set to nothing gives an empty string, not
 * none.
 */
#include <cstdlib>

#include "core/environment.h"

namespace quorlet::environment {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> system_locale_name() {
  return std::nullopt;
}

}  // namespace quorlet::environment
