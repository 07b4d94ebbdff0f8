#include "net/header_check.h"

#include <string_view>

namespace quorlet::net {

bool header_is_sendable(const HttpHeader& header) {
  if (header.name.empty()) return false;
  for (const char c : header.name) {
    if (c <= ' ' || c == ':' || c == 0x7f) return false;
  }
  return header.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

}  // namespace quorlet::net
