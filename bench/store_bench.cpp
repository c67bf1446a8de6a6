// The IM store's hot paths beside the same work done straight through the sqlite3 C API on the same schema:
// saving many messages in one call, saving one message at a time, and reading a peer's history page by
// page. Each iteration runs both sides, alternating which goes first; the counters give the median time of
// each and their ratio (project / raw). Only ratios mean anything on a shared machine. The saves in one call
// also give the memory the project's save takes beyond the records it is handed (save_peak_mb: the
// process's peak resident size during the save less its size before it) and the process's peak
// (process_peak_mb, the records and the raw side's data included).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "service/storage/im/ImStorage.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kPagePeer = 7;
constexpr int kPageSize = 20;
constexpr int kPages = 50;

// ---- Data: one plain description per message, turned into records for the store or bound directly.

struct MessageData {
  uint32_t peer, id;
  int32_t direction, state;
  std::string text;
  double sendTime;
  std::string bubble;
  std::optional<std::string> url;  // one in ten carries an image
};

std::vector<MessageData> makeMessages(size_t count, uint32_t firstId, uint32_t peers, uint32_t peerEvery) {
  std::vector<MessageData> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    MessageData m;
    // Every `peerEvery`-th message goes to the paged peer, the rest spread over the others.
    m.peer = peerEvery && i % peerEvery == 0 ? kPagePeer : 100 + static_cast<uint32_t>(i % peers);
    m.id = firstId + static_cast<uint32_t>(i);
    m.direction = i % 3 ? 1 : -1;
    m.state = 102;
    m.text = "message text number " + std::to_string(i) + " with a few words in it";
    m.sendTime = 1700000000.0 + static_cast<double>(i);
    m.bubble = "bubble-" + std::to_string(i % 17);
    if (i % 10 == 0) m.url = "http://att/upl_ab/cd/ef/" + std::to_string(m.id) + ".jpg";
    out.push_back(std::move(m));
  }
  return out;
}

ImStorage::ImMessageList records(const std::vector<MessageData>& data) {
  ImStorage::ImMessageList out;
  out.reserve(data.size());
  for (const auto& d : data) {
    auto m = std::make_shared<ImMessage>();
    m->setPeerId(d.peer);
    m->setMsgId(d.id);
    m->setMsgDirection(d.direction);
    m->setMsgType(1);
    m->setMsgSubType(100);
    m->setMsgFlag(0u);
    m->setMsgText(d.text);
    m->setSendTime(platform::Date::dateWithTimeIntervalSince1970(d.sendTime));
    m->setRecvTime(platform::Date::dateWithTimeIntervalSince1970(d.sendTime + 1));
    m->setMsgStateDirectly(d.state);
    m->setBubbleData(d.bubble);
    if (d.url) {
      auto a = std::make_shared<ImMsgAttachment>();
      a->setMessage(m);
      a->setType(1);
      a->setRangeInMessage({0, 10});
      a->setState(103);
      auto file = std::make_shared<RemoteFile>();
      file->setRemoteUrl(*d.url);
      a->setAttachment(file);
      m->setAttachmentList({a});
    }
    out.push_back(std::move(m));
  }
  return out;
}

// ---- Memory: resident sizes from /proc, in megabytes.

double statusMegabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) return std::stod(line.substr(key.size())) / 1024.0;
  return 0;
}

// Starts a new peak (where the kernel allows it); false when the peak cannot be reset.
bool resetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// ---- Files

