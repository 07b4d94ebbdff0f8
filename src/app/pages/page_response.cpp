/*
 * Turns a requested address into a page answer and flattens that answer's headers into one string.
 */
#include "app/pages/page_response.h"

#include "app/bridge/page_policy.h"
#include "app/pages/pages.h"

namespace quorlet::app {

PageResponse page_response(std::string_view url, std::string_view content_security_policy) {
  const auto path = page_path(url);
  const EmbeddedFile* file = path ? find_page(*path) : nullptr;
  // The default PageResponse is the 404 answer, so an address without a page path and an unknown
  // page get the same result.
  if (file == nullptr) return {};
  return PageResponse{
      .status = 200,
      .reason = "OK",
      .body = file->content,
      .headers = {{"Content-Type", std::string(media_type(*path))},
                  {"Content-Security-Policy", std::string(content_security_policy)},
                  {"X-Content-Type-Options", "nosniff"}},
  };
}

std::string header_block(const PageResponse& response) {
  std::string block;
  for (const auto& [name, value] : response.headers) {
    // Written before each later header, so the block does not end in CR LF.
    if (!block.empty()) block += "\r\n";
    block += name + ": " + value;
  }
  return block;
}

}  // namespace quorlet::app
