/*
 * Reads the rows of a running statement and hands the statement back when reading ends. Stepping
 * sets the current row, and the column readers check for that row before they touch SQLite, so a
 * misplaced read answers a default. The end of the rows, an error, an explicit close and
 * destruction all lead to the same close, which releases the statement and tells the database.
 * Name lookups are left to the statement, which keeps the column names.
 */
#include "utils/database/FMResultSet.h"

#include <sqlite3.h>

#include "utils/database/FMDatabase.h"
#include "utils/database/FMStatement.h"

// The parameter is empty after the move, so the text is taken from the member, which is declared
// before query_ and therefore set first. The statement must not be null. The copied text outlives
// close().
FMResultSet::FMResultSet(std::shared_ptr<FMStatement> statement, FMDatabase* parent)
    : statement_(std::move(statement)), parent_(parent), query_(statement_->query()) {}

FMResultSet::~FMResultSet() { close(); }

// May be called repeatedly: the statement and the parent are each dropped on the first call.
void FMResultSet::close() {
  hasRow_ = false;
  if (statement_) {
    FMDatabase::releaseStatement(*statement_);
    statement_.reset();
  }
  if (parent_) {
    // The member is cleared before the call, so a close() reached again from the database finds no
    // parent and does not report twice.
    FMDatabase* parent = parent_;
    parent_ = nullptr;
    parent->resultSetDidClose(this);
  }
}

bool FMResultSet::next() {
  // Without this check, a call after the end could start the query over, since SQLite resets a
  // finished statement when it is stepped again.
  if (!statement_) return false;
  int rc = sqlite3_step(statement_->statement());
  if (rc == SQLITE_ROW) {
    hasRow_ = true;
    if (parent_) parent_->clearError();
    return true;
  }
  // The error has to be recorded before close(), which resets the statement and clears parent_.
  if (rc != SQLITE_DONE && parent_) parent_->setSqliteError();
  close();
  return false;
}

int FMResultSet::columnCount() const { return statement_ ? sqlite3_column_count(statement_->statement()) : 0; }

int FMResultSet::columnIndexForName(const std::string& name) const {
  return statement_ ? statement_->columnIndexForName(name) : -1;
}

std::string FMResultSet::columnNameForIndex(int index) const {
  if (!statement_ || index < 0 || index >= columnCount()) return {};
  const char* column = sqlite3_column_name(statement_->statement(), index);
  return column ? column : "";
}

// SQLite leaves column reads without a current row undefined, so the value readers pass through
// this check.
bool FMResultSet::readable(int index) const {
  return statement_ && hasRow_ && index >= 0 && index < columnCount();
}

bool FMResultSet::columnIndexIsNull(int index) const {
  return !readable(index) || sqlite3_column_type(statement_->statement(), index) == SQLITE_NULL;
}

int FMResultSet::intForColumnIndex(int index) const {
  return readable(index) ? sqlite3_column_int(statement_->statement(), index) : 0;
}

int64_t FMResultSet::longLongIntForColumnIndex(int index) const {
  return readable(index) ? sqlite3_column_int64(statement_->statement(), index) : 0;
}

double FMResultSet::doubleForColumnIndex(int index) const {
  return readable(index) ? sqlite3_column_double(statement_->statement(), index) : 0;
}

std::string FMResultSet::stringForColumnIndex(int index) const {
  // The type is checked before the text is requested, because SQLite may convert the column in
  // place and its type is undefined afterwards.
  if (columnIndexIsNull(index)) return {};
  sqlite3_stmt* s = statement_->statement();
  const unsigned char* text = sqlite3_column_text(s, index);
  // The size is asked after the text, so it counts the bytes of the converted form. Using it
  // instead of a terminator keeps zero bytes inside the text.
  int size = sqlite3_column_bytes(s, index);
  return text && size > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
}

platform::Bytes FMResultSet::dataForColumnIndex(int index) const {
  if (columnIndexIsNull(index)) return {};
  sqlite3_stmt* s = statement_->statement();
  const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(s, index));
  int size = sqlite3_column_bytes(s, index);
  return blob && size > 0 ? platform::Bytes(blob, blob + size) : platform::Bytes();
}

platform::Value FMResultSet::objectForColumnIndex(int index) const {
  if (!readable(index)) return {};
  switch (sqlite3_column_type(statement_->statement(), index)) {
    case SQLITE_INTEGER: return platform::Value(longLongIntForColumnIndex(index));
    case SQLITE_FLOAT: return platform::Value(doubleForColumnIndex(index));
    case SQLITE_TEXT: return platform::Value(stringForColumnIndex(index));
    case SQLITE_BLOB: return platform::Value(dataForColumnIndex(index));
    default: return platform::Value::null();
  }
}

// Keys keep the spelling SQLite reports: "identifier as Id" gives the key Id.
platform::Value::Dictionary FMResultSet::resultDictionary() const {
  platform::Value::Dictionary row;
  if (!statement_ || !hasRow_) return row;
  const int n = columnCount();
  for (int i = 0; i < n; ++i) row.emplace(columnNameForIndex(i), objectForColumnIndex(i));
  return row;
}
