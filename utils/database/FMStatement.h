#pragma once
// One prepared SQLite statement with its bound parameters, finalized when destroyed or kept in its
// connection's statement cache.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "utils/database/DatabaseError.h"

struct sqlite3_stmt;

// One prepared SQLite statement, finalized when destroyed. Values are always bound as parameters, never
// written into the SQL text. A statement kept in its database's cache is reset after each use instead.
class FMStatement {
 public:
  FMStatement(sqlite3_stmt* statement, std::string query);
  ~FMStatement();
  FMStatement(const FMStatement&) = delete;
  FMStatement& operator=(const FMStatement&) = delete;

  sqlite3_stmt* statement() const { return statement_; }
  const std::string& query() const { return query_; }
  int parameterCount() const;

  // Binds the arguments to the parameters 1..n in order; their number must equal the statement's, so
  // every parameter is bound anew.
  bool bindArguments(const std::vector<platform::Value>& arguments, DatabaseError* error);
  // Binds each named parameter (":name", "@name" or "$name") to the entry of that name; parameters without
  // an entry stay NULL.
  bool bindParameterDictionary(const platform::Value::Dictionary& parameters, DatabaseError* error);

  // Typed binds of one parameter (1-based), straight from the caller's values without boxing them; texts are
  // copied by SQLite. Absent optionals bind NULL. A caller binding this way binds every parameter of each
  // use.
  bool bindNull(int index);
  bool bindInt64(int index, int64_t value);
  bool bindDouble(int index, double value);
  bool bindText(int index, std::string_view text);
  template <class T>
  bool bindOptionalInt(int index, const std::optional<T>& value) {
    return value ? bindInt64(index, static_cast<int64_t>(*value)) : bindNull(index);
  }
  bool bindOptionalText(int index, const std::optional<std::string>& text) {
    return text ? bindText(index, *text) : bindNull(index);
  }

  // Ready for the next use: rewound (the next use binds its parameters anew).
  void reset();
  void close();

  // The index of the first column with that name (case-insensitive), -1 when none; the names are read
  // once per use.
  int columnIndexForName(const std::string& name) const;

  // Kept by the database for reuse, and currently handed out.
  bool isCached() const { return cached_; }
  void setCached(bool cached) { cached_ = cached; }
  bool inUse() const { return inUse_; }
  void setInUse(bool inUse) { inUse_ = inUse; }

 private:
  bool bindValue(int index, const platform::Value& value, DatabaseError* error);

  sqlite3_stmt* statement_;
  std::string query_;
  bool cached_ = false;
  bool inUse_ = false;
  mutable std::vector<std::string> columnNames_;  // filled on the first lookup by name of a use
  mutable bool namesRead_ = false;
};
