#pragma once

// The server's SQLite database: users, refresh tokens and pending authorization codes.
// Tokens and codes are kept only as digests, so a copy of the file grants no session.
// The refresh tokens of one sign-in form a session: each use of one makes the next.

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

// What presenting a refresh token found.
struct RefreshTokenUse {
  enum class Kind {
    unknown,  // never issued, revoked or long gone
    expired,  // issued longer ago than the lifetime; it is dropped
    reused,   // used before: the token was copied, so its whole session is revoked
    fresh,    // now used; the caller issues its successor in the same session
  };
  Kind kind = Kind::unknown;
  std::string user_id;
  std::string session_id;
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

  // Also drops the tokens older than `lifetime` seconds: they open nothing any more.
  Result<void> save_refresh_token(std::string_view digest, std::string_view user_id,
                                  std::string_view session_id, std::uint64_t created_at,
                                  std::uint64_t lifetime);
  // Each refresh token works once, within `lifetime` seconds of its creation.
  Result<RefreshTokenUse> use_refresh_token(std::string_view digest, std::uint64_t now,
                                            std::uint64_t lifetime);
  Result<void> revoke_session(std::string_view session_id);
  // A session lives while one of its refresh tokens is kept (each lasts far longer than an
  // access token); sign-out and a replayed refresh token delete them all.
  Result<bool> session_is_live(std::string_view session_id);

  // Also drops codes that expired before `now`.
  Result<void> save_code(std::string_view digest, const PendingCode& code, std::uint64_t now);
  // Removes the code and returns it, expired or not: each code is tried once.
  Result<std::optional<PendingCode>> take_code(std::string_view digest);

 private:
  explicit Storage(sqlite3* db) : db_(db) {}
  Result<void> migrate();
  Result<void> execute(const char* sql);
  Result<bool> has_column(const char* table, const char* column);
  Error last_error(std::string_view doing) const;

  std::mutex mutex_;
  sqlite3* db_;
};

}  // namespace quorlet::server
