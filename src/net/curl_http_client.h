#pragma once

#include "core/http_client.h"

namespace quorlet::net {

// HTTP and HTTPS through libcurl, one easy handle per client.
class CurlHttpClientFactory final : public HttpClientFactory {
 public:
  CurlHttpClientFactory();
  Result<std::unique_ptr<HttpClient>> make_client() const override;
};

}  // namespace quorlet::net
