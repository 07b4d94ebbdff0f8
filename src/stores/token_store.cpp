/*
 * Keeps each secret as a protected blob in its own file, named after the item. Saving protects and
 * then writes; loading reads, unprotects and mends the text, and gives up at the first step that
 * fails. All three operations get their path from one helper.
 */
#include "stores/token_store.h"

#include <system_error>

#include "core/files.h"
#include "core/unicode.h"

namespace quorlet::stores {

namespace {

// Invalid sequences become U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
  // The result is always valid UTF-8, which matters because nlohmann's dump by default throws on
  // anything else.
  if (unicode::valid_utf8(bytes)) return std::string(bytes);
  std::string text;
  for (std::size_t pos = 0; pos < bytes.size();) {
    unicode::append_utf8(text, unicode::decode_next(bytes, pos));
  }
  return text;
}

}  // namespace

TokenStore::TokenStore(const platform::AppDataDir& data_dir, platform::SecretProtector& protector)
    : data_dir_(data_dir), protector_(protector) {}

// Creates the "auth" directory as a side effect, even for a load or delete. "email" becomes
// auth/email.dat.
Result<std::filesystem::path> TokenStore::item_path(std::string_view name) {
  auto directory = data_dir_.path();
  if (!directory) return directory.error();
  const auto auth = *directory / "auth";
  if (auto created = files::create_private_directories(auth); !created) return created.error();
  return auth / (std::string(name) + ".dat");
}

Result<void> TokenStore::save_secret(std::string_view name, std::string_view value) {
  // Protection comes before any file work, so a failure here leaves the stored item as it was.
  auto blob = protector_.protect(value);
  if (!blob) return blob.error();
  auto path = item_path(name);
  if (!path) return path.error();
  // Through a temporary file, so a crash during a sign-in never leaves half a token.
  return files::write_file_atomic(*path, *blob);
}

std::optional<std::string> TokenStore::load_secret(std::string_view name) {
  auto path = item_path(name);
  if (!path) return std::nullopt;
  auto blob = files::read_file(*path);
  if (!blob) return std::nullopt;
  auto plain = protector_.unprotect(*blob);
  if (!plain) return std::nullopt;
  return lossy_utf8(*plain);
}

void TokenStore::delete_secret(std::string_view name) {
  auto path = item_path(name);
  if (!path) return;
  // The error_code overload keeps a failed removal from throwing.
  std::error_code ignored;
  std::filesystem::remove(*path, ignored);
}

}  // namespace quorlet::stores
