#pragma once

#include <string>
#include <string_view>

#include "core/unicode.h"

namespace quorlet::app {

// Win32 takes and gives text as UTF-16 in wchar_t, which is 16 bits wide on Windows.
inline std::wstring wide(std::string_view text) {
  const std::u16string units = unicode::to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

inline std::string narrow(std::wstring_view text) {
  return unicode::from_utf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace quorlet::app
