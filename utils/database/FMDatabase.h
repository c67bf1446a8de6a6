#pragma once
// One connection to an SQLite file with bound-parameter statements and a cache of prepared statements, the
// layer under every store's database queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Value.h"
#include "utils/database/DatabaseError.h"
#include "utils/database/FMResultSet.h"

struct sqlite3;

// One connection to an SQLite file. Statements take their values as bound parameters: positional ("?") from
// a list, or named (":name") from a dictionary, such as a record's property dictionary. Every failing call
// answers false or nullptr and leaves its error in lastError(). A connection is used by one thread at a time
// (the queue of its file); destroying it closes it.
//
// Prepared statements are kept by their SQL text and reset after each use, so a statement that runs again
// is not compiled again; a statement still held by an open result set is not shared, and texts beyond the
// cache's size are prepared for one use.
class FMDatabase {
 public:
  explicit FMDatabase(std::string path);
  static std::shared_ptr<FMDatabase> databaseWithPath(const std::string& path);
  ~FMDatabase();
  FMDatabase(const FMDatabase&) = delete;
  FMDatabase& operator=(const FMDatabase&) = delete;

  const std::string& databasePath() const { return path_; }
  sqlite3* sqliteHandle() const { return db_; }

  // Opens read-write, creating the file when it does not exist.
  bool open();
  bool openWithFlags(int flags);
  bool close();
  bool isOpen() const { return db_ != nullptr; }
  // True when the connection was opened read-only (SQLite falls back to that when the file is not writable
  // at opening); it stays so until it is opened again.
  bool isReadOnly() const;

  bool executeUpdate(std::string_view sql, const std::vector<platform::Value>& arguments = {});
  bool executeUpdateWithParameterDictionary(std::string_view sql, const platform::Value::Dictionary& parameters);
  std::shared_ptr<FMResultSet> executeQuery(std::string_view sql, const std::vector<platform::Value>& arguments = {});
  std::shared_ptr<FMResultSet> executeQueryWithParameterDictionary(std::string_view sql,
                                                                   const platform::Value::Dictionary& parameters);
  // Runs several statements separated by ";" without parameters (schema scripts).
  bool executeStatements(const std::string& sql);

  int64_t lastInsertRowId() const;
  int changes() const;

  // "begin exclusive transaction", "begin deferred transaction", "commit transaction", "rollback transaction".
  bool beginTransaction();
  bool beginDeferredTransaction();
  bool commit();
  bool rollback();
  // True while a transaction is open on the connection.
  bool inTransaction() const;

  bool startSavePointWithName(const std::string& name, DatabaseError* error);
  bool releaseSavePointWithName(const std::string& name, DatabaseError* error);
  bool rollbackToSavePointWithName(const std::string& name, DatabaseError* error);

  DatabaseError lastError() const { return lastError_; }
  int lastErrorCode() const { return lastError_.code; }
  const std::string& lastErrorMessage() const { return lastError_.message; }
  bool hadError() const;

  bool hasOpenResultSets() const { return !openResultSets_.empty(); }
  void closeOpenResultSets();

  // The schema version kept in "PRAGMA user_version".
  int userVersion();
  bool setUserVersion(int version);

  // How long a statement waits for another connection's lock before failing (default 2 s).
  void setMaxBusyRetryTimeInterval(double seconds);
  double maxBusyRetryTimeInterval() const { return busyTimeout_; }
  // Called with the text of every statement the connection starts (diagnostics).
  void setTraceHandler(std::function<void(const std::string& sql)> handler);

  // ---- Repeated row updates: one statement bound straight from the caller's values and run many times
  // A statement held for as long as the handle lives (taken from the cache, and put back afterwards). Bind
  // every parameter through statement()'s typed binds, then run(). For row changes, not schema changes.
  class PreparedUpdate {
   public:
    PreparedUpdate() = default;
    PreparedUpdate(PreparedUpdate&& other) noexcept;
    PreparedUpdate& operator=(PreparedUpdate&& other) noexcept;
    ~PreparedUpdate();
    explicit operator bool() const { return statement_ != nullptr; }
    FMStatement& statement() { return *statement_; }
    // Steps the statement and rewinds it for the next binds; false with the database's error when a bind
    // (`bound` false) or the step failed.
    bool run(bool bound = true);

   private:
    friend class FMDatabase;
    void release();
    FMDatabase* db_ = nullptr;
    std::shared_ptr<FMStatement> statement_;
  };
  // An empty handle, with the error in lastError(), when the text does not compile.
  PreparedUpdate prepareUpdate(std::string_view sql);

  // How many prepared statements are kept for reuse, and dropping them all (finalized unless in use).
  static constexpr size_t kMaxCachedStatements = 128;
  size_t cachedStatementCount() const { return cachedStatements_.size(); }
  void clearCachedStatements();

 private:
  friend class FMResultSet;
  // A statement for the text, ready to bind: the cached one when it is free, else a new one (cached when
  // there is room). Hand it back with releaseStatement.
  std::shared_ptr<FMStatement> prepare(std::string_view sql);
  static void releaseStatement(FMStatement& statement);
  bool runUpdate(FMStatement& statement);
  bool executeSimple(std::string_view sql, DatabaseError* error = nullptr);
  void setSqliteError();
  void setError(int code, std::string message);
  void clearError();
  void resultSetDidClose(FMResultSet* resultSet) { openResultSets_.erase(resultSet); }
  void applyTrace();

  std::string path_;
  sqlite3* db_ = nullptr;
  DatabaseError lastError_;
  std::set<FMResultSet*> openResultSets_;
  double busyTimeout_ = 2.0;
  std::function<void(const std::string&)> trace_;
  // Found by the text as given, without making a string of it.
  struct SqlHash {
    using is_transparent = void;
    size_t operator()(std::string_view sql) const { return std::hash<std::string_view>{}(sql); }
  };
  std::unordered_map<std::string, std::shared_ptr<FMStatement>, SqlHash, std::equal_to<>> cachedStatements_;
};
