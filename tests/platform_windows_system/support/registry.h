#pragma once

// Reading and setting registry values of the test's Wine prefix.

#include <windows.h>

#include <optional>
#include <string>

namespace quorlet::testing {

struct RegistryString {
  DWORD type = 0;
  std::wstring data;  // without the terminating zero
  DWORD size = 0;     // in bytes, as stored
};

// None when the value does not exist.
std::optional<RegistryString> registry_string(HKEY root, const wchar_t* key, const wchar_t* name);

// Sets a string value (or, with none, deletes it) and puts the old one back at the end.
class ScopedRegistryString {
 public:
  ScopedRegistryString(HKEY root, std::wstring key, std::wstring name,
                       const std::optional<std::wstring>& value, DWORD type = REG_SZ);
  ScopedRegistryString(const ScopedRegistryString&) = delete;
  ScopedRegistryString& operator=(const ScopedRegistryString&) = delete;
  ~ScopedRegistryString();

 private:
  void apply(const std::optional<std::wstring>& value, DWORD type);

  HKEY root_;
  std::wstring key_;
  std::wstring name_;
  std::optional<RegistryString> old_;
};

}  // namespace quorlet::testing
