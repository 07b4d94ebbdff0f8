#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorlet::app {

// What a web view is answered when it asks for an address on the program's origin: the page
// file built into the executable with its media type and the pages' security headers, or "not
// found". Both shells answer their custom-scheme requests with it.
struct PageResponse {
  int status = 404;
  std::string_view reason = "Not Found";
  std::string_view body;  // the embedded file; empty when not found
  // In the order they are sent; empty when not found.
  std::vector<std::pair<std::string, std::string>> headers;
};

PageResponse page_response(std::string_view url, std::string_view content_security_policy);

// The headers as "Name: value" lines joined by CR LF, as a raw HTTP header block.
std::string header_block(const PageResponse& response);

}  // namespace quorlet::app
