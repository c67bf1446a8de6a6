#pragma once
// The rows of an SQLite query, read one at a time with columns by index or name, as the stores read their
// records.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

class FMDatabase;
class FMStatement;

// The rows of a query, read one at a time. Columns are found by index or by name (case-insensitive). Reads
// of a NULL column, an unknown column or outside a row answer 0, an empty text or empty bytes. The result set
// closes itself when next() runs past the last row, and when its database closes.
class FMResultSet {
 public:
  ~FMResultSet();
  FMResultSet(const FMResultSet&) = delete;
  FMResultSet& operator=(const FMResultSet&) = delete;

  // Steps to the next row; false at the end or on an error (the database then holds the error).
  bool next();
  bool hasAnotherRow() const { return hasRow_; }
  void close();
  bool isClosed() const { return !statement_; }
  const std::string& query() const { return query_; }

  int columnCount() const;
  // -1 when there is no such column.
  int columnIndexForName(const std::string& name) const;
  std::string columnNameForIndex(int index) const;

  bool columnIsNull(const std::string& name) const { return columnIndexIsNull(columnIndexForName(name)); }
  bool columnIndexIsNull(int index) const;
  int intForColumn(const std::string& name) const { return intForColumnIndex(columnIndexForName(name)); }
  int intForColumnIndex(int index) const;
  int64_t longLongIntForColumn(const std::string& name) const {
    return longLongIntForColumnIndex(columnIndexForName(name));
  }
  int64_t longLongIntForColumnIndex(int index) const;
  bool boolForColumn(const std::string& name) const { return boolForColumnIndex(columnIndexForName(name)); }
  bool boolForColumnIndex(int index) const { return longLongIntForColumnIndex(index) != 0; }
  double doubleForColumn(const std::string& name) const { return doubleForColumnIndex(columnIndexForName(name)); }
  double doubleForColumnIndex(int index) const;
  std::string stringForColumn(const std::string& name) const { return stringForColumnIndex(columnIndexForName(name)); }
  std::string stringForColumnIndex(int index) const;
  platform::Bytes dataForColumn(const std::string& name) const { return dataForColumnIndex(columnIndexForName(name)); }
  platform::Bytes dataForColumnIndex(int index) const;
  // The column as its stored kind: integer, double, text, bytes, or the null marker for NULL; None when there
  // is no such column or no current row.
  platform::Value objectForColumnName(const std::string& name) const {
    return objectForColumnIndex(columnIndexForName(name));
  }
  platform::Value objectForColumnIndex(int index) const;
  // The current row by column name (NULL columns as the null marker); empty without a current row.
  platform::Value::Dictionary resultDictionary() const;

 private:
  friend class FMDatabase;
  FMResultSet(std::shared_ptr<FMStatement> statement, FMDatabase* parent);
  bool readable(int index) const;

  std::shared_ptr<FMStatement> statement_;  // handed back to its database's cache when closed
  FMDatabase* parent_;                      // cleared when either side closes
  std::string query_;
  bool hasRow_ = false;
};