std::string benchDirectory() {
  static const std::string dir = [] {
    std::string pattern = (fs::temp_directory_path() / "kivo-store-bench-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    return std::string(made ? made : ".");
  }();
  return dir;
}

std::string freshPath(const std::string& name) {
  static int counter = 0;
  const std::string path = benchDirectory() + "/" + name + "-" + std::to_string(++counter) + ".db";
  for (const char* suffix : {"", "-journal"}) fs::remove(path + suffix);
  return path;
}

void removeDatabase(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(path + suffix, ec);
}

bool waitFor(const std::function<bool()>& done) {
  return platform::RunLoop::main().runUntil(done, std::chrono::seconds(600));
}

// An open store whose opening migration has run.
std::shared_ptr<ImStorage> openStore(const std::string& path) {
  auto store = std::make_shared<ImStorage>(path);
  waitFor([&] { return store->migrationReport().outcome != MigrationOutcome::Pending; });
  return store;
}

// An empty file with the store's current schema, copied for every fresh database.
const std::string& schemaTemplate() {
  static const std::string path = [] {
    const std::string p = freshPath("template");
    auto store = openStore(p);
    store.reset();
    platform::DispatchQueue::drainAll();
    return p;
  }();
  return path;
}

std::string freshDatabase(const std::string& name) {
  const std::string path = freshPath(name);
  fs::copy_file(schemaTemplate(), path, fs::copy_options::overwrite_existing);
  return path;
}

// ---- The raw side: prepared statements over one connection.

class RawStore {
 public:
  explicit RawStore(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  }
  ~RawStore() {
    for (auto& [sql, s] : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  sqlite3_stmt* statement(const std::string& sql) {
    auto& s = statements_[sql];
    if (!s) sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr);
    return s;
  }
  // Transaction statements too are prepared once.
  void exec(const char* sql) { run(statement(sql)); }
  static void run(sqlite3_stmt* s) {
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
  }

  // One transaction: each message's attachment and row, then the bubble rows.
  void save(const MessageData* first, size_t count) {
    exec("begin exclusive transaction");
    sqlite3_stmt* attachment = statement(
        "INSERT OR IGNORE INTO ImMsgAttachments (msg_id, peer_id, location, length, type, state, remote_url, "
        "local_file) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* message = statement(
        "INSERT OR IGNORE INTO ImMessages (peer_id, msg_id, msg_direction, msg_type, msg_sub_type, msg_flag, "
        "msg_state, msg_text, msg_uuid, send_time, recv_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* bubble =
        statement("INSERT OR IGNORE INTO ImMsgBubbleData (msg_id,peer_id,data) VALUES (?,?, ?)");
    for (size_t i = 0; i < count; ++i) {
      const MessageData& m = first[i];
      if (m.url) {
        sqlite3_bind_int64(attachment, 1, m.id);
        sqlite3_bind_int64(attachment, 2, m.peer);
        sqlite3_bind_int64(attachment, 3, 0);
        sqlite3_bind_int64(attachment, 4, 10);
        sqlite3_bind_int64(attachment, 5, 1);
        sqlite3_bind_int64(attachment, 6, 103);
        sqlite3_bind_text(attachment, 7, m.url->c_str(), static_cast<int>(m.url->size()), SQLITE_TRANSIENT);
        sqlite3_bind_null(attachment, 8);
        run(attachment);
      }
      sqlite3_bind_int64(message, 1, m.peer);
      sqlite3_bind_int64(message, 2, m.id);
      sqlite3_bind_int64(message, 3, m.direction);
      sqlite3_bind_int64(message, 4, 1);
      sqlite3_bind_int64(message, 5, 100);
      sqlite3_bind_int64(message, 6, 0);
      sqlite3_bind_int64(message, 7, m.state);
      sqlite3_bind_text(message, 8, m.text.c_str(), static_cast<int>(m.text.size()), SQLITE_TRANSIENT);
      sqlite3_bind_null(message, 9);
      sqlite3_bind_double(message, 10, m.sendTime);
      sqlite3_bind_double(message, 11, m.sendTime + 1);
      run(message);
    }
    for (size_t i = 0; i < count; ++i) {
      const MessageData& m = first[i];
      sqlite3_bind_int64(bubble, 1, m.id);
      sqlite3_bind_int64(bubble, 2, m.peer);
      sqlite3_bind_text(bubble, 3, m.bubble.c_str(), static_cast<int>(m.bubble.size()), SQLITE_TRANSIENT);
      run(bubble);
    }
    exec("commit transaction");
  }

  struct Attachment {
    int64_t location, length, type, state;
    std::string remote, local;
  };
  struct Row {
    uint32_t id;
    int64_t order;  // the row's id: the order it was taken in
    int32_t direction, type, subType, state, flag;
    std::string text, uuid;
    double sendTime, recvTime;
    std::vector<Attachment> attachments;
    std::optional<std::string> bubble;
  };

  // One page in one read transaction: its rows, then the attachments and bubble data of the page.
  std::vector<Row> page(uint32_t peer, std::optional<int64_t> olderThan) {
    exec("begin deferred transaction");
    std::vector<Row> rows;
    sqlite3_stmt* s =
        olderThan ? statement("SELECT msg_id, msg_direction, msg_type, msg_sub_type, msg_state, msg_flag, "
                              "msg_text, msg_uuid, send_time, recv_time, rowid FROM ImMessages WHERE (peer_id = ? "
                              "AND rowid < ?) ORDER BY rowid DESC LIMIT ?")
                  : statement("SELECT msg_id, msg_direction, msg_type, msg_sub_type, msg_state, msg_flag, "
                              "msg_text, msg_uuid, send_time, recv_time, rowid FROM ImMessages WHERE peer_id = ? "
                              "ORDER BY rowid DESC LIMIT ?");
    int n = 1;
    sqlite3_bind_int64(s, n++, peer);
    if (olderThan) sqlite3_bind_int64(s, n++, *olderThan);
    sqlite3_bind_int64(s, n, kPageSize);
    const auto text = [](sqlite3_stmt* st, int i) {
      const auto* t = sqlite3_column_text(st, i);
      return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, i)))
               : std::string();
    };
    while (sqlite3_step(s) == SQLITE_ROW) {
      Row r;
      r.id = static_cast<uint32_t>(sqlite3_column_int(s, 0));
      r.direction = sqlite3_column_int(s, 1);
      r.type = sqlite3_column_int(s, 2);
      r.subType = sqlite3_column_int(s, 3);
      r.state = sqlite3_column_int(s, 4);
      r.flag = sqlite3_column_int(s, 5);
      r.text = text(s, 6);
      r.uuid = text(s, 7);
      r.sendTime = sqlite3_column_double(s, 8);
      r.recvTime = sqlite3_column_double(s, 9);
      r.order = sqlite3_column_int64(s, 10);
      rows.push_back(std::move(r));
    }
    sqlite3_reset(s);
    if (!rows.empty()) {
      std::string marks;
      for (size_t i = 0; i < rows.size(); ++i) marks += i ? ", ?" : "?";
      std::map<uint32_t, std::vector<Attachment>> attachments;
      sqlite3_stmt* a = statement(
          "SELECT msg_id, location, length, type, state, remote_url, local_file FROM ImMsgAttachments WHERE "
          "peer_id = ? AND msg_id IN (" +
          marks + ") ORDER BY msg_id, remote_url");
      sqlite3_bind_int64(a, 1, peer);
      for (size_t i = 0; i < rows.size(); ++i) sqlite3_bind_int64(a, static_cast<int>(i) + 2, rows[i].id);
      while (sqlite3_step(a) == SQLITE_ROW)
        attachments[static_cast<uint32_t>(sqlite3_column_int(a, 0))].push_back(
            {sqlite3_column_int(a, 1), sqlite3_column_int(a, 2), sqlite3_column_int(a, 3), sqlite3_column_int(a, 4),
             text(a, 5), text(a, 6)});
      sqlite3_reset(a);
      std::map<uint32_t, std::string> bubbles;
      sqlite3_stmt* b = statement("SELECT msg_id, data FROM ImMsgBubbleData WHERE msg_id IN (" + marks + ")");
      for (size_t i = 0; i < rows.size(); ++i) sqlite3_bind_int64(b, static_cast<int>(i) + 1, rows[i].id);
      while (sqlite3_step(b) == SQLITE_ROW) bubbles[static_cast<uint32_t>(sqlite3_column_int(b, 0))] = text(b, 1);
      sqlite3_reset(b);
      for (auto& r : rows) {
        r.attachments = attachments[r.id];
        auto it = bubbles.find(r.id);
        if (it != bubbles.end()) r.bubble = it->second;
      }
    }
    exec("commit transaction");
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
};

// ---- Pairs

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the project side and the raw side once per iteration, in alternating order; `prepare` runs before
// each side untimed. Reports the medians and their ratio.
void runPair(benchmark::State& state, const std::function<void()>& prepare,
             const std::function<void()>& project, const std::function<void()>& raw) {
  std::vector<double> projectTimes, rawTimes;
  bool projectFirst = true;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      const bool isProject = (side == 0) == projectFirst;
      prepare();
      const auto start = Clock::now();
      (isProject ? project : raw)();
      (isProject ? projectTimes : rawTimes).push_back(seconds(Clock::now() - start));
    }
    state.SetIterationTime(projectTimes.back());
    projectFirst = !projectFirst;
  }
  const double p = median(projectTimes), r = median(rawTimes);
  state.counters["project_ms"] = p * 1e3;
  state.counters["raw_ms"] = r * 1e3;
  state.counters["ratio"] = r > 0 ? p / r : 0;
}

