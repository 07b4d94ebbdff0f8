#pragma once

// What the listener needs of the system's sockets, which POSIX and Winsock spell apart.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"

struct sockaddr;

namespace quorlet::httpd {

struct ListenAddress {
  std::vector<std::byte> bytes;  // a sockaddr_in or sockaddr_in6
  bool ipv6 = false;

  const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(bytes.data()); }
};

// The first address host (a name or an address) has, with the port.
Result<ListenAddress> resolve_listen_address(const std::string& host, int port);

// The IP address in text form; "" for anything else.
std::string address_text(const sockaddr* address);

// Ends both directions of a connection; the thread serving it sees the end and closes it.
void shut_down(std::uintptr_t socket);

}  // namespace quorlet::httpd
