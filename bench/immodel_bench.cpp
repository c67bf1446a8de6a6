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

#include "BenchHome.h"
#include "ImHistory.h"
#include "RawImPages.h"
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
  const auto list = kivobench::storedHistory(kPeer, kMessages);
  bool saved = false;
  ImStorage::sharedObject()->saveImMessages(list, [&](bool) { saved = true; });
  waitFor([&] { return saved; });
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Each run (every repetition) has its own home and store: the shared objects of the run before are released
// with its home, so the store and the raw reader open the same file.
void BM_OpenConversationAndPageBack(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kivo-immodel-bench-XXXXXX").string();
  const char* home = ::mkdtemp(pattern.data());
  if (!home) {
    state.SkipWithError("no temporary home");
    return;
  }
  platform::Paths::setHome(home);
  fillStore();
  auto model = std::make_shared<ImModel>(std::make_unique<ImCore>(
      std::make_shared<ProtoLink>("127.0.0.1", std::vector<uint16_t>{1},
                                  std::vector<std::string>{"127.0.0.1"}, std::vector<uint16_t>{1})));
  size_t pages = 0;
  platform::NotificationCenter::defaultCenter().addObserver(model.get(), kImConversationNewMsgNotification,
                                                            [&](const platform::Notification&) { ++pages; });
  kivobench::RawImPages raw(FileUtils::getImDatabaseName(0), kPeer, kPageSize);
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
    std::vector<kivobench::RawImPages::Row> all;
    std::optional<int64_t> older;
    for (int i = 0; i < kPages; ++i) {
      auto page = raw.page(older);
      if (page.empty()) break;
      older = page.back().order;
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
  model.reset();
  kivobench::releaseSharedObjects();
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_OpenConversationAndPageBack)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
