/*
 * Converts between SQLite columns and optional C++ values, and wraps a few statement and clock
 * helpers. The index-based reads go through filterNullObjectForColumnIndex, which folds NULL into
 * one absent form before the kind of value is tested. The named-parameter update scans its SQL
 * first, so an incomplete dictionary is caught before the database is touched.
 */
#include "service/storage/base/StorageValues.h"

#include <cctype>
#include <cmath>

#include "platform/core/Clock.h"
#include "utils/database/FMDatabase.h"
#include "utils/database/FMResultSet.h"

std::optional<int32_t> intColumn(const FMResultSet& rs, const std::string& name) {
  // The optional always holds a number here, unlike in textColumn.
  return static_cast<int32_t>(rs.intForColumn(name));
}

std::optional<std::string> textColumn(const FMResultSet& rs, const std::string& name) {
  const int index = rs.columnIndexForName(name);
  // A column the result doesn't have reads the same as NULL.
  if (index < 0 || rs.columnIndexIsNull(index)) return std::nullopt;
  return rs.stringForColumnIndex(index);
}

platform::Value filterNullObjectForColumnIndex(const FMResultSet& rs, int index) {
  platform::Value v = rs.objectForColumnIndex(index);
  return v.isNull() ? platform::Value() : v;
}

std::optional<int64_t> numberForColumnIndex(const FMResultSet& rs, int index) {
  platform::Value v = filterNullObjectForColumnIndex(rs, index);
  if (v.isInt() || v.isBool()) return v.asInt();
  // The cast drops the fraction: 3.9 gives 3 and -3.9 gives -3.
  if (v.isDouble()) return static_cast<int64_t>(v.asDouble());
  return std::nullopt;
}

std::optional<std::string> textForColumnIndex(const FMResultSet& rs, int index) {
  platform::Value v = filterNullObjectForColumnIndex(rs, index);
  if (v.isString()) return v.asString();
  if (v.isBytes()) return std::string(v.asBytes().begin(), v.asBytes().end());
  // Integers become decimal text, 42 giving "42"; a double falls through to absent.
  if (v.isInt()) return std::to_string(v.asInt());
  return std::nullopt;
}

bool rowExists(FMDatabase& db, const std::string& sql, const std::vector<platform::Value>& arguments) {
  auto rs = db.executeQuery(sql, arguments);
  // A failed query answers the same as no rows.
  if (!rs) return false;
  const bool found = rs->next();
  rs->close();
  return found;
}

namespace {

// The ":name" parameters of a statement, in order. Our statements carry no quoted ':'.
std::vector<std::string> namedParameters(const std::string& sql) {
  std::vector<std::string> names;
  for (size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] != ':') continue;
    size_t j = i + 1;
    while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
    if (j > i + 1) names.push_back(sql.substr(i + 1, j - i - 1));
    // The loop's ++i then resumes just after the name: "a=:sid,b=:n_1" yields sid and n_1, and a
    // lone ':' yields nothing.
    i = j - 1;
  }
  return names;
}

}  // namespace

bool executeUpdateWithRequiredParameters(FMDatabase& db, const std::string& sql,
                                         const platform::Value::Dictionary& parameters,
                                         std::string* missing) {
  for (const auto& name : namedParameters(sql)) {
    auto it = parameters.find(name);
    // An entry holding None counts as missing too.
    if (it == parameters.end() || it->second.isNone()) {
      if (missing) *missing = name;
      return false;
    }
  }
  return db.executeUpdateWithParameterDictionary(sql, parameters);
}

int32_t storageCurrentTime() { return static_cast<int32_t>(platform::Clock::current().nowSeconds()); }

uint32_t storageReferenceDateTime() {
  // Rounds down before the cast, so fractions of a second never round up.
  return static_cast<uint32_t>(
      static_cast<int64_t>(std::floor(platform::Clock::current().sinceReferenceDate())));
}
