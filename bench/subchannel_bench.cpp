// Scrolling the sub-channel list of a large channel tree: the loopback front end's hall holds a lobby with
// 5,000 rooms, the user stands in the first room, so the list opens the lobby's section with the 5,000
// rooms as its rows (name, user count, lock, the in-channel marker). The list is scrolled from the top to
// the end one row at a time, beside a plain table of labels with the same names scrolled the same way.
// Reports project_ns, raw_ns (per scroll from top to bottom) and their ratio.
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
#include "ui/channel/SubChannelViewController.h"

namespace {

constexpr int kRooms = 5000;
constexpr uint32_t kTop = 3001;
constexpr uint32_t kLobby = 3002;
constexpr uint32_t kFirstRoom = 40000;

void BM_SubChannelListScrollBesidePlainTable(benchmark::State& state) {
  kivobench::BenchHome home("kivo-subchannel-bench");
  auto& loop = platform::RunLoop::main();
  {
    kivobench::LoopbackHall hall;
    if (!hall.start()) {
      state.SkipWithError("the loopback peers did not start");
      return;
    }
    kivotest::PeerChannel tree;
    tree.sid = kTop;
    tree.asid = 89;
    tree.name = "Many rooms";
    tree.entrySid = kFirstRoom;
    tree.subs = {{kLobby, kTop, "Lobby", "", 5, 0, false}};
    tree.counts = {{kTop, kRooms}, {kLobby, 0}};
    std::vector<std::string> names;
    for (int i = 0; i < kRooms; ++i) {
      const uint32_t sid = kFirstRoom + static_cast<uint32_t>(i);
      names.push_back("room number " + std::to_string(i));
      // Every tenth room is locked; the sort keeps the rooms in their order.
      tree.subs.push_back({sid, kLobby, names.back(), i % 10 == 9 ? "secret" : "", kRooms - i, 0, false});
      tree.counts[sid] = static_cast<uint32_t>(i % 7);
    }
    hall.addChannel(tree);

    if (!hall.signInAndJoin(kTop, kFirstRoom)) {
      state.SkipWithError("the channel was not joined");
      return;
    }
    auto& channel = ChannelModel::sharedObject();
    const uint32_t lastRoom = kFirstRoom + kRooms - 1;
    if (!loop.runUntil(
            [&] {
              auto lobby = channel.getChannelInfo(kLobby);
              auto last = channel.getChannelInfo(lastRoom);
              return lobby && lobby->children().size() == static_cast<size_t>(kRooms) && last && last->name();
            },
            std::chrono::seconds(20))) {
      state.SkipWithError("the channel tree did not arrive");
      return;
    }

    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto list = std::make_shared<SubChannelViewController>();
    auto nav = std::make_shared<platform::NavigationController>(list);
    window->setRootViewController(nav);
    loop.runUntilIdle();
    auto& listTable = *list->subChannelList;
    int listRows = 0;
    for (int s = 0; s < listTable.numberOfSections(); ++s) listRows += listTable.numberOfRowsInSection(s);
    if (listRows != kRooms) {
      state.SkipWithError("the lobby's section did not open with its rooms");
      return;
    }

    kivobench::PlainRows rows(names);
    auto plain = std::make_shared<platform::TableView>(listTable.frame());
    plain->rowHeight = listTable.rowHeight;
    plain->setDataSource(&rows);
    list->view()->addSubview(plain);
    plain->reloadData();

    kivobench::runPaired(
        state, 1, [&] { kivobench::scrollToEnd(listTable); }, [&] { kivobench::scrollToEnd(*plain); });
    state.counters["rows"] = static_cast<double>(listRows);

    plain->setDataSource(nullptr);
    plain->removeFromSuperview();
    window->setRootViewController(nullptr);
    nav.reset();
    list.reset();
    channel.quitChannel();
    kivobench::releaseSharedObjects();
  }
}
BENCHMARK(BM_SubChannelListScrollBesidePlainTable)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
