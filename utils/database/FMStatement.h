#pragma once
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "utils/database/DatabaseError.h"

struct sqlite3_stmt;

// One prepared SQLite statement, finalized when destroyed. Values are always bound as parameters, never
// written into the SQL text.
class FMStatement {
 public:
  FMStatement(sqlite3_stmt* statement, std::string query);
  ~FMStatement();
  FMStatement(const FMStatement&) = delete;
  FMStatement& operator=(const FMStatement&) = delete;

  sqlite3_stmt* statement() const { return statement_; }
  const std::string& query() const { return query_; }
  int parameterCount() const;

  // Binds the arguments to the parameters 1..n in order; their number must equal the statement's.
  bool bindArguments(const std::vector<platform::Value>& arguments, DatabaseError* error);
  // Binds each named parameter (":name", "@name" or "$name") to the entry of that name; parameters without
  // an entry stay NULL.
  bool bindParameterDictionary(const platform::Value::Dictionary& parameters, DatabaseError* error);

  void reset();
  void close();

 private:
  bool bindValue(int index, const platform::Value& value, DatabaseError* error);

  sqlite3_stmt* statement_;
  std::string query_;
};
