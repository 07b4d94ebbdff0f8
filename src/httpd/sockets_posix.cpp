/*
 * Turns a host and port into a socket address to listen on, turns a peer's address into text, and
 * ends a connection by its socket number.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "httpd/sockets.h"

namespace quorlet::httpd {

Result<ListenAddress> resolve_listen_address(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  // The hints name no family, so both IPv4 and IPv6 addresses may come back; the first entry
  // decides ipv6.
  if (const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
      rc != 0) {
    return Error{"resolve " + host + ": " + gai_strerror(rc)};
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
  ListenAddress result;
  // The list is freed on return, so the address is copied out: 16 bytes for IPv4, 28 for IPv6.
  result.bytes.resize(found->ai_addrlen);
  std::memcpy(result.bytes.data(), found->ai_addr, found->ai_addrlen);
  result.ipv6 = found->ai_family == AF_INET6;
  return result;
}

std::string address_text(const sockaddr* address) {
  // Stays empty when neither family below matches.
  char text[INET6_ADDRSTRLEN] = "";
  if (address == nullptr) return "";
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

void shut_down(std::uintptr_t socket) {
  ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

}  // namespace quorlet::httpd
