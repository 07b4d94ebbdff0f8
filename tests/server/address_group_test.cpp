/*
 * Checks that addresses of one network reduce to one text: an IPv4 address to its /24, an IPv6
 * address to its /64, and text that is no address to itself.
 */
#include "server/address_group.h"

#include <gtest/gtest.h>

namespace quorlet::server {
namespace {

TEST(AddressGroup, OneNetworkIsOneGroup) {
  const std::pair<const char*, const char*> cases[] = {
      {"203.0.113.7", "203.0.113.0/24"},
      {"203.0.113.250", "203.0.113.0/24"},
      {"203.0.114.7", "203.0.114.0/24"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      // What an IPv6 socket reports for an IPv4 client.
      {"::ffff:203.0.113.7", "203.0.113.0/24"},
      {"not an address", "not an address"},
      {"", ""},
  };
  for (const auto& [address, group] : cases) {
    // The address is streamed so that a failure says which pair broke.
    EXPECT_EQ(address_group(address), group) << address;
  }
}

}  // namespace
}  // namespace quorlet::server
