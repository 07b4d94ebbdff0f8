#include "server/storage.h"

#include <sqlite3.h>

#include "core/clock.h"
#include "core/crypto.h"

namespace quorlet::server {

namespace {

constexpr const char* k_schema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  digest TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS auth_codes (
  digest TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  challenge TEXT NOT NULL,
  redirect_to TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
PRAGMA user_version = 1;
)sql";

// One prepared statement, finalised on every path.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ready() const { return stmt_ != nullptr; }
  Statement& bind(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int index, std::uint64_t value) {
    sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(value));
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(stmt_); }
  std::string text(int column) const {
    const auto* data = sqlite3_column_text(stmt_, column);
    return data ? std::string(reinterpret_cast<const char*>(data),
                              static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
  }
  std::uint64_t integer(int column) const {
    return static_cast<std::uint64_t>(sqlite3_column_int64(stmt_, column));
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

User read_user(const Statement& s) {
  return User{s.text(0), s.text(1), s.text(2)};
}

}  // namespace

Result<std::unique_ptr<Storage>> Storage::open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    Error error{"open database " + file.string() + ": " +
                (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))};
    sqlite3_close(db);
    return error;
  }
  std::unique_ptr<Storage> storage(new Storage(db));
  // The command-line tool may add a user while the server runs: wait for its lock.
  sqlite3_busy_timeout(db, 5000);
  for (const char* sql : {"PRAGMA journal_mode = WAL;", "PRAGMA foreign_keys = ON;", k_schema}) {
    if (auto done = storage->execute(sql); !done) return done.error();
  }
  return storage;
}

Storage::~Storage() {
  sqlite3_close(db_);
}

Result<void> Storage::execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    Error error{std::string("database: ") + (message ? message : "unknown error")};
    sqlite3_free(message);
    return error;
  }
  return success();
}

Error Storage::last_error(std::string_view doing) const {
  return Error{"database: " + std::string(doing) + ": " + sqlite3_errmsg(db_)};
}

Result<User> Storage::add_user(std::string_view email, std::string_view password_hash) {
  std::lock_guard lock(mutex_);
  User user{crypto::uuid_v4(), std::string(email), std::string(password_hash)};
  Statement insert(db_,
                   "INSERT INTO users (id, email, password_hash, created_at) "
                   "VALUES (?, ?, ?, ?)");
  if (!insert.ready()) return last_error("add user");
  const int rc = insert.bind(1, user.id)
                     .bind(2, user.email)
                     .bind(3, user.password_hash)
                     .bind(4, unix_seconds())
                     .step();
  if (rc == SQLITE_CONSTRAINT) return Error{"a user with the e-mail " + user.email + " exists"};
  if (rc != SQLITE_DONE) return last_error("add user");
  return user;
}

Result<std::optional<User>> Storage::find_user_by_email(std::string_view email) {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT id, email, password_hash FROM users WHERE email = ?");
  if (!select.ready()) return last_error("find user");
  const int rc = select.bind(1, email).step();
  if (rc == SQLITE_ROW) return std::optional<User>(read_user(select));
  if (rc != SQLITE_DONE) return last_error("find user");
  return std::optional<User>();
}

Result<std::optional<User>> Storage::find_user_by_id(std::string_view id) {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT id, email, password_hash FROM users WHERE id = ?");
  if (!select.ready()) return last_error("find user");
  const int rc = select.bind(1, id).step();
  if (rc == SQLITE_ROW) return std::optional<User>(read_user(select));
  if (rc != SQLITE_DONE) return last_error("find user");
  return std::optional<User>();
}

Result<void> Storage::save_refresh_token(std::string_view digest, std::string_view user_id,
                                         std::uint64_t created_at) {
  std::lock_guard lock(mutex_);
  Statement insert(db_,
                   "INSERT INTO refresh_tokens (digest, user_id, created_at) VALUES (?, ?, ?)");
  if (!insert.ready() ||
      insert.bind(1, digest).bind(2, user_id).bind(3, created_at).step() != SQLITE_DONE) {
    return last_error("save refresh token");
  }
  return success();
}

Result<std::optional<std::string>> Storage::take_refresh_token(std::string_view digest) {
  std::lock_guard lock(mutex_);
  Statement take(db_, "DELETE FROM refresh_tokens WHERE digest = ? RETURNING user_id");
  if (!take.ready()) return last_error("take refresh token");
  const int rc = take.bind(1, digest).step();
  if (rc == SQLITE_ROW) {
    std::optional<std::string> user_id = take.text(0);
    // RETURNING rows are all produced before the first one is handed out; finish the statement.
    if (take.step() != SQLITE_DONE) return last_error("take refresh token");
    return user_id;
  }
  if (rc != SQLITE_DONE) return last_error("take refresh token");
  return std::optional<std::string>();
}

Result<void> Storage::save_code(std::string_view digest, const PendingCode& code,
                                std::uint64_t now) {
  std::lock_guard lock(mutex_);
  Statement purge(db_, "DELETE FROM auth_codes WHERE expires_at < ?");
  if (!purge.ready() || purge.bind(1, now).step() != SQLITE_DONE) {
    return last_error("drop expired codes");
  }
  Statement insert(db_,
                   "INSERT INTO auth_codes (digest, user_id, challenge, redirect_to, expires_at) "
                   "VALUES (?, ?, ?, ?, ?)");
  if (!insert.ready() || insert.bind(1, digest)
                                 .bind(2, code.user_id)
                                 .bind(3, code.challenge)
                                 .bind(4, code.redirect_to)
                                 .bind(5, code.expires_at)
                                 .step() != SQLITE_DONE) {
    return last_error("save code");
  }
  return success();
}

Result<std::optional<PendingCode>> Storage::take_code(std::string_view digest) {
  std::lock_guard lock(mutex_);
  Statement take(db_,
                 "DELETE FROM auth_codes WHERE digest = ? "
                 "RETURNING user_id, challenge, redirect_to, expires_at");
  if (!take.ready()) return last_error("take code");
  const int rc = take.bind(1, digest).step();
  if (rc == SQLITE_ROW) {
    std::optional<PendingCode> code =
        PendingCode{take.text(0), take.text(1), take.text(2), take.integer(3)};
    if (take.step() != SQLITE_DONE) return last_error("take code");
    return code;
  }
  if (rc != SQLITE_DONE) return last_error("take code");
  return std::optional<PendingCode>();
}

}  // namespace quorlet::server
