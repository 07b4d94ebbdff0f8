/*
 * Reduces an address to a text key for its network, /24 for IPv4 and /64 for IPv6; text that
 * parses as neither comes back unchanged.
 */
#include "server/address_group.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quorlet::server {

namespace {

std::string ipv4_group(const unsigned char* octets) {
  return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." +
         std::to_string(octets[2]) + ".0/24";
}

}  // namespace

std::string address_group(std::string_view address) {
  const std::string text(address);
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return ipv4_group(bytes.data());
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return text;
  // An IPv4 address written in IPv6 form gets the same key as its plain form.
  constexpr unsigned char k_mapped_prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes.data(), k_mapped_prefix, sizeof k_mapped_prefix) == 0) {
    return ipv4_group(bytes.data() + 12);
  }
  // Clears the lower 64 bits: 2001:db8:1:2:3:4:5:6 gives 2001:db8:1:2::/64.
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  char shown[INET6_ADDRSTRLEN] = "";
  inet_ntop(AF_INET6, bytes.data(), shown, sizeof shown);
  return std::string(shown) + "/64";
}

}  // namespace quorlet::server
