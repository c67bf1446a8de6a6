// Opening a conversation over 10,000 stored messages and paging back fifty pages of twenty through the IM
// model (store, records, merging into the conversation, its notifications), beside the same rows read
// straight through the sqlite3 C API. Each iteration runs both sides, alternating which goes first; the
// counters give the median time of each and their ratio (project / raw). Only ratios mean anything.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/foundation/Paths.h"
#include "service/im/model/ImModel.h"
#include "service/storage/im/ImStorage.h"
#include "utils/files/FileUtils.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kPeer = 7;
constexpr uint32_t kMessages = 10000;
constexpr int kPageSize = 20;
constexpr int kPages = 50;

bool waitFor(const std::function<bool()>& done) {
  return platform::RunLoop::main().runUntil(done, std::chrono::seconds(600));
}

std::shared_ptr<ImUserInfo> peerInfo() {
  auto base = std::make_shared<UserInfo>();
  base->setUid(kPeer);
  auto user = std::make_shared<ImUserInfo>();
  user->setBaseInfo(base);
  return user;
}

// The peer's history in the store of the process (no signed-in user: the store of uid 0).
void fillStore() {
  ImStorage::ImMessageList list;
  for (uint32_t i = 0; i < kMessages; ++i) {
    auto m = std::make_shared<ImMessage>();
    m->setPeerId(kPeer);
    m->setMsgId(1600000000 + i);
    m->setMsgDirection(i % 3 ? 1 : -1);
    m->setMsgType(1);
    m->setMsgSubType(100);
    m->setMsgText("message text number " + std::to_string(i) + " with a few words in it");
    m->setSendTime(platform::Date::dateWithTimeIntervalSince1970(1600000000.0 + i));
    m->setRecvTime(platform::Date::dateWithTimeIntervalSince1970(1600000000.0 + i));
    m->setMsgStateDirectly(i % 3 ? 203 : 102);
    m->setBubbleData("bubble-" + std::to_string(i % 17));
    list.push_back(std::move(m));
  }
  bool saved = false;
  ImStorage::sharedObject()->saveImMessages(list, [&](bool) { saved = true; });
  waitFor([&] { return saved; });
}

// The raw side: the same page queries as the store's, over one connection with prepared statements.
class RawPages {
 public:
  explicit RawPages(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
  }
  ~RawPages() {
    for (auto& [sql, s] : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  struct Row {
    uint32_t id = 0;
    int direction = 0, state = 0;
    std::string text, bubble;
    double sendTime = 0, recvTime = 0;
  };

  std::vector<Row> page(std::optional<uint32_t> olderThan) {
    run(statement("begin deferred transaction"));
    std::vector<Row> rows;
    sqlite3_stmt* s =
        olderThan
            ? statement(
                  "SELECT msg_id, msg_direction, msg_state, msg_text, send_time, recv_time FROM ImMessages "
                  "WHERE (peer_id = ? AND msg_id < ?) ORDER BY msg_id DESC LIMIT ?")
            : statement(
                  "SELECT msg_id, msg_direction, msg_state, msg_text, send_time, recv_time FROM ImMessages "
                  "WHERE peer_id = ? ORDER BY send_time DESC LIMIT ?");
    int n = 1;
    sqlite3_bind_int64(s, n++, kPeer);
    if (olderThan) sqlite3_bind_int64(s, n++, *olderThan);
    sqlite3_bind_int64(s, n, kPageSize);
    while (sqlite3_step(s) == SQLITE_ROW) {
      Row r;
      r.id = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
      r.direction = sqlite3_column_int(s, 1);
      r.state = sqlite3_column_int(s, 2);
      const auto* t = sqlite3_column_text(s, 3);
      if (t) r.text.assign(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, 3)));
      r.sendTime = sqlite3_column_double(s, 4);
      r.recvTime = sqlite3_column_double(s, 5);
      rows.push_back(std::move(r));
    }
    sqlite3_reset(s);
    if (!rows.empty()) {
      std::string marks;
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
      for (auto& r : rows) r.bubble = bubbles[r.id];
    }
    run(statement("commit transaction"));
    return rows;
  }

 private:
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
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_OpenConversationAndPageBack(benchmark::State& state) {
  char pattern[] = "/tmp/kivo-immodel-bench-XXXXXX";
  const char* home = ::mkdtemp(pattern);
  platform::Paths::setHome(home ? home : ".");
  fillStore();
  auto model = std::make_shared<ImModel>(std::make_unique<ImCore>(
      std::make_shared<ProtoLink>("127.0.0.1", std::vector<uint16_t>{1},
                                  std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1})));
  size_t pages = 0;
  platform::NotificationCenter::defaultCenter().addObserver(model.get(), kImConversationNewMsgNotification,
                                                            [&](const platform::Notification&) { ++pages; });
  RawPages raw(FileUtils::getImDatabaseName(0));
  const auto user = peerInfo();
  size_t projectRows = 0, rawRows = 0;

  const auto project = [&] {
    pages = 0;
    auto conversation = model->openConversation(user);
    waitFor([&] { return pages == 1; });
    for (int i = 1; i < kPages; ++i) {
      model->queryMoreMessagesForConversation(conversation);
      waitFor([&] { return pages == static_cast<size_t>(i) + 1; });
    }
    projectRows = conversation->messageList().size();
    model->closeConversation(conversation);
  };
  const auto rawSide = [&] {
    std::vector<RawPages::Row> all;
    std::optional<uint32_t> older;
    for (int i = 0; i < kPages; ++i) {
      auto page = raw.page(older);
      if (page.empty()) break;
      older = page.back().id;
      all.insert(all.end(), page.begin(), page.end());
    }
    rawRows = all.size();
  };

  std::vector<double> projectTimes, rawTimes;
  bool projectFirst = true;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      const bool isProject = (side == 0) == projectFirst;
      const auto start = Clock::now();
      if (isProject) {
        project();
      } else {
        rawSide();
      }
      (isProject ? projectTimes : rawTimes).push_back(seconds(Clock::now() - start));
    }
    state.SetIterationTime(projectTimes.back());
    projectFirst = !projectFirst;
  }
  platform::NotificationCenter::defaultCenter().removeObserver(model.get());
  const double p = median(projectTimes), r = median(rawTimes);
  state.counters["project_ms"] = p * 1e3;
  state.counters["raw_ms"] = r * 1e3;
  state.counters["ratio"] = r > 0 ? p / r : 0;
  state.counters["rows"] = static_cast<double>(projectRows);
  state.counters["raw_rows"] = static_cast<double>(rawRows);
}
BENCHMARK(BM_OpenConversationAndPageBack)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
