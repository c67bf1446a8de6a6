// Scrolling the message centre's recent list: alice signed in against the loopback front end with 2,000
// buddies, each with a last message, so the list holds 2,000 conversations drawn by the buddy-list cell (name, preview with channel links replaced, short time, badge, portrait). The list is
// scrolled from the top to the end one row at a time, beside a plain table of labels with the same names
// scrolled the same way. Reports project_ns, raw_ns (per scroll from top to bottom) and their ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchHome.h"
#include "BenchTables.h"
#include "ImHistory.h"
#include "LoopbackIm.h"
#include "PairedBench.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "service/im/model/UserListModel.h"
#include "ui/im/MessagesViewController.h"
#include "ui/shell/AppModel.h"

namespace {

constexpr uint32_t kBuddies = 2000;
constexpr uint32_t kFirstBuddy = 20000;

size_t recentCount() {
  auto userList = UserListModel::sharedObject();
  return userList ? userList->recentList().size() : 0;
}

void BM_RecentListScrollBesidePlainTable(benchmark::State& state) {
  kivobench::BenchHome home("kivo-recentlist-bench");
  {
    std::vector<std::pair<uint32_t, std::string>> buddies;
    for (uint32_t i = 0; i < kBuddies; ++i) buddies.emplace_back(kFirstBuddy + i, "buddy " + std::to_string(i));
    kivobench::LoopbackIm loopback;
    if (!loopback.start(buddies) || !loopback.signIn()) {
      state.SkipWithError("alice was not signed in with her buddies");
      return;
    }
    // A conversation with every buddy: the last message (some with a channel link), its time and an
    // unread count on the IM model's records, as messages arriving through the session leave them (the
    // store gives only the newest few at a sign-in), then the recent list read again.
    auto im = ImModel::sharedObject();
    auto userList = UserListModel::sharedObject();
    if (!im || !userList) {
      state.SkipWithError("the account's models are missing");
      return;
    }
    for (uint32_t i = 0; i < kBuddies; ++i) {
      auto user = im->locateUser(kFirstBuddy + i);
      if (!user || !user->baseInfo()) continue;
      auto last = kivobench::storedHistory(kFirstBuddy + i, 1, 1700000000 + i).front();
      if (i % 5 == 0) last->setMsgText("come to kivo://" + std::to_string(10000 + i) + " tonight");
      user->setLastMessage(last);
      user->setUnreadMessageCount(static_cast<int32_t>(i % 4));
      user->baseInfo()->setTimestamp(1700000000 + i);
    }
    userList->reloadRecentListFromModel();
    if (recentCount() < kBuddies) {
      state.SkipWithError("the recent conversations are missing");
      return;
    }

    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto list = std::make_shared<MessagesViewController>(AppModel::sharedObject().liveModel(),
                                                         AppModel::sharedObject().pluginModel());
    auto nav = std::make_shared<platform::NavigationController>(list);
    window->setRootViewController(nav);
    platform::RunLoop::main().runUntilIdle();
    list->reloadTable();
    auto& listTable = *list->tableView();
    listTable.rowHeight = FriendListViewCell::kRowHeight;

    std::vector<std::string> names;
    for (const auto& entry : list->recentList()) {
      auto user = std::dynamic_pointer_cast<ImUserInfo>(entry);
      names.push_back(user ? user->getDispName().value_or("") : "entry");
    }
    kivobench::PlainRows rows(names);
    auto plain = std::make_shared<platform::TableView>(listTable.frame());
    plain->rowHeight = FriendListViewCell::kRowHeight;
    plain->setDataSource(&rows);
    list->view()->addSubview(plain);
    plain->reloadData();

    kivobench::runPaired(
        state, 1, [&] { kivobench::scrollToEnd(listTable); }, [&] { kivobench::scrollToEnd(*plain); });
    state.counters["rows"] = static_cast<double>(names.size());

    plain->setDataSource(nullptr);
    plain->removeFromSuperview();
    window->setRootViewController(nullptr);
    nav.reset();
    list.reset();
    window.reset();
    kivobench::releaseApplication();
  }
}
BENCHMARK(BM_RecentListScrollBesidePlainTable)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
