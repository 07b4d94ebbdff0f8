#include "platform/windows/win32_app_data_dir.h"

#include <windows.h>
// windows.h first: the shell's headers build on its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <string_view>

namespace quorlet::platform {

namespace {

bool valid_utf16(std::wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<std::filesystem::path> Win32AppDataDir::path() const {
  PWSTR folder = nullptr;
  const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  // The buffer is freed whether or not the call succeeded.
  std::wstring text = SUCCEEDED(found) && folder ? folder : L"";
  ::CoTaskMemFree(folder);
  if (text.empty() || !valid_utf16(text)) return Error{"no APPDATA"};
  return std::filesystem::path(std::move(text)) / L"Quorlet";
}

}  // namespace quorlet::platform
