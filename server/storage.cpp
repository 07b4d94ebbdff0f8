/*
 * Keeps users, refresh tokens and sign-in codes in one SQLite connection that a mutex shares
 * between threads. `open` configures the connection and migrates the tables before handing the
 * object out, so the private helpers take no lock and the public methods take it once each. Every
 * query goes through a `Statement`, which finalises itself. `Transaction` wraps the migration and
 * the use of a refresh token, where several steps must take effect together or not at all.
 * Failures come back as errors carrying SQLite's message, while a missing row is an ordinary
 * result.
 */
#include "server/storage.h"

#include <sqlite3.h>

#include <optional>
#include <utility>

#include "core/clock.h"
#include "core/crypto.h"

namespace quorlet::server {

namespace {

// The first tables; later versions add to them in `migrate`, so a database made by an earlier
// server keeps working.
constexpr const char* k_tables = R"sql(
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
)sql";

// Sessions: a token made before them is a session of its own.
constexpr const char* k_session_indexes = R"sql(
UPDATE refresh_tokens SET session_id = digest WHERE session_id IS NULL;
CREATE INDEX IF NOT EXISTS refresh_tokens_by_session ON refresh_tokens(session_id);
CREATE INDEX IF NOT EXISTS refresh_tokens_by_user ON refresh_tokens(user_id);
PRAGMA user_version = 2;
)sql";

// One prepared statement, finalised on every path.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    // The -1 makes SQLite read up to the terminating NUL. A failed prepare leaves a null
    // statement, which callers detect with `ready()` before they bind or step.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  // Finalising a null statement does nothing, so a failed prepare needs no special case.
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalise the same handle a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ready() const { return stmt_ != nullptr; }
  // Parameters count from 1, while the columns read below count from 0. Returning the statement
  // lets a caller chain its binds and end with `step()`.
  Statement& bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the view need not outlive this call.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int index, std::uint64_t value) {
    // SQLite integers are signed 64-bit. The cast keeps the bits and `integer()` turns them back,
    // but SQL compares the signed value, so times must stay below 2^63 to sort correctly.
    sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(value));
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(stmt_); }
  // Copies the column, because SQLite's pointer is valid only until the next step or the finalise.
  // NULL reads as an empty string; use `is_null()` where the two must be told apart.
  std::string text(int column) const {
    // The text is fetched before its length, so that the byte count refers to the same UTF-8 form.
    const auto* data = sqlite3_column_text(stmt_, column);
    return data ? std::string(reinterpret_cast<const char*>(data),
                              static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
  }
  std::uint64_t integer(int column) const {
    return static_cast<std::uint64_t>(sqlite3_column_int64(stmt_, column));
  }
  bool is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Relies on the select listing id, email and password_hash in that order; both user queries must
// keep to it.
User read_user(const Statement& s) {
  return User{s.text(0), s.text(1), s.text(2)};
}

// Rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    // IMMEDIATE takes the write lock at the start instead of at the first write. What the
    // transaction then reads cannot be changed by another connection before it writes.
    began_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~Transaction() {
    // Errors built in a return statement are complete before this runs, so the rollback cannot
    // replace their message.
    if (began_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool began() const { return began_; }
  bool commit() {
    // `began_` means "still open": a failed commit leaves it true, and the destructor then rolls
    // back.
    began_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK;
    return !began_;
  }

 private:
  sqlite3* db_;
  bool began_ = false;
};

}  // namespace

Result<std::unique_ptr<Storage>> Storage::open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // The message is built before the close because it belongs to the handle. SQLite usually
    // supplies a handle even when opening fails, and that handle must still be closed; a null one
    // is accepted too.
    Error error{"open database " + file.string() + ": " +
                (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))};
    sqlite3_close(db);
    return error;
  }
  // From here the object owns the connection, so each early return below closes it.
  std::unique_ptr<Storage> storage(new Storage(db));
  // The command-line tool may add a user while the server runs: wait for its lock.
  sqlite3_busy_timeout(db, 5000);
  // Both settings must come before `migrate`, since SQLite does not apply them inside a
  // transaction. Foreign keys are enabled per connection, and the ON DELETE CASCADE clauses have
  // no effect without them.
  for (const char* sql : {"PRAGMA journal_mode = WAL;", "PRAGMA foreign_keys = ON;"}) {
    if (auto done = storage->execute(sql); !done) return done.error();
  }
  if (auto migrated = storage->migrate(); !migrated) return migrated.error();
  return storage;
}

