// A small RAII wrapper over the SQLite C API: a connection, prepared statements with bound
// parameters, and transactions that roll back unless committed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vtx52::platform {

class Db;

// One prepared statement. Values are always bound as parameters, never formatted into SQL.
class Statement {
 public:
  Statement(Db& db, const char* sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  bool ok() const { return stmt_ != nullptr; }
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, std::int64_t value);
  Statement& BindBlob(int index, std::span<const std::uint8_t> bytes);
  Statement& BindNull(int index);

  // Runs the statement to its next row: true when a row is available.
  bool Step();
  // Runs a statement that returns no rows; true when it completed.
  bool Run();

  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  std::vector<std::uint8_t> Blob(int column) const;
  bool IsNull(int column) const;

 private:
  Db& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Db {
 public:
  // Opens or creates the database at `path` in WAL mode with the given busy timeout. On failure
  // *damaged (when given) tells whether the file is damaged or no database.
  static std::unique_ptr<Db> Open(const std::filesystem::path& path, int busy_timeout_ms,
                                  std::string* error, bool* damaged = nullptr);
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  bool Exec(const char* sql);
  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;
  // The message of the last failure (SQLite's, or one set by a statement).
  const std::string& error() const { return error_; }
  void set_error(std::string message) { error_ = std::move(message); }
  // True when the last failure was SQLite finding the file damaged or not a database at all.
  bool damaged() const;
  sqlite3* raw() { return db_; }
  // Calls on one connection are serialised; every public operation holds this while it runs.
  std::recursive_mutex& mutex() { return mutex_; }

 private:
  explicit Db(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::string error_;
  std::recursive_mutex mutex_;
};

// BEGIN IMMEDIATE on construction (so the write lock is taken before anything is read), ROLLBACK
// on destruction unless Commit() succeeded.
class Transaction {
 public:
  explicit Transaction(Db& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  bool ok() const { return began_; }
  bool Commit();

 private:
  Db& db_;
  std::lock_guard<std::recursive_mutex> lock_;
  bool began_ = false;
  bool done_ = false;
};

}  // namespace vtx52::platform
