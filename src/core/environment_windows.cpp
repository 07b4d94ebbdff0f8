/*
 * Reads the environment and the locale through the wide Windows calls and returns both as UTF-8.
 * Both converters call the system twice, for the size and then the text; only the one to UTF-8 can
 * refuse its input, which makes the whole answer none.
 */
#include <windows.h>

#include <string_view>

#include "core/environment.h"

namespace quorlet::environment {

namespace {

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// None for text that is not valid UTF-16 (an unpaired surrogate).
std::optional<std::string> utf8(std::wstring_view text) {
  // The conversion call fails on zero length, which would turn an empty value into none.
  if (text.empty()) return std::string();
  const int size =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

std::optional<std::string> variable(const char* name) {
  const std::wstring wide_name = wide(name);
  // The value may change between the two calls: asked again until it fits.
  std::wstring value;
  while (true) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                   static_cast<DWORD>(value.size() + 1));
    if (length == 0) {
      // Zero also comes back for a variable set to nothing; the error cleared beforehand tells the
      // two apart.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // A length that fits leaves out the terminating zero. For "abc" the first call returns 4, the
    // second 3, and the value is cut to 3.
    if (length <= value.size()) {
      value.resize(length);
      return utf8(value);
    }
    value.resize(length);  // the size asked for counts the terminating zero
  }
}

std::optional<std::string> system_locale_name() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  const int length = ::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  // The length counts the terminating zero: "fr-FR" gives 6, and 0 means failure.
  if (length <= 1) return std::nullopt;
  return utf8(std::wstring_view(name, static_cast<std::size_t>(length - 1)));
}

}  // namespace quorlet::environment
