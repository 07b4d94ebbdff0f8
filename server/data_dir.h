#pragma once

// The server's data directory: the database, the anonymous API key, the token-signing secret
// and the operator's optional config.json.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.h"
#include "server/openai_compatible.h"

namespace quorlet::server {

class DataDir {
 public:
  explicit DataDir(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path database() const { return root_ / "quorlet.db"; }
  std::filesystem::path anon_key_file() const { return root_ / "anon_key"; }
  std::filesystem::path jwt_secret_file() const { return root_ / "jwt_secret"; }
  std::filesystem::path config_file() const { return root_ / "config.json"; }

  bool is_initialised() const;
  // Creates the directory (0700), a random anonymous key and signing secret (0600 each) and the
  // database. Refuses a directory that holds either secret already: replacing them would lock
  // out every client built with the old key.
  Result<void> initialise() const;

  Result<std::string> anon_key() const;
  Result<std::string> jwt_secret() const;

 private:
  std::filesystem::path root_;
};

// How much one client may ask of the server. Behind a reverse proxy every client has the
// proxy's address: the per-address limits then count all clients together.
struct ServerLimits {
  std::uint64_t request_seconds = 60;  // to receive one request's headers and body
  std::uint64_t connections_per_address = 16;
  // Failed sign-ins within a quarter of an hour before further attempts are refused: of one
  // account from all networks together (a ceiling: one network meets growing delays long
  // before), and of one network (an IPv4 /24, an IPv6 /64) across accounts.
  std::uint64_t sign_in_failures_per_account = 100;
  std::uint64_t sign_in_failures_per_address = 50;
};

// What the operator configured; an absent endpoint means "not configured", an absent setting
// keeps its default.
struct ServerConfig {
  std::optional<Endpoint> transcription;
  std::optional<Endpoint> chat;
  // A refresh token that has not been used for this long no longer renews the session.
  std::uint64_t refresh_token_days = 30;
  ServerLimits limits;
};

// A missing file is an empty configuration. Unknown members are errors, so a misspelt one is
// not silently ignored.
Result<ServerConfig> load_config(const std::filesystem::path& file);

}  // namespace quorlet::server
