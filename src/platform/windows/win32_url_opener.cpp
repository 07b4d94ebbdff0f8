#include "platform/windows/win32_url_opener.h"

#include <windows.h>
// windows.h first: the shell's headers build on its types.
#include <objbase.h>
#include <shellapi.h>

#include <cctype>
#include <string>
#include <system_error>

namespace quorlet::platform {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Letters, digits and the characters a URI may hold as they are; '%' only before two hex
// digits.
bool only_uri_characters(std::string_view text) {
  constexpr std::string_view k_marks = "-._~:/?#[]@!$&'()*+,;=";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        return false;
      }
      i += 2;
    } else if (c >= 0x80 ||
               (!std::isalnum(c) && k_marks.find(static_cast<char>(c)) == std::string_view::npos)) {
      return false;
    }
  }
  return true;
}

bool is_web_address(std::string_view url) {
  std::string_view rest;
  if (starts_with_ignoring_case(url, "http://")) {
    rest = url.substr(7);
  } else if (starts_with_ignoring_case(url, "https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  const auto host_end = rest.find_first_of("/?#");
  return host_end != 0 && !rest.empty() && only_uri_characters(url);
}

// The shell may hand the address to an extension that needs COM on this thread.
class ComForThisCall {
 public:
  ComForThisCall()
      : initialized_(SUCCEEDED(
            ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComForThisCall() {
    if (initialized_) ::CoUninitialize();
  }
  ComForThisCall(const ComForThisCall&) = delete;
  ComForThisCall& operator=(const ComForThisCall&) = delete;

 private:
  bool initialized_;
};

}  // namespace

Result<void> Win32UrlOpener::open_url(std::string_view url) {
  if (!is_web_address(url)) return Error{"only http and https addresses open in the browser"};
  const std::wstring address(url.begin(), url.end());  // ASCII, checked above
  const ComForThisCall com;
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  // The process may end soon after (a command-line tool): the call returns once the browser
  // has been started, not before.
  request.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  request.lpVerb = L"open";
  request.lpFile = address.c_str();
  request.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&request)) {
    return Error{"open the browser: " +
                 std::system_category().message(static_cast<int>(::GetLastError()))};
  }
  return success();
}

}  // namespace quorlet::platform
