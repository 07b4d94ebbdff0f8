#pragma once

// Where updates may come from, and how a feed's package address is read.

#include <string>
#include <string_view>

namespace quorlet::updates {

// Updates travel only over https, except from this machine itself (loopback, for tests and
// a local feed).
bool is_allowed_update_url(std::string_view url);

// `reference` read against the address of the document that named it, as a browser would for a
// link: absolute stays, "/x" keeps the origin, "x" replaces the last path segment.
std::string resolve_url(std::string_view base, std::string_view reference);

}  // namespace quorlet::updates
