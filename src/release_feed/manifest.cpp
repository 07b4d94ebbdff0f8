/*
 * Writes, signs, reads and checks release manifests. Signing and checking both rebuild the same
 * bytes from the manifest's fields, so the spacing and member order of a received document do not
 * matter. Reading a signed manifest checks only its form; a caller must still pass the manifest
 * and its signature to is_signed_by_any before relying on them.
 */
#include "release_feed/manifest.h"

#include <algorithm>
#include <cctype>

#include "core/crypto.h"
#include "core/json_depth.h"
#include "release_feed/version.h"

namespace quorlet::release_feed {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The signed bytes: a line that says what they are, so that no other signed text of the key can
// pass for a manifest, then the members in a fixed order, written in ASCII.
std::string signed_bytes(const Manifest& manifest) {
  // No indent and ASCII escapes give the same fields one spelling, and invalid UTF-8 is replaced
  // instead of making dump throw. A change to this line or these options breaks signatures already
  // made.
  return "quorlet release manifest 1\n" +
         manifest_to_json(manifest).dump(-1, ' ', true, json::error_handler_t::replace);
}

// Uppercase digits are refused; a digest of 32 bytes gives the 64 characters.
bool is_sha256_hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The pointer leads into the object, so it holds only while that value lives unchanged.
const std::string* text_member(const json& object, const char* name) {
  const auto member = object.find(name);
  if (member == object.end() || !member->is_string()) return nullptr;
  return &member->get_ref<const std::string&>();
}

}  // namespace

// Separators are not in the accepted set and a leading dot is refused, so neither "../a" nor
// ".hidden" passes, while "app-1.2+3.deb" does. The unsigned char keeps isalnum defined for bytes
// above 127.
bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name.front() != '.' &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '+';
         });
}

// Adding, renaming or moving a member here changes the signed bytes too.
ordered_json manifest_to_json(const Manifest& manifest) {
  return ordered_json{{"version", manifest.version},
                      {"platform", manifest.platform},
                      {"file", manifest.file},
                      {"size", manifest.size},
                      {"sha256", manifest.sha256}};
}

Result<Manifest> parse_manifest(const json& value) {
  if (!value.is_object()) return Error{"the manifest is not an object"};
  const auto* version = text_member(value, "version");
  const auto* platform = text_member(value, "platform");
  const auto* file = text_member(value, "file");
  const auto* sha256 = text_member(value, "sha256");
  const auto size = value.find("size");
  if (!version || !parse_version(*version)) return Error{"the manifest names no valid version"};
  if (!platform || !is_plain_file_name(*platform)) {
    return Error{"the manifest names no valid platform"};
  }
  if (!file || !is_plain_file_name(*file)) return Error{"the manifest names no valid file"};
  // A non-negative integer parses as unsigned, so 0 passes while -1, 1.5 and "12" are refused
  // before get could convert them.
  if (size == value.end() || !size->is_number_unsigned()) {
    return Error{"the manifest gives no valid size"};
  }
  if (!sha256 || !is_sha256_hex(*sha256)) return Error{"the manifest gives no valid SHA-256"};
  return Manifest{*version, *platform, *file, size->get<std::uint64_t>(), *sha256};
}

std::string sign_manifest(const Manifest& manifest, std::string_view secret_key) {
  return crypto::sign_detached(secret_key, signed_bytes(manifest));
}

bool is_signed_by_any(const Manifest& manifest, std::string_view signature,
                      const std::vector<std::string>& public_keys) {
  const auto message = signed_bytes(manifest);
  return std::any_of(public_keys.begin(), public_keys.end(), [&](const std::string& key) {
    return crypto::verify_detached(key, signature, message);
  });
}

std::string signed_manifest_text(const SignedManifest& signed_manifest) {
  return ordered_json{{"manifest", manifest_to_json(signed_manifest.manifest)},
                      {"signature", crypto::base64_encode(signed_manifest.signature)}}
      .dump();
}

Result<SignedManifest> parse_signed_manifest(std::string_view text) {
  const json document = parse_json_within_depth(text);
  if (!document.is_object()) return Error{"the signed manifest is not a JSON object"};
  const auto manifest = document.find("manifest");
  if (manifest == document.end()) return Error{"the signed manifest has no manifest"};
  auto parsed = parse_manifest(*manifest);
  if (!parsed) return parsed.error();
  const auto* signature_text = text_member(document, "signature");
  const auto signature = signature_text ? crypto::base64_decode(*signature_text) : std::nullopt;
  // A missing signature, one that is not text and undecodable base64 all arrive here as no value.
  if (!signature || signature->size() != 64) {
    return Error{"the signed manifest has no valid signature"};
  }
  return SignedManifest{std::move(*parsed), *signature};
}

}  // namespace quorlet::release_feed
