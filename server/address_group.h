#pragma once

// The network a client address belongs to, as one party usually holds it: the /24 of an IPv4
// address, the /64 of an IPv6 one. Limits on password checks count per network, so that the
// many addresses of one machine or office are one client.

#include <string>
#include <string_view>

namespace quorlet::server {

// "203.0.113.0/24", "2001:db8:1:2::/64"; an IPv4-mapped IPv6 address counts as its IPv4
// address. Text that is no address is its own group.
std::string address_group(std::string_view address);

}  // namespace quorlet::server
