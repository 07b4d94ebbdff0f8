/*
 * Decides which addresses an update may come from and resolves a package address against its
 * feed's. Both public functions split the text with scheme_and_authority, and one that is not
 * absolute gives no parts: is_allowed_update_url then refuses it, while resolve_url treats it as
 * relative.
 */
#include "updates/update_url.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

namespace quorlet::updates {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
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
  return std::pair{lower(scheme), rest.substr(0, rest.find_first_of("/?#"))};
}

bool is_loopback_host(std::string_view authority) {
  std::string host;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = lower(authority.substr(1, close - 1));
    return host == "::1";
  }
  // A port is cut off before the host is compared, so "localhost:8080" counts as "localhost".
  host = lower(authority.substr(0, authority.find(':')));
  if (host == "localhost") return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  std::size_t at = 0;
  while (at <= host.size()) {
    const auto dot = std::min(host.find('.', at), host.size());
    const auto part = host.substr(at, dot - at);
    // The tests run in this order so that std::stoi sees one to three digits and can neither throw
    // nor overflow.
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        std::stoi(part) > 255) {
      return false;
    }
    ++parts;
    at = dot + 1;
  }
  // A short form such as "127.1" has two parts and is refused.
  return parts == 4;
}

}  // namespace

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
  // An absolute reference comes back as it is, whatever its scheme, so the caller has to test the
  // result with is_allowed_update_url.
  if (scheme_and_authority(reference)) return std::string(reference);
  const auto parts = scheme_and_authority(base);
  if (!parts) return std::string(reference);
  // Lowercasing keeps the scheme's length, so the sum also fits the original text: "https" with a
  // 9-character authority gives 5 + 3 + 9 = 17.
  const auto origin_length = parts->first.size() + 3 + parts->second.size();
  const auto origin = base.substr(0, origin_length);
  if (reference.starts_with('/')) return std::string(origin) + std::string(reference);
  auto path = base.substr(origin_length);
  // The query and fragment go first, or a slash inside them would be taken for the last one of the
  // path.
  path = path.substr(0, path.find_first_of("?#"));
  const auto last_slash = path.rfind('/');
  const auto directory =
      last_slash == std::string_view::npos ? std::string_view("/") : path.substr(0, last_slash + 1);
  return std::string(origin) + std::string(directory) + std::string(reference);
}

}  // namespace quorlet::updates
