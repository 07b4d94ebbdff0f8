#pragma once

#include "core/error.h"
#include "core/http_client.h"

namespace quorlet::net {

// Refuses a request with a header no transport may send: an empty or malformed name, or a value
// that would end its header line early and so smuggle in headers of its own.
Result<void> check_headers(const HttpRequest& request);

}  // namespace quorlet::net
