#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/unicode.h"
#include "net/header_check.h"
#include "net/native_http_client.h"

namespace quorlet::net {

namespace {

using Clock = std::chrono::steady_clock;

std::wstring wide(std::string_view utf8) {
  const std::u16string text = unicode::to_utf16(utf8);
  return std::wstring(text.begin(), text.end());
}

// WinHTTP writes header lines to the wire as UTF-8, so a value such as the Chinese language
// prompt arrives as the same UTF-8 bytes that curl sends.
std::wstring header_line(const HttpHeader& header) {
  return wide(header.name + ":" + (header.value.empty() ? "" : " ") + header.value);
}

std::string system_text(DWORD code) {
  // The WinHTTP codes' texts live in its own module, the others in the system's table.
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      ::GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text) {
    message = unicode::from_utf16(std::u16string_view(reinterpret_cast<char16_t*>(text), length));
  }
  ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// The failures a caller shows most often read the same on every system, whatever language
// Windows speaks and whether it has the texts at all.
std::string error_text(DWORD code) {
  std::string text;
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      text = "the operation timed out";
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      text = "could not connect to the server";
      break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      text = "could not resolve the server's name";
      break;
    case ERROR_WINHTTP_CONNECTION_ERROR:
      text = "the connection to the server was reset";
      break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      text = "the server's answer is not valid HTTP";
      break;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      text = "the secure (TLS) connection to the server failed";
      break;
    default:
      text = system_text(code);
      if (text.empty()) text = "the request failed";
  }
  return text + " (WinHTTP error " + std::to_string(code) + ")";
}

Error last_error() {
  return Error{error_text(::GetLastError())};
}

// Closes the WinHTTP handle on every path out of a function.
class Internet {
 public:
  explicit Internet(HINTERNET handle = nullptr) : handle_(handle) {}
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;
  ~Internet() {
    if (handle_) ::WinHttpCloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

// WinHTTP limits each step (connect, send, each read) on its own; the exchange as a whole is
// held to its limit by giving every step only the time that is left.
class Deadline {
 public:
  explicit Deadline(std::optional<std::chrono::milliseconds> limit) {
    if (limit) end_ = Clock::now() + *limit;
  }

  // Before each blocking step; false (with the timeout as the last error) once time is up.
  bool limit_next_step(HINTERNET request) const {
    int left = 0;  // unlimited
    if (end_) {
      const auto remaining =
          std::chrono::ceil<std::chrono::milliseconds>(*end_ - Clock::now()).count();
      if (remaining <= 0) {
        ::SetLastError(ERROR_WINHTTP_TIMEOUT);
        return false;
      }
      left = static_cast<int>(std::min<long long>(remaining, INT_MAX));
    }
    // Waiting for the answer's headers has a limit of its own.
    DWORD response_limit = left == 0 ? INFINITE : static_cast<DWORD>(left);
    return ::WinHttpSetTimeouts(request, left, left, left, left) &&
           ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_limit,
                              sizeof response_limit);
  }

 private:
  std::optional<Clock::time_point> end_;
};

struct Target {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query, without a fragment
  bool secure = false;
};

Result<Target> parse_url(const std::string& url) {
  const std::wstring text = wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(text.c_str(), static_cast<DWORD>(text.size()), 0, &parts)) {
    return last_error();
  }
  // Endpoints come from settings too: never let one reach local files or other schemes.
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return Error{"only http and https addresses are supported"};
  }
  if (parts.dwHostNameLength == 0) return Error{"the address names no host"};
  Target target;
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.port = parts.nPort;
  target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (target.path.empty()) target.path = L"/";
  std::wstring_view extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  target.path += extra.substr(0, extra.find(L'#'));
  return target;
}

std::optional<std::uint64_t> content_length(HINTERNET request) {
  wchar_t text[32];
  DWORD size = sizeof text;
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                             text, &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  const std::wstring_view digits(text, size / sizeof(wchar_t));
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  std::uint64_t length = 0;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9') return std::nullopt;
    length = length * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return length;
}

