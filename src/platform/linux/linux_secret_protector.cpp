/*
 * Obtains one master key on first use, keeps it in memory, and seals or opens blobs with it. Both
 * public operations go through master_key, which holds the mutex while key_from_chosen_place reads
 * the remembered choice and then consults either the key file or the vault. The vault's status
 * steers the rest: an empty but successful lookup permits a new key, while an error permits one
 * only when the system has no Secret Service and no choice was made before. A key is returned only
 * once it has been read from, or written to, its place.
 */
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

// Built once, on the first call, and alive for the whole process, so the returned pointer stays
// valid. Zero initialisation leaves a null name after the single attribute, and that ends the list
// for libsecret.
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

// Anything but the exact key length gives none, never a cut or padded key. Both callers take none
// as a malformed key and go on to make a new one.
std::optional<crypto::SecretKey> key_from_bytes(std::string_view bytes) {
  crypto::SecretKey key{};
  if (bytes.size() != key.size()) return std::nullopt;
  std::memcpy(key.data(), bytes.data(), key.size());
  return key;
}

// Borrows the key's own bytes, so the view must not outlive the key, and no zero byte ends it.
std::string_view bytes_of(const crypto::SecretKey& key) {
  return {reinterpret_cast<const char*>(key.data()), key.size()};
}

constexpr const char* k_secrets_bus_name = "org.freedesktop.secrets";
constexpr std::string_view k_choice_secret_service = "secret-service";
constexpr std::string_view k_choice_file = "file";

enum class KeyPlace { unchosen, secret_service, file };

// A boolean or a list of names from the bus itself; none when the bus does not answer.
GVariant* call_bus(GDBusConnection* bus, const char* method, GVariant* arguments,
                   const GVariantType* reply_type) {
  // The call consumes a floating `arguments`, waits at most 5000 ms, and gives null for a reply of
  // another type than `reply_type`. A reply that is not null belongs to the caller.
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, arguments, reply_type,
                                     G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

// True when the system has no Secret Service at all: no session bus, or nothing on it owns the
// service's name or could be started for it. A bus that does not answer says nothing.
bool system_has_no_secret_service() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return true;
  }
  // Releases the connection on every return below.
  std::unique_ptr<GDBusConnection, void (*)(GDBusConnection*)> owner(
      bus, [](GDBusConnection* b) { g_object_unref(b); });
  GVariant* owned = call_bus(bus, "NameHasOwner", g_variant_new("(s)", k_secrets_bus_name),
                             G_VARIANT_TYPE("(b)"));
  // No answer must not count as "no service": the caller would then report no_service, and a first
  // start would put the key in the file although a Secret Service may exist.
  if (!owned) return false;
  gboolean has_owner = FALSE;
  g_variant_get(owned, "(b)", &has_owner);
  g_variant_unref(owned);
  if (has_owner) return false;
  GVariant* names = call_bus(bus, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"));
  if (!names) return false;
  bool activatable = false;
  GVariantIter* iter = nullptr;
  g_variant_get(names, "(as)", &iter);
  const gchar* name = nullptr;
  // "&s" lends a pointer into `names`, so `names` is released only after the loop.
  while (g_variant_iter_next(iter, "&s", &name)) {
    if (std::strcmp(name, k_secrets_bus_name) == 0) activatable = true;
  }
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return !activatable;
}

class SecretServiceVault final : public MasterKeyVault {
 public:
  Reply lookup() override {
    GError* error = nullptr;
    // Null without an error means that nothing is stored. The reply is then ok with an empty
    // secret, which is the case that lets key_from_chosen_place make a new key.
    gchar* stored = secret_password_lookup_sync(master_key_schema(), nullptr, &error, k_purpose,
                                                k_master_key, nullptr);
    if (error) return failure(error);
    Reply reply;
    if (stored) {
      reply.secret = stored;
      secret_password_free(stored);
    }
    return reply;
  }

  Reply store(const std::string& secret) override {
    GError* error = nullptr;
    // Storing with the schema and attributes that lookup uses updates an item already there, so a
    // malformed key is replaced, not joined by a second one.
    if (!secret_password_store_sync(master_key_schema(), SECRET_COLLECTION_DEFAULT,
                                    "Quorlet master key", secret.c_str(), nullptr, &error,
                                    k_purpose, k_master_key, nullptr)) {
      return failure(error);
    }
    return {};
  }

 private:
  // Takes over `error`, which may be null, and copies its message before freeing it. The bus is
  // asked about the service only here, so calls that succeed do not pay for the extra round trips.
  static Reply failure(GError* error) {
    Reply reply;
    reply.error = error && error->message ? error->message : "Secret Service failed";
    g_clear_error(&error);
    reply.status =
        system_has_no_secret_service() ? Reply::Status::no_service : Reply::Status::failed;
    return reply;
  }
};

KeyPlace remembered_place() {
  const auto path = master_key_choice_path();
  if (!path || !files::exists(*path)) return KeyPlace::unchosen;
  const auto text = files::read_file(*path);
  // The whole content must match: "file" followed by a line end counts as unchosen, as does a file
  // that cannot be read.
  if (text && *text == k_choice_secret_service) return KeyPlace::secret_service;
  if (text && *text == k_choice_file) return KeyPlace::file;
  return KeyPlace::unchosen;
}

