// Scrolling the people page of a crowded sub-channel: 5,000 users listed by the loopback front end's
// channel service, the page scrolled from the first row to the last one row at a time, beside a plain
// table of labels with the same names scrolled the same way. The page's own work per row (role icon,
// signature, portrait, name colour) should stay small next to the table's. Reports project_ns, raw_ns
// (per scroll from top to bottom) and their ratio.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PairedBench.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/device/Application.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "service/account/core/AuthModel.h"
#include "service/channel/ChannelModel.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/ChannelFrontend.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "ui/channel/ChannelFriendsViewController.h"
#include "utils/codec/HashUtils.h"

namespace {

constexpr int kUsers = 5000;
constexpr uint32_t kAlice = 10001;
constexpr uint32_t kTop = 1001;
constexpr uint32_t kLobby = 1002;

// The same rows without the page: one label per row.
class PlainRows : public platform::TableViewDataSource {
 public:
  explicit PlainRows(std::vector<std::string> names) : names_(std::move(names)) {}
  int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(names_.size()); }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 const platform::IndexPath& path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("plain");
    if (!cell)
      cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "plain");
    cell->textLabel()->setText(names_[static_cast<size_t>(path.row)]);
    return cell;
  }

 private:
  std::vector<std::string> names_;
};

void scrollToEnd(platform::TableView& table) {
  for (float y = 0; y + table.frame().height() <= table.contentSize().height; y += table.rowHeight) {
    table.setContentOffset(platform::Point{0, y});
    table.layoutIfNeeded();
    platform::RunLoop::main().runUntilIdle();
  }
}

void BM_PeoplePageScrollBesidePlainTable(benchmark::State& state) {
  const std::string home = (std::filesystem::temp_directory_path() / "kivo-channelpeople-bench").string();
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  platform::Paths::setHome(home);
  platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
  platform::Application::sharedApplication().launch(nullptr);
  auto& loop = platform::RunLoop::main();
  {
    kivotest::FrontendPeer peer;
    kivotest::MediaProxyPeer proxy;
    if (!peer.start({0, 0, 0}) || !proxy.start({0}, {0})) {
      state.SkipWithError("the loopback peers did not start");
      return;
    }
    kivotest::AccountFrontend accounts(peer);
    kivotest::PeerAccount alice;
    alice.username = "alice";
    alice.digest = HashUtils::sha1HexString("password");
    alice.uid = kAlice;
    alice.passport = "alice_pp";
    accounts.addAccount(alice);
    kivotest::ChannelFrontend channels(peer);
    kivotest::PeerChannel hall;
    hall.sid = kTop;
    hall.asid = 88;
    hall.name = "Crowded hall";
    hall.entrySid = kLobby;
    hall.subs = {{kLobby, kTop, "Lobby", "", 5, 0, false}};
    kivotest::PeerMediaProxy media;
    media.ipv4 = proxy.address();
    for (uint16_t p : proxy.tcpPorts()) media.tcpPorts.push_back(p);
    for (uint16_t p : proxy.udpPorts()) media.udpPorts.push_back(p);
    hall.proxies = {media};
    hall.counts = {{kTop, kUsers}, {kLobby, kUsers}};
    channels.addChannel(hall);
    for (int i = 0; i < kUsers - 1; ++i) {
      kivotest::PeerChannelUser user;
      user.uid = 20000 + static_cast<uint32_t>(i);
      user.nickname = "listener number " + std::to_string(i);
      user.gender = i % 2;
      user.sid = kTop;
      user.subsid = kLobby;
      channels.addUser(user);
    }

    auto& auth = AuthModel::sharedObject();
    auth.setHostName("127.0.0.1", peer.ports());
    auth.login("alice", "password");
    auto& channel = ChannelModel::sharedObject();
    const bool joined = loop.runUntil([&] { return auth.loggedIn(); }, std::chrono::seconds(10)) &&
                        channel.joinChannel(kTop, 0, 30, false, true) &&
                        loop.runUntil([&] { return channel.sid() == kLobby; }, std::chrono::seconds(10));
    if (!joined) {
      state.SkipWithError("the channel was not joined");
      return;
    }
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
    PlainRows rows(names);
    auto plain = std::make_shared<platform::TableView>(pageTable.frame());
    plain->rowHeight = pageTable.rowHeight;
    plain->setDataSource(&rows);
    page->view()->addSubview(plain);
    plain->reloadData();

    kivobench::runPaired(
        state, 1, [&] { scrollToEnd(pageTable); }, [&] { scrollToEnd(*plain); });
    state.counters["rows"] = static_cast<double>(names.size());

    plain->setDataSource(nullptr);
    plain->removeFromSuperview();
    window->setRootViewController(nullptr);
    nav.reset();
    page.reset();
    channel.quitChannel();
    loop.runUntilIdle();
    platform::DispatchQueue::drainAll();
    platform::Singletons::resetAll();
    platform::DispatchQueue::drainAll();
    loop.runUntilIdle();
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_PeoplePageScrollBesidePlainTable)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