class WinHttpClient final : public HttpClient {
 public:
  explicit WinHttpClient(HINTERNET session) : session_(session) {}

  Result<HttpResponse> send(const HttpRequest& request) override {
    return perform(request, nullptr);
  }

  Result<HttpResponse> send_streaming(const HttpRequest& request,
                                      const HttpBodySink& body_sink) override {
    return perform(request, &body_sink);
  }

 private:
  Result<HttpResponse> perform(const HttpRequest& request, const HttpBodySink* sink) {
    const Deadline deadline(request.timeout);
    if (auto checked = check_headers(request); !checked) return checked.error();
    if (request.body.size() > MAXDWORD) return Error{"the request body is too large"};
    auto target = parse_url(request.url);
    if (!target) return target.error();

    const Internet connection(
        ::WinHttpConnect(session_.get(), target->host.c_str(), target->port, 0));
    if (!connection) return last_error();
    const bool post = request.method == HttpMethod::Post;
    const Internet handle(::WinHttpOpenRequest(connection.get(), post ? L"POST" : L"GET",
                                               target->path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                               WINHTTP_DEFAULT_ACCEPT_TYPES,
                                               target->secure ? WINHTTP_FLAG_SECURE : 0));
    if (!handle) return last_error();
    // As with libcurl: redirects reach the caller, and no cookie outlives its answer. A client
    // serves one call and is dropped, so a kept-alive connection would only linger, holding a
    // socket of the server's until one side times out.
    DWORD disabled =
        WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_KEEP_ALIVE;
    if (!::WinHttpSetOption(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled,
                            sizeof disabled)) {
      return last_error();
    }
    for (const auto& header : request.headers) {
      const std::wstring line = header_line(header);
      if (!::WinHttpAddRequestHeaders(handle.get(), line.c_str(), static_cast<DWORD>(line.size()),
                                      WINHTTP_ADDREQ_FLAG_ADD)) {
        return last_error();
      }
    }

    const DWORD body_size = static_cast<DWORD>(request.body.size());
    if (!deadline.limit_next_step(handle.get()) ||
        !::WinHttpSendRequest(handle.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                              post ? const_cast<char*>(request.body.data()) : nullptr,
                              post ? body_size : 0, post ? body_size : 0, 0) ||
        !deadline.limit_next_step(handle.get()) ||
        !::WinHttpReceiveResponse(handle.get(), nullptr)) {
      return last_error();
    }

    HttpResponse response;
    DWORD status = 0;
    DWORD status_size = sizeof status;
    if (!::WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                               WINHTTP_NO_HEADER_INDEX)) {
      return last_error();
    }
    response.status = static_cast<int>(status);
    const auto length = content_length(handle.get());
    if (sink && !sink->start(response.status, length)) return Error{"transfer stopped"};
    if (!sink && length) response.body.reserve(static_cast<std::size_t>(*length));

    std::string buffer(64 * 1024, '\0');
    for (;;) {
      DWORD read = 0;
      if (!deadline.limit_next_step(handle.get()) ||
          !::WinHttpReadData(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                             &read)) {
        return last_error();
      }
      if (read == 0) break;
      const std::string_view piece(buffer.data(), read);
      if (!sink) {
        response.body += piece;
      } else if (!sink->piece(piece)) {
        return Error{"transfer stopped"};
      }
    }
    return response;
  }

  Internet session_;
};

}  // namespace

NativeHttpClientFactory::NativeHttpClientFactory() = default;

Result<std::unique_ptr<HttpClient>> NativeHttpClientFactory::make_client() const {
  // The proxy the user set for Windows; systems without that choice take WinHTTP's own.
  HINTERNET session = ::WinHttpOpen(L"Quorlet", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) {
    session = ::WinHttpOpen(L"Quorlet", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (!session) return last_error();
  return std::unique_ptr<HttpClient>(std::make_unique<WinHttpClient>(session));
}

}  // namespace quorlet::net
