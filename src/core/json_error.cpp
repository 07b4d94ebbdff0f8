/*
 * Cuts a nlohmann exception message at both ends by narrowing a view and copies what is left; a
 * message without these marks passes whole.
 */
#include "core/json_error.h"

#include <string_view>

namespace quorlet {

std::string json_error_text(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    if (const auto end = text.find("] "); end != std::string_view::npos)
      text.remove_prefix(end + 2);
  }
  if (const auto fragment = text.find("; last read: "); fragment != std::string_view::npos) {
    text = text.substr(0, fragment);
  }
  return std::string(text);
}

}  // namespace quorlet
