#pragma once

#include "core/http_client.h"

namespace quorlet::net {

// False for a header no transport may send: an empty or malformed name, or a value that would
// end its header line early and so smuggle in headers of its own.
bool header_is_sendable(const HttpHeader& header);

}  // namespace quorlet::net