// Checks what is there rather than trusting the version number: an older server that opened
// the file since may have set that back.
Result<void> Storage::migrate() {
  // Creating tables, adding columns and filling them in succeed together; any early return undoes
  // the lot.
  Transaction transaction(db_);
  if (!transaction.began()) return last_error("migrate");
  if (auto done = execute(k_tables); !done) return done;
  for (const auto& [column, type] : {std::pair{"session_id", "TEXT"}, {"used_at", "INTEGER"}}) {
    // SQLite's ADD COLUMN fails on a column that exists, so each one is looked up first. That
    // makes the migration repeatable on every start.
    auto present = has_column("refresh_tokens", column);
    if (!present) return present.error();
    if (*present) continue;
    // Names and types cannot be bound as parameters. Both come from the constant list above, never
    // from input.
    const std::string add =
        std::string("ALTER TABLE refresh_tokens ADD COLUMN ") + column + " " + type + ";";
    if (auto done = execute(add.c_str()); !done) return done;
  }
  // Must follow the loop: it fills in and indexes `session_id`, which a newly created table gets
  // only there.
  if (auto done = execute(k_session_indexes); !done) return done;
  if (!transaction.commit()) return last_error("migrate");
  return success();
}

Result<bool> Storage::has_column(const char* table, const char* column) {
  Statement select(db_, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
  if (!select.ready()) return last_error("read the table layout");
  const int rc = select.bind(1, table).bind(2, column).step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return last_error("read the table layout");
  return rc == SQLITE_ROW;
}

Storage::~Storage() {
  // `sqlite3_close` refuses while statements are open. Statements here are local to a method, so
  // none is left by now.
  sqlite3_close(db_);
}

Result<void> Storage::execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    Error error{std::string("database: ") + (message ? message : "unknown error")};
    // SQLite allocated the message, so it is freed here, after the error has copied it.
    sqlite3_free(message);
    return error;
  }
  return success();
}

Error Storage::last_error(std::string_view doing) const {
  // Reads the connection's most recent error, so call it straight after the failing step and while
  // still holding the lock; another call on the connection may replace the text.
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
  // The ids are random UUIDs, so a constraint failure is taken to mean that the e-mail exists.
  // Leaving this to the UNIQUE column avoids a gap between a check and the insert, even with
  // another process writing.
  if (rc == SQLITE_CONSTRAINT) return Error{"a user with the e-mail " + user.email + " exists"};
  if (rc != SQLITE_DONE) return last_error("add user");
  return user;
}

Result<std::optional<User>> Storage::find_user_by_email(std::string_view email) {
  std::lock_guard lock(mutex_);
  // The comparison inherits NOCASE from the column's declaration. The returned user has the
  // address as it was stored, not as it was asked for.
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
  // No match is a success holding an empty optional; an error means that the query itself failed.
  return std::optional<User>();
}

Result<void> Storage::save_refresh_token(std::string_view digest, std::string_view user_id,
                                         std::string_view session_id, std::uint64_t created_at,
                                         std::uint64_t lifetime) {
  std::lock_guard lock(mutex_);
  // The new token's creation time serves as the current time. With a lifetime of 100 and
  // `created_at` 1000, rows created at 900 or earlier go, the same limit that `use_refresh_token`
  // applies.
  Statement purge(db_, "DELETE FROM refresh_tokens WHERE created_at + ? <= ?");
  if (!purge.ready() || purge.bind(1, lifetime).bind(2, created_at).step() != SQLITE_DONE) {
    return last_error("drop expired refresh tokens");
  }
  // `used_at` is left out and so starts as NULL, which marks the token as unused. A repeated
  // digest or an unknown user makes the insert fail.
  Statement insert(db_,
                   "INSERT INTO refresh_tokens (digest, user_id, session_id, created_at) "
                   "VALUES (?, ?, ?, ?)");
  if (!insert.ready() ||
      insert.bind(1, digest).bind(2, user_id).bind(3, session_id).bind(4, created_at).step() !=
          SQLITE_DONE) {
    return last_error("save refresh token");
  }
  return success();
}

