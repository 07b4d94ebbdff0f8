#pragma once

#include <string_view>

namespace quorlet::server {

// The log target of every record the server writes.
inline constexpr std::string_view k_log_target = "quorlet_server";

}  // namespace quorlet::server
