#pragma once
// Test support for the stores (included by tests only): files built from SQL text, schema inspection,
// waiting for answers and checking that they arrive on the main queue.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Paths.h"
#include "service/storage/base/BaseStorage.h"
#include "testing/fixture/KivoTest.h"
#include "utils/database/FMDatabase.h"
#include "utils/database/FMResultSet.h"
#include "testing/fixture/LogCapture.h"

namespace storagetest {

class StorageTest : public kivotest::KivoTest {
 protected:
  void TearDown() override {
    platform::DispatchQueue::drainAll();
    KivoTest::TearDown();
  }

  // A file as an older release left it, made from SQL text.
  static void makeFile(const std::string& path, const std::string& sql) {
    FMDatabase db(path);
    ASSERT_TRUE(db.open());
    // One transaction, without waiting for the disk: fixtures are many statements.
    ASSERT_TRUE(db.executeStatements("PRAGMA synchronous = OFF; BEGIN; " + sql + "; COMMIT;"))
        << db.lastErrorMessage();
  }
  static int fileVersion(const std::string& path) {
    FMDatabase db(path);
    EXPECT_TRUE(db.open());
    return db.userVersion();
  }
  static std::set<std::string> tables(const std::string& path) {
    return strings(path, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
  }
  static std::vector<std::string> columns(const std::string& path, const std::string& table) {
    std::vector<std::string> names;
    FMDatabase db(path);
    EXPECT_TRUE(db.open());
    auto rs = db.executeQuery("SELECT name FROM pragma_table_info(?)", {table});
    while (rs && rs->next()) names.push_back(rs->stringForColumnIndex(0));
    return names;
  }
  static std::set<std::string> strings(const std::string& path, const std::string& sql) {
    std::set<std::string> out;
    FMDatabase db(path);
    EXPECT_TRUE(db.open());
    auto rs = db.executeQuery(sql);
    while (rs && rs->next()) out.insert(rs->stringForColumnIndex(0));
    return out;
  }
  // The rows of a query as texts, columns joined by "|" (NULL as "NULL").
  static std::vector<std::string> rows(const std::string& path, const std::string& sql) {
    std::vector<std::string> out;
    FMDatabase db(path);
    EXPECT_TRUE(db.open());
    auto rs = db.executeQuery(sql);
    while (rs && rs->next()) {
      std::string row;
      for (int i = 0; i < rs->columnCount(); ++i) {
        if (i) row += "|";
        row += rs->columnIndexIsNull(i) ? "NULL" : rs->stringForColumnIndex(i);
      }
      out.push_back(row);
    }
    return out;
  }

  MigrationReport waitForMigration(const BaseStorage& store) {
    EXPECT_TRUE(runUntil([&] { return store.migrationReport().outcome != MigrationOutcome::Pending; }));
    return store.migrationReport();
  }
  // Waits until every block queued so far on every queue has run (fire-and-forget operations).
  void settle() { platform::DispatchQueue::drainAll(); }

  // Calls `call` with a callback and waits for its answer, which must come on the main queue.
  template <class... A>
  std::tuple<std::decay_t<A>...> answer(
      const std::type_identity_t<std::function<void(std::function<void(A...)>)>>& call) {
    // Kept by the callback too, so that an answer coming after the wait gave up lands there.
    struct Answer {
      std::optional<std::tuple<std::decay_t<A>...>> result;
      bool onMain = false;
    };
    auto answer = std::make_shared<Answer>();
    call([answer](A... args) {
      answer->onMain = platform::RunLoop::isMainThread();
      answer->result.emplace(std::forward<A>(args)...);
    });
    EXPECT_TRUE(runUntil([&] { return answer->result.has_value(); })) << "no answer";
    EXPECT_TRUE(answer->onMain) << "answer off the main queue";
    return answer->result ? *answer->result : std::tuple<std::decay_t<A>...>{};
  }
  template <class A>
  std::decay_t<A> answer1(const std::function<void(std::function<void(A)>)>& call) {
    return std::get<0>(answer<A>(call));
  }

  bool logged(const std::string& text) const { return log_->contains(text); }

  kivotest::LogCapture log_;
};

}  // namespace storagetest
