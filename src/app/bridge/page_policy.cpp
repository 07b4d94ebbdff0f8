/*
 * Sorts URLs by scheme and derives from that what a view does with them, which file a page URL
 * names and which origins a page may connect to. decide_url is the centre: it picks a branch by
 * scheme, then for page and web URLs also needs page_path or web_origin to accept the rest.
 * decide_navigation narrows that answer by window and user gesture. The functions work on text
 * alone and share no state.
 */
#include "app/bridge/page_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace quorlet::app {

namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  // std::tolower is undefined for negative values other than EOF, and a plain char may be negative
  // for non-ASCII bytes, hence the unsigned char parameter.
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// The scheme of an absolute URL, lower-cased; nothing when the text has none.
std::optional<std::string> scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  // A colon at position 0 would leave an empty scheme, and scheme.front() below needs a character
  // to read.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const auto scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
  }
  return lower(scheme);
}

// The authority of "scheme://authority/...", or nothing.
std::optional<std::string_view> authority_of(std::string_view url) {
  const auto marker = url.find("://");
  if (marker == std::string_view::npos) return std::nullopt;
  auto rest = url.substr(marker + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

UrlAction decide_url(std::string_view url) {
  const auto scheme = scheme_of(url);
  if (!scheme) return UrlAction::block;
  if (*scheme == k_page_scheme) return page_path(url) ? UrlAction::load : UrlAction::block;
  if (*scheme == "http" || *scheme == "https") {
    return web_origin(url) ? UrlAction::open_in_browser : UrlAction::block;
  }
  // A mail address has no "://" part, so web_origin would refuse it; the scheme alone decides.
  if (*scheme == "mailto") return UrlAction::open_in_browser;
  return UrlAction::block;
}

Navigation decide_navigation(std::string_view url, bool new_window, bool by_user) {
  switch (decide_url(url)) {
    case UrlAction::load:
      // A page URL asked for in a new window gets neither flag, so the request is refused
      // outright.
      return {.proceed = !new_window, .open_in_browser = false};
    case UrlAction::open_in_browser:
      return {.proceed = false, .open_in_browser = by_user};
    case UrlAction::block:
      break;
  }
  return {};
}

std::optional<std::string> page_path(std::string_view url) {
  const auto scheme = scheme_of(url);
  if (!scheme || *scheme != k_page_scheme) return std::nullopt;
  const auto authority = authority_of(url);
  if (!authority || lower(*authority) != "app") return std::nullopt;
  auto rest = url.substr(url.find("://") + 3 + authority->size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  while (!rest.empty() && rest.front() == '/')
    rest.remove_prefix(1);
  if (rest.empty()) return std::string("index.html");
  return std::string(rest);
}

std::string_view media_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> k_types = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
  }};
  const auto dot = path.rfind('.');
  // A dot followed by a later slash belongs to a directory, so "a.b/file" has no extension and
  // gets the fallback type.
  if (dot != std::string_view::npos && path.find('/', dot) == std::string_view::npos) {
    const auto extension = lower(path.substr(dot));
    for (const auto& [suffix, type] : k_types) {
      if (extension == suffix) return type;
    }
  }
  return "application/octet-stream";
}

std::optional<std::string> web_origin(std::string_view url) {
  const auto scheme = scheme_of(url);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
  // With "://" directly after the scheme, authority_of is sure to return a value, which the next
  // line dereferences unchecked.
  if (url.substr(scheme->size(), 3) != "://") return std::nullopt;
  auto authority = *authority_of(url);
  // User information never belongs in an origin.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (authority.empty() || authority.front() == ':') return std::nullopt;
  // The origin is pasted into the policy header, where a space ends a source, ";" a directive and
  // "," a whole policy.
  for (char c : authority) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == ';' || c == ',' || c == '\'' ||
        c == '"') {
      return std::nullopt;
    }
  }
  return *scheme + "://" + lower(authority);
}

std::string content_security_policy(std::string_view maker_url, std::string_view backend_url) {
  std::string connect = "connect-src 'self'";
  for (const auto url : {maker_url, backend_url}) {
    if (auto origin = web_origin(url)) connect += " " + *origin;
  }
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob:; " +
         connect;
}

}  // namespace quorlet::app