// A fresh pair of databases before each side of a save pair: the project's behind an opened store, the raw
// one as a path. Both are removed when the pair is done.
struct FreshSaveDatabases {
  explicit FreshSaveDatabases(std::string stem) : stem(std::move(stem)) {}
  ~FreshSaveDatabases() {
    store.reset();
    platform::DispatchQueue::drainAll();
    removeDatabase(projectPath);
    removeDatabase(rawPath);
  }
  void prepare() {
    store.reset();
    platform::DispatchQueue::drainAll();
    for (const auto& p : {projectPath, rawPath})
      if (!p.empty()) removeDatabase(p);
    projectPath = freshDatabase(stem + "-project");
    rawPath = freshDatabase(stem + "-raw");
    store = openStore(projectPath);
  }
  std::string stem, projectPath, rawPath;
  std::shared_ptr<ImStorage> store;
};

// Saving `count` messages in one call.
void BM_SaveMessagesInOneCall(benchmark::State& state) {
  const auto data = makeMessages(static_cast<size_t>(state.range(0)), 1, 100, 0);
  const auto list = records(data);
  FreshSaveDatabases db("save");
  double savePeak = 0;
  runPair(
      state, [&] { db.prepare(); },
      [&] {
        const double before = statusMegabytes("VmRSS");
        const bool peakReset = resetPeakResident();
        bool done = false;
        db.store->saveImMessages(list, [&](bool) { done = true; });
        waitFor([&] { return done; });
        if (peakReset) savePeak = std::max(savePeak, statusMegabytes("VmHWM") - before);
      },
      [&] { RawStore(db.rawPath).save(data.data(), data.size()); });
  state.counters["save_peak_mb"] = savePeak;
  state.counters["process_peak_mb"] = statusMegabytes("VmHWM");
}
BENCHMARK(BM_SaveMessagesInOneCall)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveMessagesInOneCall)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveMessagesInOneCall)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 200 saves of one message each, every one its own transaction.
void BM_SaveOneMessage200Times(benchmark::State& state) {
  const auto data = makeMessages(200, 1, 20, 0);
  const auto list = records(data);
  FreshSaveDatabases db("one");
  runPair(
      state, [&] { db.prepare(); },
      [&] {
        int done = 0;
        for (const auto& m : list) db.store->saveImMessages({m}, [&](bool) { ++done; });
        waitFor([&] { return done == static_cast<int>(list.size()); });
      },
      [&] {
        RawStore raw(db.rawPath);
        for (const auto& m : data) raw.save(&m, 1);
      });
}
BENCHMARK(BM_SaveOneMessage200Times)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Fifty pages of twenty through one peer's 2,000 messages among 100,000: answered on the main queue, or to
// a caller that waits on each page.
void readHistoryPages(benchmark::State& state, bool waiting) {
  const std::string path = freshDatabase("pages");
  {
    const auto data = makeMessages(100000, 1, 99, 50);
    RawStore(path).save(data.data(), data.size());
  }
  auto store = openStore(path);
  RawStore raw(path);
  auto peer = std::make_shared<ImUserInfo>();
  auto base = std::make_shared<UserInfo>();
  base->setUid(kPagePeer);
  peer->setBaseInfo(base);
  size_t projectRead = 0, rawRead = 0;
  runPair(
      state, [] {},
      [&] {
        std::shared_ptr<ImMessage> older;
        for (int i = 0; i < kPages; ++i) {
          std::optional<ImStorage::ImMessageList> got;
          if (waiting) {
            got = store->queryImMessagesAndWait(peer, older, kPageSize);
          } else {
            store->queryImMessages(peer, older, kPageSize,
                                   [&](ImStorage::ImMessageList page) { got = std::move(page); });
            waitFor([&] { return got.has_value(); });
          }
          if (got->empty()) break;
          projectRead += got->size();
          older = got->back();
        }
      },
      [&] {
        std::optional<int64_t> older;
        for (int i = 0; i < kPages; ++i) {
          const auto page = raw.page(kPagePeer, older);
          if (page.empty()) break;
          rawRead += page.size();
          older = page.back().order;
        }
      });
  if (projectRead != rawRead) state.SkipWithError("the two sides read different pages");
  store.reset();
  platform::DispatchQueue::drainAll();
  removeDatabase(path);
}

void BM_ReadHistoryPages(benchmark::State& state) { readHistoryPages(state, false); }
BENCHMARK(BM_ReadHistoryPages)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadHistoryPagesWaiting(benchmark::State& state) { readHistoryPages(state, true); }
BENCHMARK(BM_ReadHistoryPagesWaiting)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
