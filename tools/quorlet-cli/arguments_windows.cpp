/*
 * Leaves main()'s narrow arguments unused and splits the process's own UTF-16 command line
 * instead, converting each word after the program's name to UTF-8.
 */
#include <windows.h>
// windows.h first: the shell's header builds on its types.
#include <shellapi.h>

#include <string_view>

#include "arguments.h"
#include "core/unicode.h"

namespace quorlet::cli {

std::vector<std::string> arguments(int, char**) {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> utf8;
  // A failed split returns null, which ends the loop at once and gives an empty list.
  for (int i = 1; words && i < count; ++i) {
    const std::wstring_view word(words[i]);
    utf8.push_back(unicode::from_utf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(word.data()), word.size())));
  }
  ::LocalFree(words);
  return utf8;
}

}  // namespace quorlet::cli
