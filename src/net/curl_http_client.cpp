/*
 * Runs one blocking libcurl transfer per call on an easy handle that the client keeps for its
 * lifetime. Both public send methods lead to perform, which resets the handle, checks and builds
 * the headers, sets the options and then waits in curl_easy_perform. During that wait curl hands
 * over the body, either into the response string or through SinkTransfer to the caller's sink. The
 * sink's start runs before its first piece, or after the transfer when no body came. The factory's
 * constructor does the global set-up that must precede make_client.
 */
#include "net/native_http_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "net/header_check.h"

namespace quorlet::net {

namespace {

std::size_t append_to_string(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Hands the body to the request's sink; the first piece also reports status and length.
struct SinkTransfer {
  CURL* handle;
  const HttpBodySink& sink;
  bool started = false;

  bool start() {
    // Set before the sink is called, so its start runs at most once per transfer, whatever it
    // answers.
    started = true;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Curl reports -1 for an unknown length, for instance with a chunked answer; that becomes
    // nullopt, while 0 remains a known length.
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return sink.start(static_cast<int>(status),
                      length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                  : std::nullopt);
  }
};

std::size_t write_to_sink(char* data, std::size_t size, std::size_t count, void* target) {
  auto& transfer = *static_cast<SinkTransfer*>(target);
  // Any count other than the one given makes curl stop with a write error.
  if (!transfer.started && !transfer.start()) return 0;
  return transfer.sink.piece(std::string_view(data, size * count)) ? size * count : 0;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    // On failure curl returns null and leaves the old list untouched, so list still owns it and
    // the destructor frees it.
    if (!grown) return false;
    list = grown;
    return true;
  }
};

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(CURL* handle) : handle_(handle) {}
  ~CurlHttpClient() override { curl_easy_cleanup(handle_); }
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  Result<HttpResponse> send(const HttpRequest& request) override {
    return perform(request, nullptr);
  }

  Result<HttpResponse> send_streaming(const HttpRequest& request,
                                      const HttpBodySink& body_sink) override {
    return perform(request, &body_sink);
  }

 private:
  Result<HttpResponse> perform(const HttpRequest& request, const HttpBodySink* body_sink) {
    // Clears the options of the previous call, among them pointers to that call's local variables;
    // open connections stay available for reuse.
    curl_easy_reset(handle_);
    if (auto checked = check_headers(request); !checked) return checked.error();
    HeaderList headers;
    for (const auto& header : request.headers) {
      // "Name;" is curl's way of sending a header whose value is empty.
      if (!headers.append(header.value.empty() ? header.name + ";"
                                               : header.name + ": " + header.value)) {
        return Error{"out of memory"};
      }
    }
    // Bodies are sent at once; an interim "100 Continue" round trip only adds latency.
    if (request.method == HttpMethod::Post && !headers.append("Expect:")) {
      return Error{"out of memory"};
    }

    HttpResponse response;
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle_, CURLOPT_URL, request.url.c_str());
    // Endpoints come from settings too: never let one reach local files or other schemes.
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
    // Curl keeps only the pointer, so headers must live until the transfer has ended.
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_text);
    std::optional<SinkTransfer> sink;
    if (body_sink) {
      sink.emplace(SinkTransfer{handle_, *body_sink});
      curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, write_to_sink);
      curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &*sink);
    } else {
      curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, append_to_string);
      curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &response.body);
    }
    if (request.timeout) {
      curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
    }
    if (request.method == HttpMethod::Post) {
      curl_easy_setopt(handle_, CURLOPT_POST, 1L);
      // The explicit size lets the body contain zero bytes. Curl does not copy the data, so
      // request.body must stay unchanged until curl_easy_perform returns.
      curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, request.body.data());
    } else {
      curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(handle_);
    // A sink that refuses a piece ends up here as a write error. A status such as 404 does not: it
    // counts as a completed exchange and is returned in the response.
    if (code != CURLE_OK) {
      return Error{error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code)};
    }
    // An empty body never reached the sink: it still learns how the exchange ended.
    if (sink && !sink->started && !sink->start()) return Error{"transfer stopped"};
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    return response;
  }

  // Owned by the client, which is why copying is disabled; curl allows only one thread at a time
  // to use it.
  CURL* handle_;
};

}  // namespace

NativeHttpClientFactory::NativeHttpClientFactory() {
  // Global set-up must happen once, before any handle exists on any thread.
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      std::fputs("fatal: the HTTP library cannot be initialised\n", stderr);
      std::abort();
    }
  });
}

Result<std::unique_ptr<HttpClient>> NativeHttpClientFactory::make_client() const {
  CURL* handle = curl_easy_init();
  if (!handle) return Error{"curl_easy_init failed"};
  return std::unique_ptr<HttpClient>(std::make_unique<CurlHttpClient>(handle));
}

}  // namespace quorlet::net
