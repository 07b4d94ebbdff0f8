/*
 * Checks a request's headers in order and stops at the first malformed one, which the error names.
 */
#include "net/header_check.h"

#include <string_view>

namespace quorlet::net {

namespace {

bool header_is_sendable(const HttpHeader& header) {
  if (header.name.empty()) return false;
  for (const char c : header.name) {
    // Where char is signed, bytes from 0x80 up are negative and so are refused here too.
    if (c <= ' ' || c == ':' || c == 0x7f) return false;
  }
  // The explicit length 3 keeps the zero byte in the set.
  return header.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

}  // namespace

Result<void> check_headers(const HttpRequest& request) {
  for (const auto& header : request.headers) {
    if (!header_is_sendable(header)) {
      return Error{"refused to send the header \"" + header.name + "\": it is malformed"};
    }
  }
  return success();
}

}  // namespace quorlet::net
