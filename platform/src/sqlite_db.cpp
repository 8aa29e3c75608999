// SQLite connection, statements and transactions.
#include "sqlite_db.h"

#include <sqlite3.h>

#include <memory>

namespace vtx52::platform {

std::unique_ptr<Db> Db::Open(const std::filesystem::path& path, int busy_timeout_ms,
                             std::string* error, bool* damaged) {
  if (damaged) *damaged = false;
  sqlite3* raw = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(path.c_str(), &raw, flags, nullptr) != SQLITE_OK) {
    if (error) *error = "cannot open " + path.string() + ": " + sqlite3_errmsg(raw);
    // sqlite3_open_v2 may hand back a connection even when it fails, so it is closed here; closing
    // a null pointer does nothing.
    sqlite3_close(raw);
    return nullptr;
  }
  std::unique_ptr<Db> db(new Db(raw));
  // Waits up to this many milliseconds for a lock held elsewhere before a statement fails as busy.
  sqlite3_busy_timeout(raw, busy_timeout_ms);
  sqlite3_extended_result_codes(raw, 1);
  // WAL lets readers go on while one writer commits; NORMAL sync is durable across a crash of
  // the program (the only loss is on power failure, and then only the last transaction).
  if (!db->Exec("PRAGMA journal_mode=WAL") || !db->Exec("PRAGMA synchronous=NORMAL") ||
      !db->Exec("PRAGMA foreign_keys=ON")) {
    if (error) *error = "cannot set up " + path.string() + ": " + db->error();
    if (damaged) *damaged = db->damaged();
    return nullptr;
  }
  return db;
}

Db::~Db() {
  sqlite3_close_v2(db_);
}

bool Db::Exec(const char* sql) {
  std::lock_guard lock(mutex_);
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error_ = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return false;
}

bool Db::damaged() const {
  // Extended result codes are on, so the low byte is taken to get the primary code; for example,
  // SQLITE_CORRUPT_VTAB becomes SQLITE_CORRUPT.
  const int code = sqlite3_errcode(db_) & 0xff;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

std::int64_t Db::changes() const {
  return sqlite3_changes64(db_);
}
std::int64_t Db::last_insert_rowid() const {
  return sqlite3_last_insert_rowid(db_);
}

// If preparing fails, stmt_ stays null, and every Bind, Step and Run then does nothing or returns
// false. A chained call therefore fails at its end, with the prepare error kept in the Db.
Statement::Statement(Db& db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db.raw(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    db_.set_error(sqlite3_errmsg(db.raw()));
    stmt_ = nullptr;
  }
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the viewed string may end right after Bind.
  if (stmt_)
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Statement& Statement::Bind(int index, std::int64_t value) {
  if (stmt_) sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::BindBlob(int index, std::span<const std::uint8_t> bytes) {
  // A zero-length blob must stay a blob (not NULL): bind a non-null pointer.
  static const std::uint8_t kEmpty = 0;
  if (stmt_)
    sqlite3_bind_blob64(stmt_, index, bytes.empty() ? &kEmpty : bytes.data(), bytes.size(),
                        SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (stmt_) sqlite3_bind_null(stmt_, index);
  return *this;
}

// Returns true only while a row is available. Run, below, also accepts completion, and reports an
// error for anything else.
bool Statement::Step() {
  if (!stmt_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) db_.set_error(sqlite3_errmsg(db_.raw()));
  return false;
}

bool Statement::Run() {
  if (!stmt_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  db_.set_error(sqlite3_errmsg(db_.raw()));
  return false;
}

std::int64_t Statement::Int(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::string Statement::Text(int column) const {
  const auto* p = sqlite3_column_text(stmt_, column);
  const int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))
           : std::string();
}

std::vector<std::uint8_t> Statement::Blob(int column) const {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
}

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// Holds the connection's mutex for its whole life. BEGIN IMMEDIATE takes the write lock up front,
// so checks and writes made inside see no other writer in between.
Transaction::Transaction(Db& db) : db_(db), lock_(db.mutex()) {
  began_ = db_.Exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (began_ && !done_) db_.Exec("ROLLBACK");
}

// Returns false if BEGIN failed or the transaction already committed. A failed COMMIT leaves done_
// false, so the destructor still issues ROLLBACK.
bool Transaction::Commit() {
  if (!began_ || done_) return false;
  done_ = db_.Exec("COMMIT");
  return done_;
}

}  // namespace vtx52::platform
