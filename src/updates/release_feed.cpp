/*
 * Reads a release feed from JSON text into a ReleaseFeed, writes one back to JSON, and decides
 * which addresses an update may use. parse_release_feed stops at the first fault, so its caller
 * gets either a complete feed or an error. The address functions share scheme_and_authority:
 * is_allowed_update_url tests the two parts it returns, and resolve_url measures the origin with
 * them. Nothing here keeps state between calls.
 */
#include "updates/release_feed.h"

#include <algorithm>
#include <cctype>

namespace quorlet::updates {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The text member `name`, "" when absent; an error when present but not a text.
Result<std::string> optional_text(const json& object, const char* name) {
  const auto member = object.find(name);
  // A null counts as absent, so {"notes": null} reads as an empty text.
  if (member == object.end() || member->is_null()) return std::string();
  if (!member->is_string()) return Error{std::string(name) + " is not a text"};
  return member->get<std::string>();
}

// An absent, non-text or empty member gives the same error, so a returned text is never empty.
Result<std::string> required_text(const json& object, const char* name) {
  const auto member = object.find(name);
  if (member == object.end() || !member->is_string() ||
      member->get_ref<const std::string&>().empty()) {
    return Error{std::string(name) + " is missing"};
  }
  return member->get<std::string>();
}

// "scheme://authority" of an absolute URL, or none.
std::optional<std::pair<std::string, std::string_view>> scheme_and_authority(std::string_view url) {
  const auto marker = url.find("://");
  if (marker == std::string_view::npos || marker == 0) return std::nullopt;
  const auto scheme = url.substr(0, marker);
  if (!std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
      })) {
    return std::nullopt;
  }
  const auto rest = url.substr(marker + 3);
  // The authority stays a view into `url`, so it is valid only as long as the caller's text. It
  // ends before the first of / ? # or at the end of the text.
  return std::pair{lower(scheme), rest.substr(0, rest.find_first_of("/?#"))};
}

bool is_loopback_host(std::string_view authority) {
  std::string host;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = lower(authority.substr(1, close - 1));
    // Only the short form ::1 is matched; the same address written out in full is refused.
    return host == "::1";
  }
  host = lower(authority.substr(0, authority.find(':')));
  if (host == "localhost") return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  std::size_t at = 0;
  while (at <= host.size()) {
    const auto dot = std::min(host.find('.', at), host.size());
    const auto part = host.substr(at, dot - at);
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        std::stoi(part) > 255) {
      return false;
    }
    ++parts;
    at = dot + 1;
  }
  return parts == 4;
}

}  // namespace

std::string_view this_platform() {
#if defined(__linux__) && defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
  return "linux-aarch64";
#elif defined(_WIN32) && defined(_M_ARM64)
  return "windows-aarch64";
#elif defined(_WIN32)
  return "windows-x86_64";
#else
  return "unknown";
#endif
}

Result<ReleaseFeed> parse_release_feed(std::string_view text) {
  // With exceptions turned off, malformed text yields a discarded value, which the next test
  // catches.
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    return Error{"the release feed is not a JSON object"};
  }
  ReleaseFeed feed;
  auto version = required_text(document, "version");
  if (!version) return version.error();
  // The version is only tested here and kept as text, so whoever compares it has to parse it
  // again.
  if (!parse_version(*version)) return Error{"the release feed names no valid version"};
  feed.version = std::move(*version);
  auto notes = optional_text(document, "notes");
  auto date = optional_text(document, "date");
  if (!notes) return notes.error();
  if (!date) return date.error();
  feed.notes = std::move(*notes);
  feed.date = std::move(*date);

  const auto platforms = document.find("platforms");
  if (platforms == document.end() || !platforms->is_object()) {
    return Error{"the release feed has no platforms"};
  }
  // One bad entry rejects the whole feed, even when it is for another platform.
  for (const auto& [key, entry] : platforms->items()) {
    if (!entry.is_object()) return Error{"the release feed's entry " + key + " is not an object"};
    auto url = required_text(entry, "url");
    auto signature = required_text(entry, "signature");
    if (!url) return Error{"the release feed's entry " + key + ": " + url.error().text};
    if (!signature) return Error{"the release feed's entry " + key + ": " + signature.error().text};
    feed.platforms.emplace(key, PackageEntry{std::move(*url), std::move(*signature)});
  }
  return feed;
}

ordered_json release_feed_to_json(const ReleaseFeed& feed) {
  ordered_json platforms = ordered_json::object();
  for (const auto& [key, entry] : feed.platforms) {
    platforms[key] = ordered_json{{"url", entry.url}, {"signature", entry.signature}};
  }
  return ordered_json{{"version", feed.version},
                      {"notes", feed.notes},
                      {"date", feed.date},
                      {"platforms", std::move(platforms)}};
}

bool is_allowed_update_url(std::string_view url) {
  const auto parts = scheme_and_authority(url);
  if (!parts) return false;
  const auto& [scheme, authority] = *parts;
  // User information in an address only serves to disguise its host.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
  if (scheme == "https") return true;
  return scheme == "http" && is_loopback_host(authority);
}

std::string resolve_url(std::string_view base, std::string_view reference) {
  if (scheme_and_authority(reference)) return std::string(reference);
  const auto parts = scheme_and_authority(base);
  if (!parts) return std::string(reference);
  const auto origin_length = parts->first.size() + 3 + parts->second.size();
  const auto origin = base.substr(0, origin_length);
  if (reference.starts_with('/')) return std::string(origin) + std::string(reference);
  auto path = base.substr(origin_length);
  path = path.substr(0, path.find_first_of("?#"));
  const auto last_slash = path.rfind('/');
  // For the path "/a/feed.json" and the reference "b.deb" the directory is "/a/" and the result's
  // path "/a/b.deb"; a base with no path gets "/".
  const auto directory =
      last_slash == std::string_view::npos ? std::string_view("/") : path.substr(0, last_slash + 1);
  return std::string(origin) + std::string(directory) + std::string(reference);
}

}  // namespace quorlet::updates