Result<RefreshTokenUse> Storage::use_refresh_token(std::string_view digest, std::uint64_t now,
                                                   std::uint64_t lifetime) {
  std::lock_guard lock(mutex_);
  // Looking up the token and marking it must be one unit, or two connections could both find it
  // unused.
  Transaction transaction(db_);
  if (!transaction.began()) return last_error("use refresh token");
  RefreshTokenUse use{RefreshTokenUse::Kind::fresh, "", ""};
  std::uint64_t created_at = 0;
  bool used = false;
  {
    Statement select(db_,
                     "SELECT user_id, session_id, created_at, used_at FROM refresh_tokens "
                     "WHERE digest = ?");
    if (!select.ready()) return last_error("use refresh token");
    const int rc = select.bind(1, digest).step();
    // Returning without a commit rolls back, which loses nothing because nothing was written. The
    // default kind is `unknown`.
    if (rc == SQLITE_DONE) return RefreshTokenUse{};
    if (rc != SQLITE_ROW) return last_error("use refresh token");
    use.user_id = select.text(0);
    use.session_id = select.text(1);
    created_at = select.integer(2);
    used = !select.is_null(3);
  }

  // A `Statement` can be neither copied nor moved, so the chosen one is built in place.
  std::optional<Statement> change;
  // Tested before the age, so a used token revokes its session even when it has also expired. Used
  // rows are kept for this purpose until they are purged.
  if (used) {
    use.kind = RefreshTokenUse::Kind::reused;
    change.emplace(db_, "DELETE FROM refresh_tokens WHERE session_id = ?");
    if (change->ready()) change->bind(1, use.session_id);
  } else if (created_at + lifetime <= now) {
    // With a lifetime of 100, a token created at 1000 is fresh at 1099 and expired at 1100.
    use.kind = RefreshTokenUse::Kind::expired;
    change.emplace(db_, "DELETE FROM refresh_tokens WHERE digest = ?");
    if (change->ready()) change->bind(1, digest);
  } else {
    change.emplace(db_, "UPDATE refresh_tokens SET used_at = ? WHERE digest = ?");
    if (change->ready()) change->bind(1, now).bind(2, digest);
  }
  // The commit matters for refusals too: without it the deletion of a reused token's session would
  // be rolled back.
  if (!change->ready() || change->step() != SQLITE_DONE || !transaction.commit()) {
    return last_error("use refresh token");
  }
  return use;
}

Result<void> Storage::revoke_session(std::string_view session_id) {
  std::lock_guard lock(mutex_);
  // A session without tokens deletes no rows and still counts as success.
  Statement revoke(db_, "DELETE FROM refresh_tokens WHERE session_id = ?");
  if (!revoke.ready() || revoke.bind(1, session_id).step() != SQLITE_DONE) {
    return last_error("revoke session");
  }
  return success();
}

Result<bool> Storage::session_is_live(std::string_view session_id) {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT 1 FROM refresh_tokens WHERE session_id = ? LIMIT 1");
  if (!select.ready()) return last_error("look up session");
  const int rc = select.bind(1, session_id).step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return last_error("look up session");
  return rc == SQLITE_ROW;
}

Result<void> Storage::save_code(std::string_view digest, const PendingCode& code,
                                std::uint64_t now) {
  std::lock_guard lock(mutex_);
  // A code whose expiry equals `now` is kept, as the comparison is strict.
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
  // Deleting and reading in one statement means that two callers cannot both obtain the same code.
  // The expiry is returned with it for the caller to check.
  Statement take(db_,
                 "DELETE FROM auth_codes WHERE digest = ? "
                 "RETURNING user_id, challenge, redirect_to, expires_at");
  if (!take.ready()) return last_error("take code");
  const int rc = take.bind(1, digest).step();
  if (rc == SQLITE_ROW) {
    std::optional<PendingCode> code =
        PendingCode{take.text(0), take.text(1), take.text(2), take.integer(3)};
    // The values are already copied, so stepping on is harmless. It runs the statement to its end,
    // and the code is handed out only if that succeeds.
    if (take.step() != SQLITE_DONE) return last_error("take code");
    return code;
  }
  if (rc != SQLITE_DONE) return last_error("take code");
  return std::optional<PendingCode>();
}

}  // namespace quorlet::server
