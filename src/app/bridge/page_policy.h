#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorlet::app {

// Pages are served from the executable at quorlet://app/PAGE.
inline constexpr std::string_view k_page_scheme = "quorlet";
inline constexpr std::string_view k_page_origin = "quorlet://app";

// What a web view does with a URL it is asked to load or navigate to.
enum class UrlAction {
  load,             // one of the program's own pages
  open_in_browser,  // another web origin (or mail address): the default browser, not the view
  block,            // anything else
};

UrlAction decide_url(std::string_view url);

// What a page's view does when the page navigates, or asks for a new window, to a URL: the
// program's pages stay in their own windows (no page opens another), and only a person's
// click sends a link to the browser, never a script on its own.
struct Navigation {
  bool proceed = false;          // the view loads the URL
  bool open_in_browser = false;  // the default browser opens it instead
  bool operator==(const Navigation&) const = default;
};

Navigation decide_navigation(std::string_view url, bool new_window, bool by_user);

// "quorlet://app/overlay.html?x#y" → "overlay.html"; the bare origin gives "index.html".
// Nothing for URLs outside the program's origin.
std::optional<std::string> page_path(std::string_view url);

// The media type of a served file, by its extension.
std::string_view media_type(std::string_view path);

// "scheme://host[:port]" of an http or https URL, lower-cased.
std::optional<std::string> web_origin(std::string_view url);

// The content-security policy sent with every page: everything from the program itself, inline
// styles, images also from data: and blob: URLs, and network connections also to the maker's
// web origin and the backend's origin (each left out when it is not an http(s) URL).
std::string content_security_policy(std::string_view maker_url, std::string_view backend_url);

}  // namespace quorlet::app
