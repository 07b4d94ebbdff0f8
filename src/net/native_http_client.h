#pragma once

#include "core/http_client.h"

namespace quorlet::net {

// HTTP and HTTPS through the system's own transport: libcurl on Linux (one easy handle per
// client), WinHTTP on Windows (one session per client).
class NativeHttpClientFactory final : public HttpClientFactory {
 public:
  NativeHttpClientFactory();
  Result<std::unique_ptr<HttpClient>> make_client() const override;
};

}  // namespace quorlet::net
