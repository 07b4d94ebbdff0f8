#pragma once

// Where the browser sign-in may send its code: only to a program on this machine.

#include <string>
#include <string_view>

namespace quorlet::server {

// True for http://127.0.0.1:PORT or http://localhost:PORT, optionally followed by a path and a
// query, with a port from 1 to 65535 and nothing but printable ASCII. User information,
// fragments and any other host are refused.
bool is_loopback_redirect(std::string_view url);

// The address with "code" added as the last query parameter.
std::string redirect_with_code(std::string_view url, std::string_view code);

}  // namespace quorlet::server
