#pragma once

// The backend chosen at run time: backend.json in the user's configuration directory, when
// present and usable, replaces the backend the program was built for.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "supabase/backend.h"

namespace quorlet::supabase {

// {"url": "...", "anonKey": "..."} in the configuration directory.
inline constexpr std::string_view k_backend_config_file_name = "backend.json";

// The backend a program talks to and where that choice comes from.
struct BackendInUse {
  BackendConfig config;
  // The file the config was read from; none when the build's values are used.
  std::optional<std::filesystem::path> file;
  // Why an existing file was not used (the build's values stand in). Never quotes the key.
  std::optional<std::string> problem;
};

// The file in `config_dir` when it is usable, else `built_in`. No directory (the system names
// none) and no file both mean the build's values, without a problem.
BackendInUse load_backend_config(const std::optional<std::filesystem::path>& config_dir,
                                 const BackendConfig& built_in);

// Why the values cannot name a backend: a URL that is not an http:// or https:// address with
// a host, or a key that is empty or holds white space or control characters (it travels in
// HTTP headers). None when they can.
std::optional<std::string> backend_config_problem(const BackendConfig& config);

// The text of the file for these values, as clients of a server are given it.
std::string backend_config_json(const BackendConfig& config);

// Validates the values and replaces the file whole, private to the user, creating the
// directory (private too) when missing.
Result<void> save_backend_config(const std::filesystem::path& config_dir,
                                 const BackendConfig& config);

// Removes the file; false when there was none.
Result<bool> remove_backend_config(const std::filesystem::path& config_dir);

}  // namespace quorlet::supabase
