// The raw twin of the IM store's conversation pages: the same page queries (the newest taken in first,
// then those taken in before a row, with the rows' bubble data) over one read-only connection with prepared statements,
// straight through the sqlite3 C API.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivobench {

// Owns the connection and the prepared statements in statements_. A caller walks back through a
// conversation by calling page() first without a bound and then with the order of the last row it
// received.
class RawImPages {
 public:
  RawImPages(const std::string& path, uint32_t peer, int pageSize) : peer_(peer), pageSize_(pageSize) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
  }
  // Statements are finalized before the close, because sqlite3_close refuses to close a connection
  // that still has live statements.
  ~RawImPages() {
    for (auto& [sql, s] : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  struct Row {
    uint32_t id = 0;
    int64_t order = 0;  // the row's id: the order it was taken in
    int direction = 0, state = 0;
    std::string text, bubble;
    double sendTime = 0, recvTime = 0;
  };

  // Returns at most pageSize_ rows, newest first, and an empty vector past the oldest. With rowids
  // 1 to 50 for the peer and a page size of 20, the first call gives 50 down to 31, and page(31)
  // then gives 30 down to 11.
  std::vector<Row> page(std::optional<int64_t> olderThan) {
    // One transaction spans both queries, so the messages and their bubble data come from the same
    // snapshot of the database.
    run(statement("begin deferred transaction"));
    std::vector<Row> rows;
    sqlite3_stmt* s =
        olderThan
            ? statement(
                  "SELECT msg_id, msg_direction, msg_state, msg_text, send_time, recv_time, rowid FROM "
                  "ImMessages WHERE (peer_id = ? AND rowid < ?) ORDER BY rowid DESC LIMIT ?")
            : statement(
                  "SELECT msg_id, msg_direction, msg_state, msg_text, send_time, recv_time, rowid FROM "
                  "ImMessages WHERE peer_id = ? ORDER BY rowid DESC LIMIT ?");
    // The parameter index runs along because the limit is the third parameter with a bound and the
    // second without one.
    int n = 1;
    sqlite3_bind_int64(s, n++, peer_);
    if (olderThan) sqlite3_bind_int64(s, n++, *olderThan);
    sqlite3_bind_int64(s, n, pageSize_);
    while (sqlite3_step(s) == SQLITE_ROW) {
      Row r;
      r.id = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
      r.direction = sqlite3_column_int(s, 1);
      r.state = sqlite3_column_int(s, 2);
      const auto* t = sqlite3_column_text(s, 3);
      if (t) r.text.assign(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, 3)));
      r.sendTime = sqlite3_column_double(s, 4);
      r.recvTime = sqlite3_column_double(s, 5);
      r.order = sqlite3_column_int64(s, 6);
      rows.push_back(std::move(r));
    }
    sqlite3_reset(s);
    if (!rows.empty()) {
      std::string marks;
      // Three rows give "?, ?, ?". The SQL text depends on the row count, so full pages share one
      // cached statement and a shorter last page prepares its own.
      for (size_t i = 0; i < rows.size(); ++i) marks += i ? ", ?" : "?";
      std::map<uint32_t, std::string> bubbles;
      sqlite3_stmt* b = statement("SELECT msg_id, data FROM ImMsgBubbleData WHERE msg_id IN (" + marks + ")");
      for (size_t i = 0; i < rows.size(); ++i) sqlite3_bind_int64(b, static_cast<int>(i) + 1, rows[i].id);
      while (sqlite3_step(b) == SQLITE_ROW) {
        const auto* t = sqlite3_column_text(b, 1);
        bubbles[static_cast<uint32_t>(sqlite3_column_int64(b, 0))] =
            t ? reinterpret_cast<const char*>(t) : "";
      }
      sqlite3_reset(b);
      // A message without bubble data gets an empty string, since operator[] inserts one for a
      // missing id.
      for (auto& r : rows) r.bubble = bubbles[r.id];
    }
    run(statement("commit transaction"));
    return rows;
  }

 private:
  // The SQL text is the cache key. The reference lets the prepare call write straight into the
  // map, and a null entry is prepared again on the next call.
  sqlite3_stmt* statement(const std::string& sql) {
    auto& s = statements_[sql];
    if (!s) sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr);
    return s;
  }
  static void run(sqlite3_stmt* s) {
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
  }
  uint32_t peer_;
  int pageSize_;
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace kivobench
