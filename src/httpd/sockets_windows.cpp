/*
 * Resolves listen addresses, writes peer addresses as text and ends connections through Winsock,
 * which the resolver starts on first use.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <memory>

#include "httpd/sockets.h"

namespace quorlet::httpd {

namespace {

// Winsock must be started before a name is resolved; the listener library starts it too, but
// only once a server starts.
void start_winsock() {
  // A static local is initialised once even when threads race here, so later calls skip
  // WSAStartup.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

}  // namespace

Result<ListenAddress> resolve_listen_address(const std::string& host, int port) {
  start_winsock();
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  // The port goes in as decimal text, such as "8080"; with this flag it is never looked up as a
  // service name.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
      rc != 0) {
    return Error{"resolve " + host + ": error " + std::to_string(rc)};
  }
  // Reached only on success, so there is a first entry to copy and a list to free.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
  ListenAddress result;
  result.bytes.resize(found->ai_addrlen);
  std::memcpy(result.bytes.data(), found->ai_addr, found->ai_addrlen);
  result.ipv6 = found->ai_family == AF_INET6;
  return result;
}

std::string address_text(const sockaddr* address) {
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

// Shutting down stops the traffic but leaves the handle open, so its owner must still close it.
void shut_down(std::uintptr_t socket) {
  ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

}  // namespace quorlet::httpd