// A failure here is only logged, since the key itself is already usable. The next start finds no
// choice and decides again.
void remember_place(KeyPlace place) {
  const auto path = master_key_choice_path();
  if (!path) return;
  auto remembered = files::create_private_directories(path->parent_path());
  if (remembered) {
    remembered = files::write_file_atomic(
        *path, place == KeyPlace::file ? k_choice_file : k_choice_secret_service);
  }
  if (!remembered) {
    log::warn(log::k_lib, "where the master key lives cannot be remembered in {}: {}",
              path->string(), remembered.error().text);
  }
}

Result<crypto::SecretKey> key_file_key(const std::filesystem::path& path) {
  if (files::exists(path)) {
    auto content = files::read_file(path);
    // A file that exists but cannot be read ends the call. Going on would overwrite a key that may
    // still be good; only content of the wrong length is replaced.
    if (!content) return content.error();
    if (auto key = key_from_bytes(*content)) {
      struct stat info;
      // Mode 0644 & 077 is 044, so group or others have access and the mode becomes 0600; 0600 &
      // 077 is 0 and is left alone.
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
  // The key is handed out only after it was written, or blobs sealed with it could not be opened
  // after a restart.
  if (auto written = files::write_file_atomic(path, bytes_of(key)); !written) {
    return written.error();
  }
  return key;
}

}  // namespace

std::optional<std::filesystem::path> master_key_file_path() {
  auto config = quorlet_config_directory();
  if (!config) return std::nullopt;
  return *config / "master.key";
}

std::optional<std::filesystem::path> master_key_choice_path() {
  auto key_file = master_key_file_path();
  if (!key_file) return std::nullopt;
  return key_file->parent_path() / "master-key-place";
}

std::unique_ptr<MasterKeyVault> secret_service_vault() {
  return std::make_unique<SecretServiceVault>();
}

LinuxSecretProtector::LinuxSecretProtector() : vault_(secret_service_vault()) {}

LinuxSecretProtector::LinuxSecretProtector(std::unique_ptr<MasterKeyVault> vault)
    : vault_(std::move(vault)) {}

Result<crypto::SecretKey> LinuxSecretProtector::master_key() {
  // Held during the whole search, so two first callers cannot each create a key. An error is not
  // kept, so the next call searches again.
  std::lock_guard lock(mutex_);
  if (key_) return *key_;
  auto key = key_from_chosen_place();
  if (!key) {
    log::warn(log::k_lib, "the master key is not available: {}", key.error().text);
    return key.error();
  }
  key_ = *key;
  return *key_;
}

Result<crypto::SecretKey> LinuxSecretProtector::key_from_chosen_place() {
  const KeyPlace remembered = remembered_place();
  const auto key_file = master_key_file_path();
  // A remembered file settles it without asking the vault, even if a Secret Service has appeared
  // since: that one would hold no key for the existing blobs.
  if (remembered == KeyPlace::file) {
    if (!key_file) return Error{"no home directory for the master key file"};
    return key_file_key(*key_file);
  }

  const auto found = vault_->lookup();
  using Status = MasterKeyVault::Reply::Status;
  // With the Secret Service remembered, no_service does not lead here but to the error below.
  if (found.status == Status::no_service && remembered == KeyPlace::unchosen) {
    if (!key_file) return Error{"no Secret Service and no home directory for the master key"};
    log::warn(log::k_lib, "no Secret Service ({}); the master key is kept in {}", found.error,
              key_file->string());
    auto key = key_file_key(*key_file);
    if (key) remember_place(KeyPlace::file);
    return key;
  }
  // The Secret Service is there (or was chosen before) and did not answer: creating a key
  // anywhere else now would leave everything protected so far unreadable.
  if (found.status != Status::ok) return Error{"the Secret Service failed: " + found.error};

  if (found.secret) {
    // Text that does not decode and bytes of the wrong length both fall through to the new key at
    // the end.
    if (auto bytes = crypto::base64url_decode(*found.secret)) {
      if (auto key = key_from_bytes(*bytes)) {
        if (remembered == KeyPlace::unchosen) remember_place(KeyPlace::secret_service);
        return *key;
      }
    }
    log::warn(log::k_lib, "the stored master key is malformed; a new one replaces it");
  } else if (remembered == KeyPlace::unchosen && key_file && files::exists(*key_file)) {
    // An earlier version kept the key in the file; what it protected stays readable.
    remember_place(KeyPlace::file);
    return key_file_key(*key_file);
  }
  const auto key = crypto::random_secret_key();
  const auto stored = vault_->store(crypto::base64url_encode(bytes_of(key)));
  // A key the vault did not take is dropped before anything is sealed with it.
  if (stored.status != Status::ok) return Error{"the Secret Service failed: " + stored.error};
  if (remembered == KeyPlace::unchosen) remember_place(KeyPlace::secret_service);
  return key;
}

Result<std::string> LinuxSecretProtector::protect(std::string_view plain) {
  auto key = master_key();
  if (!key) return key.error();
  return crypto::seal(*key, plain);
}

// None stands both for a key that is not available and for a blob that does not open; only the
// first leaves a warning here.
std::optional<std::string> LinuxSecretProtector::unprotect(std::string_view blob) {
  auto key = master_key();
  if (!key) return std::nullopt;
  return crypto::open_sealed(*key, blob);
}

}  // namespace quorlet::platform
