/*
 * Owns one prepared SQLite statement and fills its parameters. Boxed values, whether given by
 * position or by name, pass through one conversion that reports an error, while the typed binds
 * call SQLite directly and answer only success or failure. A statement is meant to be used many
 * times: reset makes it ready for new binds and forgets the column names read during the last use.
 * The handle is finalized on close or destruction.
 */
#include "utils/database/FMStatement.h"

#include <sqlite3.h>
#include <strings.h>

FMStatement::FMStatement(sqlite3_stmt* statement, std::string query)
    : statement_(statement), query_(std::move(query)) {}

FMStatement::~FMStatement() { close(); }

int FMStatement::parameterCount() const { return statement_ ? sqlite3_bind_parameter_count(statement_) : 0; }

// SQLite refuses new binds on a statement that has been stepped and not reset. Resetting keeps the
// old bindings, so the next use must overwrite or clear them.
void FMStatement::reset() {
  namesRead_ = false;  // the next use may see other columns, once a schema change has re-prepared it
  if (!statement_) return;
  sqlite3_reset(statement_);
}

// Names are read on the first lookup and kept until reset(), so reading many columns per row does
// not ask SQLite again. When two columns share a name, the leftmost wins.
int FMStatement::columnIndexForName(const std::string& name) const {
  if (!statement_) return -1;
  if (!namesRead_) {
    const int n = sqlite3_column_count(statement_);
    columnNames_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const char* column = sqlite3_column_name(statement_, i);
      columnNames_[static_cast<size_t>(i)] = column ? column : "";
    }
    namesRead_ = true;
  }
  // strcasecmp stops at a zero byte, so the sizes are compared too; otherwise "id" followed by a
  // zero byte and more text would match "id".
  for (size_t i = 0; i < columnNames_.size(); ++i)
    if (columnNames_[i].size() == name.size() && ::strcasecmp(columnNames_[i].c_str(), name.c_str()) == 0)
      return static_cast<int>(i);
  return -1;
}

void FMStatement::close() {
  if (statement_) sqlite3_finalize(statement_);
  // Cleared so that the destructor does not finalize the handle a second time after an explicit
  // close().
  statement_ = nullptr;
}

// Parameters are numbered from 1. The error is written only on failure and may be null.
bool FMStatement::bindValue(int index, const platform::Value& v, DatabaseError* error) {
  using Kind = platform::Value::Kind;
  int rc = SQLITE_OK;
  switch (v.kind()) {
    case Kind::None:
    case Kind::Null: rc = sqlite3_bind_null(statement_, index); break;
    case Kind::Bool: rc = sqlite3_bind_int(statement_, index, v.asBool() ? 1 : 0); break;
    case Kind::Int: rc = sqlite3_bind_int64(statement_, index, v.asInt()); break;
    case Kind::Double: rc = sqlite3_bind_double(statement_, index, v.asDouble()); break;
    case Kind::String: {
      const std::string& s = v.asString();
      // SQLITE_TRANSIENT makes SQLite copy the text, so the value may be destroyed before the
      // statement is stepped.
      rc = sqlite3_bind_text64(statement_, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    case Kind::Bytes: {
      const platform::Bytes& b = v.asBytes();
      // An empty blob stays a blob rather than becoming NULL.
      rc = b.empty() ? sqlite3_bind_zeroblob(statement_, index, 0)
                     : sqlite3_bind_blob64(statement_, index, b.data(), b.size(), SQLITE_TRANSIENT);
      break;
    }
    default:
      if (error) *error = {SQLITE_MISMATCH, "cannot bind a value of this kind to parameter " + std::to_string(index)};
      return false;
  }
  if (rc == SQLITE_OK) return true;
  if (error) *error = {rc, sqlite3_errstr(rc)};
  return false;
}

bool FMStatement::bindNull(int index) { return sqlite3_bind_null(statement_, index) == SQLITE_OK; }

bool FMStatement::bindInt64(int index, int64_t value) {
  return sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
}

bool FMStatement::bindDouble(int index, double value) {
  return sqlite3_bind_double(statement_, index, value) == SQLITE_OK;
}

bool FMStatement::bindText(int index, std::string_view text) {
  return sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
         SQLITE_OK;
}

bool FMStatement::bindArguments(const std::vector<platform::Value>& arguments, DatabaseError* error) {
  const int count = parameterCount();
  // An exact count means that all parameters are overwritten below, so nothing bound by an earlier
  // use can survive.
  if (static_cast<size_t>(count) != arguments.size()) {
    if (error)
      *error = {SQLITE_RANGE, "the bind count (" + std::to_string(arguments.size()) +
                                  ") is not correct for the number of variables (" + std::to_string(count) + ")"};
    return false;
  }
  // Arguments count from 0 and parameters from 1: argument 0 goes to parameter 1.
  for (int i = 0; i < count; ++i)
    if (!bindValue(i + 1, arguments[static_cast<size_t>(i)], error)) return false;
  return true;
}

bool FMStatement::bindParameterDictionary(const platform::Value::Dictionary& parameters, DatabaseError* error) {
  // Parameters without an entry must be NULL, whatever an earlier use bound to them.
  if (statement_) sqlite3_clear_bindings(statement_);
  const int count = parameterCount();
  for (int i = 1; i <= count; ++i) {
    const char* name = sqlite3_bind_parameter_name(statement_, i);
    if (!name || !name[0] || !name[1]) continue;  // a positional "?" has no name
    // SQLite reports the name with its prefix, so ":identifier" is looked up as "identifier". A
    // parameter without an entry stays NULL from the clearing above.
    auto it = parameters.find(name + 1);
    if (it == parameters.end()) continue;
    if (!bindValue(i, it->second, error)) return false;
  }
  return true;
}
