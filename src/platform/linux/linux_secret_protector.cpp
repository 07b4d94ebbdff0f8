#include "platform/linux/linux_secret_protector.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "core/files.h"
#include "core/log.h"
#include "platform/linux/xdg.h"

namespace quorlet::platform {

namespace {

constexpr const char* k_purpose = "purpose";
constexpr const char* k_master_key = "master-key";

const SecretSchema* master_key_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "app.quorlet.MasterKey";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {k_purpose, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

std::optional<crypto::SecretKey> key_from_bytes(std::string_view bytes) {
  crypto::SecretKey key{};
  if (bytes.size() != key.size()) return std::nullopt;
  std::memcpy(key.data(), bytes.data(), key.size());
  return key;
}

std::string_view bytes_of(const crypto::SecretKey& key) {
  return {reinterpret_cast<const char*>(key.data()), key.size()};
}

Error take_error(GError* error) {
  Error out{error && error->message ? error->message : "Secret Service failed"};
  if (error) g_error_free(error);
  return out;
}

// The key stored in the Secret Service, or a new one stored there. An error means the
// Secret Service cannot be used.
Result<crypto::SecretKey> secret_service_key() {
  GError* error = nullptr;
  std::unique_ptr<gchar, decltype(&secret_password_free)> stored(
      secret_password_lookup_sync(master_key_schema(), nullptr, &error, k_purpose, k_master_key,
                                  nullptr),
      &secret_password_free);
  if (error) return take_error(error);
  if (stored) {
    if (auto bytes = crypto::base64url_decode(stored.get())) {
      if (auto key = key_from_bytes(*bytes)) return *key;
    }
    log::warn(log::k_lib, "the stored master key is malformed; a new one replaces it");
  }
  const auto key = crypto::random_secret_key();
  const auto encoded = crypto::base64url_encode(bytes_of(key));
  if (!secret_password_store_sync(master_key_schema(), SECRET_COLLECTION_DEFAULT,
                                  "Quorlet master key", encoded.c_str(), nullptr, &error, k_purpose,
                                  k_master_key, nullptr)) {
    return take_error(error);
  }
  return key;
}

Result<crypto::SecretKey> key_file_key(const std::filesystem::path& path) {
  if (files::exists(path)) {
    auto content = files::read_file(path);
    if (!content) return content.error();
    if (auto key = key_from_bytes(*content)) {
      struct stat info;
      if (::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
        ::chmod(path.c_str(), 0600);
      }
      return *key;
    }
    log::warn(log::k_lib, "{} is malformed; a new master key replaces it", path.string());
  }
  if (auto created = files::create_private_directories(path.parent_path()); !created) {
    return created.error();
  }
  const auto key = crypto::random_secret_key();
  if (auto written = files::write_file_atomic(path, bytes_of(key)); !written) {
    return written.error();
  }
  return key;
}

}  // namespace

std::optional<std::filesystem::path> master_key_file_path() {
  auto config = xdg_base_directory("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  return *config / "Quorlet" / "master.key";
}

Result<crypto::SecretKey> LinuxSecretProtector::master_key() {
  std::lock_guard lock(mutex_);
  if (key_) return *key_;
  auto from_service = secret_service_key();
  if (from_service) {
    key_ = *from_service;
    return *key_;
  }
  const auto path = master_key_file_path();
  if (!path) return Error{"no Secret Service and no home directory for the master key"};
  log::warn(log::k_lib, "no Secret Service ({}); the master key is kept in {}",
            from_service.error().text, path->string());
  auto from_file = key_file_key(*path);
  if (!from_file) return from_file.error();
  key_ = *from_file;
  return *key_;
}

Result<std::string> LinuxSecretProtector::protect(std::string_view plain) {
  auto key = master_key();
  if (!key) return key.error();
  return crypto::seal(*key, plain);
}

std::optional<std::string> LinuxSecretProtector::unprotect(std::string_view blob) {
  auto key = master_key();
  if (!key) return std::nullopt;
  return crypto::open_sealed(*key, blob);
}

}  // namespace quorlet::platform
