#pragma once

// The server's SQLite database: users, refresh tokens and pending authorization codes.
// Tokens and codes are kept only as digests, so a copy of the file grants no session.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

struct sqlite3;

namespace quorlet::server {

struct User {
  std::string id;
  std::string email;
  std::string password_hash;
};

struct PendingCode {
  std::string user_id;
  std::string challenge;    // base64url SHA-256 of the client's verifier
  std::string redirect_to;  // the loopback address the code was sent to
  std::uint64_t expires_at;
};

class Storage {
 public:
  // Opens or creates the database and its tables.
  static Result<std::unique_ptr<Storage>> open(const std::filesystem::path& file);
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // Fails when a user with the same e-mail (compared without ASCII case) exists.
  Result<User> add_user(std::string_view email, std::string_view password_hash);
  Result<std::optional<User>> find_user_by_email(std::string_view email);
  Result<std::optional<User>> find_user_by_id(std::string_view id);

  Result<void> save_refresh_token(std::string_view digest, std::string_view user_id,
                                  std::uint64_t created_at);
  // Removes the token and returns its user: each refresh token works once.
  Result<std::optional<std::string>> take_refresh_token(std::string_view digest);

  // Also drops codes that expired before `now`.
  Result<void> save_code(std::string_view digest, const PendingCode& code, std::uint64_t now);
  // Removes the code and returns it, expired or not: each code is tried once.
  Result<std::optional<PendingCode>> take_code(std::string_view digest);

 private:
  explicit Storage(sqlite3* db) : db_(db) {}
  Result<void> execute(const char* sql);
  Error last_error(std::string_view doing) const;

  std::mutex mutex_;
  sqlite3* db_;
};

}  // namespace quorlet::server
