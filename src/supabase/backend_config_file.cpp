/*
 * Chooses between the backend in a user's file and the built-in one, and writes or removes that
 * file. Loading and saving apply the same check, so a config that saves also passes when read
 * back. A file that exists but fails to read, parse or pass the check falls back to the built-in
 * values with a problem text, whereas an absent file falls back silently.
 */
#include "supabase/backend_config_file.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "core/files.h"
#include "core/json_fields.h"
#include "core/json_file.h"

namespace quorlet::supabase {

namespace {

// `prefix` must already be lower case, since only the text's characters are folded. The cast is
// needed because std::tolower is undefined for negative values other than EOF.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
           return std::tolower(static_cast<unsigned char>(c)) == lower;
         });
}

// Printable ASCII other than the space.
bool is_visible(char c) {
  return c > 0x20 && c < 0x7f;
}

bool is_web_address(std::string_view url) {
  std::string_view rest;
  // At most one scheme can match, as the fifth character is ':' in one and 's' in the other. With
  // neither, `rest` stays empty and the authority test below refuses the URL.
  for (std::string_view scheme : {"http://", "https://"}) {
    if (starts_with_ignoring_case(url, scheme)) rest = url.substr(scheme.size());
  }
  // After the scheme, "h:80/x" gives the authority "h:80", while ":80/x" has a port but no host
  // and is refused.
  const auto authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.front() == ':') return false;
  // Bytes from 0x80 up are let through, so non-ASCII text in UTF-8 passes; spaces and control
  // characters do not.
  return std::all_of(url.begin(), url.end(),
                     [](char c) { return is_visible(c) || static_cast<unsigned char>(c) >= 0x80; });
}

std::filesystem::path file_in(const std::filesystem::path& config_dir) {
  return config_dir / k_backend_config_file_name;
}

// The values of a parsed file, or why they cannot be used.
Result<BackendConfig> config_from_json(const nlohmann::json& value) {
  BackendConfig config;
  json_fields::FieldReader reader(value);
  reader.required("url", config.base_url);
  reader.required("anonKey", config.anon_key);
  if (!reader.ok()) return reader.error();
  if (auto problem = backend_config_problem(config)) return Error{*problem};
  return config;
}

}  // namespace

std::optional<std::string> backend_config_problem(const BackendConfig& config) {
  if (!is_web_address(config.base_url)) {
    return "the url is not an http:// or https:// address";
  }
  if (config.anon_key.empty()) return "the anonymous key is empty";
  if (!std::all_of(config.anon_key.begin(), config.anon_key.end(), is_visible)) {
    return "the anonymous key holds white space or control characters";
  }
  return std::nullopt;
}

BackendInUse load_backend_config(const std::optional<std::filesystem::path>& config_dir,
                                 const BackendConfig& built_in) {
  if (!config_dir) return {built_in, std::nullopt, std::nullopt};
  const auto path = file_in(*config_dir);
  auto value = json_file::read_json(path);
  // A successful read holding no value means there is no file. A failed read goes on, so that its
  // error ends up in the problem text.
  if (value && !value->has_value()) return {built_in, std::nullopt, std::nullopt};
  auto config = value ? config_from_json(**value) : Result<BackendConfig>(value.error());
  if (!config) {
    return {built_in, std::nullopt,
            path.string() + " cannot be used (" + config.error().text + "); the build's backend " +
                built_in.base_url + " is used instead"};
  }
  return {std::move(*config), path, std::nullopt};
}

std::string backend_config_json(const BackendConfig& config) {
  return json_file::serialize_json({{"url", config.base_url}, {"anonKey", config.anon_key}});
}

Result<void> save_backend_config(const std::filesystem::path& config_dir,
                                 const BackendConfig& config) {
  // Checking before touching the disk means refused values leave an existing file in place.
  if (auto problem = backend_config_problem(config)) return Error{*problem};
  if (auto created = files::create_private_directories(config_dir); !created) return created;
  return files::write_file_atomic(file_in(config_dir), backend_config_json(config));
}

Result<bool> remove_backend_config(const std::filesystem::path& config_dir) {
  std::error_code error;
  // std::filesystem::remove returns false without an error when the file does not exist, so only
  // real failures become an Error.
  const bool removed = std::filesystem::remove(file_in(config_dir), error);
  if (error) return Error{error.message()};
  return removed;
}

}  // namespace quorlet::supabase
