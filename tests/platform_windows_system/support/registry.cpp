/*
 * Reads registry strings and swaps them for the length of a scope. The scoped class saves the
 * present value through registry_string, writes its own, and writes or deletes again when it is
 * destroyed.
 */
#include "platform_windows_system/support/registry.h"

namespace quorlet::testing {

std::optional<RegistryString> registry_string(HKEY root, const wchar_t* key, const wchar_t* name) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return std::nullopt;
  RegistryString value;
  DWORD size = 0;
  std::optional<RegistryString> result;
  if (::RegQueryValueExW(opened, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
    // The first query gave the size in bytes; one extra character leaves room for an odd byte.
    // "ab" with its zero is 6 bytes: 4 characters here, cut to 3, then 2 once the zero is
    // stripped, while value.size stays 6.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    value.size = size;
    if (::RegQueryValueExW(opened, name, nullptr, &value.type,
                           reinterpret_cast<BYTE*>(buffer.data()), &size) == ERROR_SUCCESS) {
      buffer.resize(size / sizeof(wchar_t));
      while (!buffer.empty() && buffer.back() == L'\0')
        buffer.pop_back();
      value.data = std::move(buffer);
      result = std::move(value);
    }
  }
  ::RegCloseKey(opened);
  return result;
}

ScopedRegistryString::ScopedRegistryString(HKEY root, std::wstring key, std::wstring name,
                                           const std::optional<std::wstring>& value, DWORD type)
    : root_(root), key_(std::move(key)), name_(std::move(name)) {
  // Must come before apply, or the new value would be saved as the old one.
  old_ = registry_string(root_, key_.c_str(), name_.c_str());
  apply(value, type);
}

ScopedRegistryString::~ScopedRegistryString() {
  if (old_) {
    apply(old_->data, old_->type);
  } else {
    apply(std::nullopt, REG_SZ);
  }
}

void ScopedRegistryString::apply(const std::optional<std::wstring>& value, DWORD type) {
  HKEY opened = nullptr;
  if (::RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS) {
    return;
  }
  // The byte count includes the terminating zero: "ab" gives (2 + 1) * 2 = 6.
  if (value) {
    ::RegSetValueExW(opened, name_.c_str(), 0, type, reinterpret_cast<const BYTE*>(value->c_str()),
                     static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
  } else {
    ::RegDeleteValueW(opened, name_.c_str());
  }
  ::RegCloseKey(opened);
}

}  // namespace quorlet::testing
