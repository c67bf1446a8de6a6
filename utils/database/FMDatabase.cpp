/*
 * Wraps one SQLite connection: opening and closing, running SQL with bound values, transactions,
 * save points and tracing. Updates and queries get a statement from prepare(), which reuses kept
 * ones by their SQL text, and bind it. An update is then stepped to its end, while a query hands
 * the statement to a result set. releaseStatement() returns a kept statement to the cache and
 * closes any other. Failures land in lastError_, which later calls overwrite, so it has to be read
 * straight after a failed call.
 */
#include "utils/database/FMDatabase.h"

#include <sqlite3.h>

#include <strings.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "utils/database/FMStatement.h"

namespace {

// Save-point names go into the SQL text between single quotes; a quote inside is doubled.
std::string quoted(const std::string& name) {
  // The name it's becomes 'it''s'; left single, the inner quote would end the name early.
  std::string out = "'";
  for (char c : name) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Whether a statement changes the schema (CREATE, DROP or ALTER): kept statements are dropped after it, so
// that none answers the columns of a table as it was.
bool changesSchema(std::string_view sql) {
  size_t at = sql.find_first_not_of(" \t\r\n");
  if (at == std::string::npos) return false;
  for (const char* verb : {"create", "drop", "alter"}) {
    const size_t n = std::strlen(verb);
    // The length test comes first because a string_view has no terminator to stop the comparison.
    // Only the opening letters count, in either case, and a chance match costs no more than
    // refilling the cache.
    if (sql.size() - at >= n && ::strncasecmp(sql.data() + at, verb, n) == 0) return true;
  }
  return false;
}

// Runs its action when the scope ends: a statement goes back to the cache however the update ends.
template <class Action>
struct ScopeExit {
  Action action;
  ~ScopeExit() { action(); }
};
template <class Action>
ScopeExit(Action) -> ScopeExit<Action>;

}  // namespace

FMDatabase::FMDatabase(std::string path) : path_(std::move(path)) {}

std::shared_ptr<FMDatabase> FMDatabase::databaseWithPath(const std::string& path) {
  return std::make_shared<FMDatabase>(path);
}

FMDatabase::~FMDatabase() { close(); }

bool FMDatabase::open() { return openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); }

bool FMDatabase::openWithFlags(int flags) {
  // A connection that is already open stays as it is, and the flags of this call have no effect.
  if (db_) return true;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close. SQLite usually hands
    // out a handle even when opening fails, and it must be closed; closing null does nothing.
    setError(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return false;
  }
  db_ = db;
  // Codes stay the primary ones, such as SQLITE_CONSTRAINT rather than SQLITE_CONSTRAINT_UNIQUE.
  sqlite3_extended_result_codes(db_, 0);
  // SQLite holds the timeout and the trace per connection, so values set while closed, or before a
  // reopening, are applied here.
  setMaxBusyRetryTimeInterval(busyTimeout_);
  applyTrace();
  clearError();
  return true;
}

bool FMDatabase::isReadOnly() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }

bool FMDatabase::close() {
  if (!db_) return true;
  // sqlite3_close answers SQLITE_BUSY while a statement is unfinalized, so result sets give up
  // theirs first and the cache follows.
  closeOpenResultSets();
  clearCachedStatements();
  int rc = sqlite3_close(db_);
  if (rc == SQLITE_BUSY) {
    // Statements that escaped their result sets would keep the connection alive.
    while (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr)) sqlite3_finalize(s);
    rc = sqlite3_close(db_);
  }
  if (rc != SQLITE_OK) {
    setSqliteError();
    sqlite3_close_v2(db_);  // closes as soon as nothing holds it
  }
  db_ = nullptr;
  return rc == SQLITE_OK;
}

void FMDatabase::closeOpenResultSets() {
  // The loop runs over a copy, so a result set that leaves openResultSets_ as it closes cannot
  // invalidate the iteration.
  auto sets = openResultSets_;
  for (FMResultSet* rs : sets) rs->close();
  openResultSets_.clear();
}

void FMDatabase::setSqliteError() {
  if (db_) setError(sqlite3_errcode(db_), sqlite3_errmsg(db_));
}

void FMDatabase::setError(int code, std::string message) { lastError_ = {code, std::move(message)}; }

void FMDatabase::clearError() { lastError_ = {SQLITE_OK, "not an error"}; }

bool FMDatabase::hadError() const {
  // SQLITE_ROW and SQLITE_DONE are a step's normal answers, not failures.
  return lastError_.code != SQLITE_OK && lastError_.code != SQLITE_ROW && lastError_.code != SQLITE_DONE;
}

void FMDatabase::clearCachedStatements() {
  for (auto& [sql, statement] : cachedStatements_) statement->setCached(false);  // finalized when released
  cachedStatements_.clear();
}

