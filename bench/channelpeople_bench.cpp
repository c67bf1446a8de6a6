// Scrolling the people page of a crowded sub-channel: 5,000 users listed by the loopback front end's
// channel service, the page scrolled from the first row to the last one row at a time, beside a plain
// table of labels with the same names scrolled the same way. The page's own work per row (role icon,
// signature, portrait, name colour) should stay small next to the table's. Reports project_ns, raw_ns
// (per scroll from top to bottom) and their ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchTables.h"
#include "LoopbackHall.h"
#include "PairedBench.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "service/channel/ChannelModel.h"
#include "ui/channel/ChannelFriendsViewController.h"

namespace {

constexpr int kUsers = 5000;
constexpr uint32_t kTop = 1001;
constexpr uint32_t kLobby = 1002;

void BM_PeoplePageScrollBesidePlainTable(benchmark::State& state) {
  kivobench::BenchHome home("kivo-channelpeople-bench");
  auto& loop = platform::RunLoop::main();
  {
    kivobench::LoopbackHall hall;
    if (!hall.start()) {
      state.SkipWithError("the loopback peers did not start");
      return;
    }
    kivotest::PeerChannel crowded;
    crowded.sid = kTop;
    crowded.asid = 88;
    crowded.name = "Crowded hall";
    crowded.entrySid = kLobby;
    crowded.subs = {{kLobby, kTop, "Lobby", "", 5, 0, false}};
    crowded.counts = {{kTop, kUsers}, {kLobby, kUsers}};
    hall.addChannel(crowded);
    for (int i = 0; i < kUsers - 1; ++i) {
      kivotest::PeerChannelUser user;
      user.uid = 20000 + static_cast<uint32_t>(i);
      user.nickname = "listener number " + std::to_string(i);
      user.gender = i % 2;
      user.sid = kTop;
      user.subsid = kLobby;
      hall.channels->addUser(user);
    }

    if (!hall.signInAndJoin(kTop, kLobby)) {
      state.SkipWithError("the channel was not joined");
      return;
    }
    auto& channel = ChannelModel::sharedObject();
    channel.querySubChannelAllUserInfos();
    if (!loop.runUntil(
            [&] {
              auto info = channel.curChannelInfo();
              return info && info->users().size() >= static_cast<size_t>(kUsers);
            },
            std::chrono::seconds(20))) {
      state.SkipWithError("the user list did not arrive");
      return;
    }

    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto page = std::make_shared<ChannelFriendsViewController>();
    auto nav = std::make_shared<platform::NavigationController>(page);
    window->setRootViewController(nav);
    loop.runUntilIdle();
    auto& pageTable = *page->friendsTableView;
    pageTable.reloadData();

    std::vector<std::string> names;
    for (const auto& user : channel.curChannelInfo()->users()) names.push_back(user->nickname);
    kivobench::PlainRows rows(names);
    auto plain = std::make_shared<platform::TableView>(pageTable.frame());
    plain->rowHeight = pageTable.rowHeight;
    plain->setDataSource(&rows);
    page->view()->addSubview(plain);
    plain->reloadData();

    kivobench::runPaired(
        state, 1, [&] { kivobench::scrollToEnd(pageTable); }, [&] { kivobench::scrollToEnd(*plain); });
    state.counters["rows"] = static_cast<double>(names.size());

    plain->setDataSource(nullptr);
    plain->removeFromSuperview();
    window->setRootViewController(nullptr);
    nav.reset();
    page.reset();
    channel.quitChannel();
    kivobench::releaseSharedObjects();
  }
}
BENCHMARK(BM_PeoplePageScrollBesidePlainTable)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
