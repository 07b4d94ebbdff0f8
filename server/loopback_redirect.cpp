/*
 * Decides whether a sign-in code may be sent to a URL, and adds the code to one that passed.
 */
#include "server/loopback_redirect.h"

#include <algorithm>

namespace quorlet::server {

bool is_loopback_redirect(std::string_view url) {
  if (std::any_of(url.begin(), url.end(), [](char c) { return c <= ' ' || c > '~'; })) {
    return false;
  }
  std::string_view rest;
  // The colon in each origin makes a port mandatory. If neither matches, rest stays empty and the
  // port test refuses the URL.
  for (std::string_view origin : {"http://127.0.0.1:", "http://localhost:"}) {
    if (url.starts_with(origin)) rest = url.substr(origin.size());
  }
  const auto port_end = rest.find_first_not_of("0123456789");
  const auto port = rest.substr(0, port_end);
  // The length limit comes before stoul, so the number cannot overflow. 8080 passes; 08080 and
  // 70000 do not.
  if (port.empty() || port.size() > 5 || port.front() == '0' ||
      std::stoul(std::string(port)) > 65535) {
    return false;
  }
  const auto after_port =
      port_end == std::string_view::npos ? std::string_view{} : rest.substr(port_end);
  if (!after_port.empty() && after_port.front() != '/' && after_port.front() != '?') return false;
  return after_port.find('#') == std::string_view::npos;
}

// "/cb" gets "?code=", "/cb?x=1" gets "&code=". The code is added without escaping.
std::string redirect_with_code(std::string_view url, std::string_view code) {
  const bool has_query = url.find('?') != std::string_view::npos;
  const bool ends_open = !url.empty() && (url.back() == '?' || url.back() == '&');
  std::string target(url);
  if (!ends_open) target += has_query ? "&" : "?";
  return target + "code=" + std::string(code);
}

}  // namespace quorlet::server
