#pragma once

// What the release key signs for one package: the release and platform it belongs to, its file
// name, size and SHA-256. Signing these instead of the package alone ties the package to the
// feed entry that offers it, so a package signed for one release cannot be offered as another.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace quorlet::release_feed {

struct Manifest {
  std::string version;
  std::string platform;
  // The package's file name; the installer goes by its extension.
  std::string file;
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hexadecimal

  bool operator==(const Manifest&) const = default;
};

// A name that is a file of its own: no folder, nothing hidden, no character a shell or a URL
// would read specially.
bool is_plain_file_name(std::string_view name);

// {"version","platform","file","size","sha256"}
nlohmann::ordered_json manifest_to_json(const Manifest& manifest);
// Every member present and well formed: a semantic version, plain platform and file names and a
// digest of 64 hexadecimal digits.
Result<Manifest> parse_manifest(const nlohmann::json& value);

// The Ed25519 signature (64 raw bytes) of the manifest; empty for a secret key of the wrong size.
std::string sign_manifest(const Manifest& manifest, std::string_view secret_key);
// Whether one of the public keys (32 raw bytes each) made the signature: during a change of key
// a build trusts the old and the new one.
bool is_signed_by_any(const Manifest& manifest, std::string_view signature,
                      const std::vector<std::string>& public_keys);

// A manifest with its signature, as the updater hands them to the privileged step that installs
// the package: {"manifest":{…},"signature":"base64"}.
struct SignedManifest {
  Manifest manifest;
  std::string signature;  // 64 raw bytes
};
std::string signed_manifest_text(const SignedManifest& signed_manifest);
Result<SignedManifest> parse_signed_manifest(std::string_view text);

}  // namespace quorlet::release_feed
