/*
 * Encrypts and decrypts byte strings with DPAPI. Both directions check the length, wrap the
 * caller's bytes without copying them, and bring the system's output into a string through take().
 * A failed protect() carries the system's error text, a failed unprotect() just an empty optional.
 */
#include "platform/windows/win32_secret_protector.h"

#include <windows.h>
// windows.h first: the cryptography header builds on its types.
#include <dpapi.h>

#include <limits>
#include <system_error>

namespace quorlet::platform {

namespace {

// Borrows the bytes, which must outlive the blob. The const_cast is there because DATA_BLOB has no
// const pointer; the calls only read their input.
DATA_BLOB blob_of(std::string_view bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                   reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// Takes the system's buffer over and frees it.
std::string take(DATA_BLOB& out) {
  // Copied before the wipe: after decryption this buffer holds the plain secret.
  std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
  ::SecureZeroMemory(out.pbData, out.cbData);
  ::LocalFree(out.pbData);
  return bytes;
}

}  // namespace

Result<std::string> Win32SecretProtector::protect(std::string_view plain) {
  // A longer input would be cut short by the DWORD cast in blob_of().
  if (plain.size() > std::numeric_limits<DWORD>::max()) {
    return Error{std::system_category().message(ERROR_INVALID_PARAMETER)};
  }
  DATA_BLOB in = blob_of(plain);
  DATA_BLOB out{};
  if (!::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
    return Error{std::system_category().message(static_cast<int>(::GetLastError()))};
  }
  return take(out);
}

std::optional<std::string> Win32SecretProtector::unprotect(std::string_view blob) {
  if (blob.size() > std::numeric_limits<DWORD>::max()) return std::nullopt;
  DATA_BLOB in = blob_of(blob);
  DATA_BLOB out{};
  if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out)) {
    return std::nullopt;
  }
  return take(out);
}

}  // namespace quorlet::platform
