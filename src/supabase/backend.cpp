/*
 * Builds the URLs and anonymous headers of backend calls and words their errors.
 */
#include "supabase/backend.h"

namespace quorlet::supabase {

std::string Backend::url(std::string_view path) const {
  std::string_view base = config.base_url;
  // "host//" with "/a" gives "host/a"; `path` must bring its own leading slash.
  while (!base.empty() && base.back() == '/')
    base.remove_suffix(1);
  return std::string(base) + std::string(path);
}

std::vector<HttpHeader> Backend::anonymous_json_headers() const {
  return {{"apikey", config.anon_key},
          {"Authorization", "Bearer " + config.anon_key},
          {"Content-Type", "application/json"}};
}

std::string BackendError::text() const {
  // Fixed texts ignore `message_`, which is empty for those kinds. With no default label,
  // compilers can warn about an unhandled new kind.
  switch (kind_) {
    case Kind::Unauthorized:
      return "session expired — please sign in again";
    case Kind::SessionExpired:
      return "Session expired — sign in again.";
    case Kind::Server:
      return "server error: " + message_;
    case Kind::Network:
    case Kind::Other:
      return message_;
  }
  return message_;
}

}  // namespace quorlet::supabase