// A statement dropped from the cache while in use has lost its cached mark, so it is closed here
// instead of being kept.
void FMDatabase::releaseStatement(FMStatement& statement) {
  if (statement.isCached()) {
    statement.reset();
    statement.setInUse(false);
  } else {
    statement.close();
  }
}

// Answers a statement marked in use, which must end in releaseStatement(), or null with the reason
// in lastError_.
std::shared_ptr<FMStatement> FMDatabase::prepare(std::string_view sql) {
  if (!db_) {
    setError(SQLITE_MISUSE, "the database is not open");
    return nullptr;
  }
  auto cached = cachedStatements_.find(sql);
  // A kept statement that is in use, say by a result set still being read, cannot be bound again
  // without disturbing its user. The same SQL then gets a second statement, which is not kept.
  if (cached != cachedStatements_.end() && !cached->second->inUse()) {
    cached->second->setInUse(true);
    return cached->second;
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  // For blank or comment-only text SQLite answers SQLITE_OK and a null statement, so that case
  // needs an error of its own.
  if (rc != SQLITE_OK || !stmt) {
    if (rc != SQLITE_OK)
      setSqliteError();
    else
      setError(SQLITE_MISUSE, "the statement is empty");
    sqlite3_finalize(stmt);
    return nullptr;
  }
  auto statement = std::make_shared<FMStatement>(stmt, std::string(sql));
  statement->setInUse(true);
  // When the cache is full, new texts go uncached; nothing is evicted to make room.
  if (cached == cachedStatements_.end() && cachedStatements_.size() < kMaxCachedStatements) {
    statement->setCached(true);
    cachedStatements_.emplace(std::string(sql), statement);
  }
  return statement;
}

bool FMDatabase::runUpdate(FMStatement& statement) {
  int rc;
  // Rows that a statement happens to answer (some pragmas do) are stepped over.
  while ((rc = sqlite3_step(statement.statement())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    setSqliteError();
    return false;
  }
  clearError();
  return true;
}

bool FMDatabase::executeUpdate(std::string_view sql, const std::vector<platform::Value>& arguments) {
  auto statement = prepare(sql);
  if (!statement) return false;
  ScopeExit release{[&] { releaseStatement(*statement); }};
  DatabaseError error;
  if (!statement->bindArguments(arguments, &error)) {
    lastError_ = error;
    return false;
  }
  const bool ok = runUpdate(*statement);
  // The statement just run may itself be in the cache. Clearing takes away its cached mark, the
  // local pointer keeps it alive, and the scope's end then closes it.
  if (changesSchema(sql)) clearCachedStatements();
  return ok;
}

// After a failed prepare the answer is empty: its run() gives false and lastError_ holds the
// reason. Otherwise the statement stays in use across runs until the object releases it.
FMDatabase::PreparedUpdate FMDatabase::prepareUpdate(std::string_view sql) {
  PreparedUpdate update;
  update.statement_ = prepare(sql);
  if (update.statement_) update.db_ = this;
  return update;
}

FMDatabase::PreparedUpdate::PreparedUpdate(PreparedUpdate&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), statement_(std::move(other.statement_)) {}

FMDatabase::PreparedUpdate& FMDatabase::PreparedUpdate::operator=(PreparedUpdate&& other) noexcept {
  if (this != &other) {
    // Without this the old statement would stay marked in use, and the cache could not serve its
    // SQL again.
    release();
    db_ = std::exchange(other.db_, nullptr);
    statement_ = std::move(other.statement_);
  }
  return *this;
}

FMDatabase::PreparedUpdate::~PreparedUpdate() { release(); }

void FMDatabase::PreparedUpdate::release() {
  if (statement_) releaseStatement(*statement_);
  statement_.reset();
  db_ = nullptr;
}

// `bound` tells whether binding the values worked; if not, nothing is stepped and the connection's
// current error is recorded.
bool FMDatabase::PreparedUpdate::run(bool bound) {
  if (!statement_ || !db_) return false;
  bool ok = false;
  if (!bound)
    db_->setSqliteError();
  else
    ok = db_->runUpdate(*statement_);
  // Makes the statement ready for another run. The error was copied beforehand, so the reset
  // cannot alter lastError_.
  sqlite3_reset(statement_->statement());
  return ok;
}

bool FMDatabase::executeUpdateWithParameterDictionary(std::string_view sql,
                                                      const platform::Value::Dictionary& parameters) {
  auto statement = prepare(sql);
  if (!statement) return false;
  ScopeExit release{[&] { releaseStatement(*statement); }};
  DatabaseError error;
  if (!statement->bindParameterDictionary(parameters, &error)) {
    lastError_ = error;
    return false;
  }
  const bool ok = runUpdate(*statement);
  if (changesSchema(sql)) clearCachedStatements();
  return ok;
}

std::shared_ptr<FMResultSet> FMDatabase::executeQuery(std::string_view sql,
                                                      const std::vector<platform::Value>& arguments) {
  auto statement = prepare(sql);
  if (!statement) return nullptr;
  DatabaseError error;
  if (!statement->bindArguments(arguments, &error)) {
    // There is no ScopeExit here, because on success the statement passes to the result set; only
    // a failed binding has to release it.
    releaseStatement(*statement);
    lastError_ = error;
    return nullptr;
  }
  std::shared_ptr<FMResultSet> rs(new FMResultSet(std::move(statement), this));
  // The set holds bare pointers: it lets close() reach result sets still open but does not keep
  // them alive.
  openResultSets_.insert(rs.get());
  clearError();
  return rs;
}

std::shared_ptr<FMResultSet> FMDatabase::executeQueryWithParameterDictionary(
    std::string_view sql, const platform::Value::Dictionary& parameters) {
  auto statement = prepare(sql);
  if (!statement) return nullptr;
  DatabaseError error;
  if (!statement->bindParameterDictionary(parameters, &error)) {
    releaseStatement(*statement);
    lastError_ = error;
    return nullptr;
  }
  std::shared_ptr<FMResultSet> rs(new FMResultSet(std::move(statement), this));
  openResultSets_.insert(rs.get());
  clearError();
  return rs;
}

bool FMDatabase::executeStatements(const std::string& sql) {
  if (!db_) {
    setError(SQLITE_MISUSE, "the database is not open");
    return false;
  }
  char* message = nullptr;
  clearCachedStatements();  // a script may change the schema
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // setError takes its own copy, so SQLite's message can be freed next.
    setError(rc, message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return false;
  }
  clearError();
  return true;
}

bool FMDatabase::executeSimple(std::string_view sql, DatabaseError* error) {
  bool ok = executeUpdate(sql);
  // `error` is written only on failure; after a success it keeps its earlier content.
  if (!ok && error) *error = lastError_;
  return ok;
}

int64_t FMDatabase::lastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

int FMDatabase::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

// Takes its lock at once, so a conflict with another connection shows here; the deferred form
// waits until the first read or write.
bool FMDatabase::beginTransaction() { return executeSimple("begin exclusive transaction"); }
bool FMDatabase::beginDeferredTransaction() { return executeSimple("begin deferred transaction"); }
bool FMDatabase::commit() { return executeSimple("commit transaction"); }
bool FMDatabase::rollback() { return executeSimple("rollback transaction"); }

// Autocommit is off inside a transaction, including one that a save point opened by itself.
bool FMDatabase::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

bool FMDatabase::startSavePointWithName(const std::string& name, DatabaseError* error) {
  return executeSimple("savepoint " + quoted(name) + ";", error);
}

bool FMDatabase::releaseSavePointWithName(const std::string& name, DatabaseError* error) {
  return executeSimple("release savepoint " + quoted(name) + ";", error);
}

// Undoes the work since the save point but leaves it open; it still has to be released or its
// transaction ended.
bool FMDatabase::rollbackToSavePointWithName(const std::string& name, DatabaseError* error) {
  return executeSimple("rollback transaction to savepoint " + quoted(name) + ";", error);
}

int FMDatabase::userVersion() {
  auto rs = executeQuery("PRAGMA user_version");
  // A failure answers 0, the same as a database whose version was never set.
  if (!rs || !rs->next()) return 0;
  int version = rs->intForColumnIndex(0);
  rs->close();
  return version;
}

bool FMDatabase::setUserVersion(int version) {
  return executeUpdate("PRAGMA user_version = " + std::to_string(version));
}

void FMDatabase::setMaxBusyRetryTimeInterval(double seconds) {
  busyTimeout_ = seconds;
  // 0.25 seconds become 250 ms; zero or less turns the waiting off, so a locked database fails at
  // once.
  if (db_) sqlite3_busy_timeout(db_, seconds > 0 ? static_cast<int>(std::lround(seconds * 1000)) : 0);
}

void FMDatabase::setTraceHandler(std::function<void(const std::string& sql)> handler) {
  trace_ = std::move(handler);
  applyTrace();
}

void FMDatabase::applyTrace() {
  if (!db_) return;
  if (!trace_) {
    // An event mask of 0 with no callback switches tracing off.
    sqlite3_trace_v2(db_, 0, nullptr, nullptr);
    return;
  }
  // A captureless lambda is needed for the C callback, so the object travels as the context
  // pointer. The text holds placeholders, not the bound values.
  sqlite3_trace_v2(
      db_, SQLITE_TRACE_STMT,
      [](unsigned, void* context, void*, void* text) -> int {
        auto* self = static_cast<FMDatabase*>(context);
        const char* sql = static_cast<const char*>(text);
        // Statements inside triggers arrive as comments; only the connection's own statements are traced.
        if (self->trace_ && sql && !(sql[0] == '-' && sql[1] == '-')) self->trace_(sql);
        return 0;
      },
      this);
}
