// The plug-in model of a signed-in account against the loopback plug-in service and front end: its start,
// the directory answer, the polls on the main loop under the manual clock, newer outlines taken in, the
// forwarded pages, marking read, subscriptions, clearing, and the life the application's root gives it
// (made after each account login, replaced, dropped at logout, started again over the stored data).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/core/Dispatch.h"
#include "platform/device/Reachability.h"
#include "service/account/core/AuthModel.h"
#include "service/http/HTTPCore.h"
#include "service/plugin/PluginModel.h"
#include "testing/support/plugin/PluginTestSupport.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "utils/codec/HashUtils.h"

namespace plugintest {
namespace {

using kivotest::HttpResponse;
using kivotest::PeerPluginItem;
using kivotest::PeerPluginOutline;
using platform::Value;

// Not holding the sender: a posted notification must not keep a model alive.
struct Posted {
  std::string name;
  const platform::Object* sender;
  Value info;
};

PeerPluginOutline news(int64_t contentId, std::optional<PeerPluginItem> item = PeerPluginItem{1, "pre", "", "", 0}) {
  return {contentId, "news " + std::to_string(contentId), 1, 1, "2026-01-01", std::move(item)};
}

class PluginModelTest : public PluginTest {
 protected:
  static constexpr uint32_t kDemo = 10001;
  static constexpr uint32_t kAlice = 10002;

  void SetUp() override {
    PluginTest::SetUp();
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    ASSERT_TRUE(front.start({0, 0, 0}));
    accounts = std::make_unique<kivotest::AccountFrontend>(front);
    for (auto [name, uid] : {std::pair<const char*, uint32_t>{"demo", kDemo}, {"alice", kAlice}}) {
      kivotest::PeerAccount a;
      a.username = name;
      a.digest = HashUtils::sha1HexString("password");
      a.uid = uid;
      a.passport = name;
      accounts->addAccount(a);
    }
    AuthModel::sharedObject().setHostName("127.0.0.1", front.ports());
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {kPluginMessageCountChangedNotification, kLatestPluginChangedNotification,
                             kOutlineListChangedNotification, kContentsChangedNotification,
                             kPluginSubscribeChangedNotification, kPluginItemDataClearNotification,
                             kLoginSucceededNotification}) {
      center.addObserver(this, name, [this](const platform::Notification& n) {
        posted.push_back({n.name, n.sender.get(), n.userInfo});
      });
    }
    center.addObserver(this, HTTPCore::completedNotificationNameWithTaskName(kPluginRequestTaskName),
                       [this](const platform::Notification&) { ++completions; });
    service->setPlugin({7, "Kivo news", service->pictureUrl("l7.png"), "News", 1, 300});
    service->setPlugin({9, "Jokes", service->pictureUrl("l9.png"), "Jokes", 0, std::nullopt});
    service->publish(7, news(101));
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    model.reset();
    PluginTest::TearDown();
    front.stop();
  }

  void login(const std::string& name) {
    const size_t before = count(kLoginSucceededNotification);
    AuthModel::sharedObject().login(name, "password");
    ASSERT_TRUE(runUntil([&] { return count(kLoginSucceededNotification) > before; }));
  }
  // What the application's root does after an account login: the replaced model's pending calls are
  // cancelled, a new model takes its place and its start asks for the directory.
  void startModel() {
    if (model) model->cancelPendingCalls();
    model = std::make_shared<PluginModel>();
    PluginModel* m = model.get();
    model->initModelWithCallBack([m] { m->queryPluginList(); });
  }
  // And at logout.
  void dropModel() {
    model->cancelPendingCalls();
    model.reset();
  }
  // Signs in, starts the model and lets the start, the directory answer and the first polls run out.
  void startAs(const std::string& name) {
    login(name);
    startModel();
    settle();
  }
  // Runs until the HTTP core has no task left and the store has answered everything asked of it: twice in
  // a row a round in which no answer came and a read queued behind the store's work came back, with no
  // request left.
  void settle() {
    auto idle = [&] {
      return HTTPCore::sharedObject().taskCount() == 0 && completions == service->requests().size();
    };
    int quiet = 0;
    for (int i = 0; i < 200 && quiet < 2; ++i) {
      ASSERT_TRUE(runUntil(idle));
      const size_t answered = completions;
      if (model) {
        bool done = false;
        model->pluginStorage().loadUnreadMessageCountWithAppIds({}, [&](PluginStorage::Counts) { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
      }
      runUntilIdle();
      quiet = idle() && completions == answered ? quiet + 1 : 0;
    }
    ASSERT_EQ(2, quiet) << "the model never came to rest";
  }
  // Moves the manual clock, then lets what it started run out.
  void advance(double seconds) {
    runFor(seconds);
    settle();
  }
  // The poll requests of one plug-in so far.
  size_t asked(int64_t appId) const {
    size_t n = 0;
    for (const auto& r : service->requests("message")) {
      auto it = r.queryParams.find("appId");
      n += it != r.queryParams.end() && it->second == std::to_string(appId);
    }
    return n;
  }
  size_t count(const std::string& name) const {
    size_t n = 0;
    for (const auto& p : posted) n += p.name == name;
    return n;
  }
  const Posted* last(const std::string& name) const {
    for (auto it = posted.rbegin(); it != posted.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
  std::vector<int64_t> sortedRows() const {
    auto ids = messageRows();
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::vector<int64_t> messageRows() const {
    std::vector<int64_t> ids;
    for (const auto& o : model->pluginMessageList()) ids.push_back(o->appId().value_or(-1));
    return ids;
  }

  kivotest::FrontendPeer front;
  std::unique_ptr<kivotest::AccountFrontend> accounts;
  std::shared_ptr<PluginModel> model;
  std::vector<Posted> posted;
  size_t completions = 0;
};


TEST_F(PluginModelTest, TheStartOpensTheStoreAndAsksForTheDirectoryThenPollsEachEnabledPlugin) {
  startAs("demo");
  EXPECT_TRUE(FileUtils::isFileExists(FileUtils::getLocalDirectory(kLocalDirectoryDbs) + "10001_plugin.db"));
  const auto lists = service->requests("list");
  ASSERT_EQ(1u, lists.size());
  EXPECT_EQ("/plugin/list?uid=10001", lists[0].target);
  ASSERT_EQ(2u, model->pluginList().size());
  EXPECT_EQ(1, count(kPluginMessageCountChangedNotification));
  // Plug-in 7 is enabled and was asked at once; 9 is not.
  EXPECT_EQ(1u, asked(7));
  EXPECT_EQ(0u, asked(9));
  // Its newest outline was new: taken in.
  EXPECT_EQ(std::vector<int64_t>({7}), messageRows());
  EXPECT_EQ(101, model->getLtestOutlineItem(7)->contentId());
  EXPECT_EQ(1u, model->getUnreadMessageCount(7));
  EXPECT_EQ(1u, model->pluginUnreadMessageCount());
  ASSERT_EQ(1, count(kLatestPluginChangedNotification));
  EXPECT_EQ(model.get(), last(kLatestPluginChangedNotification)->sender);
  // Taking in an outline does not post the count change.
  EXPECT_EQ(1, count(kPluginMessageCountChangedNotification));

  // Then once per interval: nothing before it, the same outline changes nothing.
  advance(299);
  EXPECT_EQ(1u, asked(7));
  advance(1);
  EXPECT_EQ(2u, asked(7));
  EXPECT_EQ(1u, model->getUnreadMessageCount(7));
  EXPECT_EQ(1, count(kLatestPluginChangedNotification));
  advance(300);
  EXPECT_EQ(3u, asked(7));
  EXPECT_EQ(0u, asked(9));
}

TEST_F(PluginModelTest, ANewerOutlineMovesItsRowToTheEndRaisesTheCountAndIsStored) {
  service->setPlugin({8, "Weather", "", "", 1, 300});
  service->publish(8, news(201));
  startAs("demo");
  // Both asked at once: their rows in the order the answers came.
  ASSERT_EQ(std::vector<int64_t>({7, 8}), sortedRows());
  service->publish(7, news(102));
  service->publish(7, news(103, std::nullopt));  // newest, without a preview item
  service->publish(7, news(104));
  advance(300);
  EXPECT_EQ(std::vector<int64_t>({8, 7}), messageRows());
  EXPECT_EQ(104, model->getLtestOutlineItem(7)->contentId());
  // One more however many were published in between.
  EXPECT_EQ(2u, model->getUnreadMessageCount(7));
  EXPECT_EQ(3u, model->pluginUnreadMessageCount());
  EXPECT_EQ(3, count(kLatestPluginChangedNotification));

  // An older one is ignored.
  service->queueAnswers("message", {HttpResponse::json(
                                       R"({"code":1,"data":{"appId":7,"contentId":100,"item":{"itemId":1}}})")});
  advance(300);
  EXPECT_EQ(104, model->getLtestOutlineItem(7)->contentId());
  EXPECT_EQ(3, count(kLatestPluginChangedNotification));

  // The history holds both newer outlines, the newest first.
  std::optional<PluginModel::Outlines> history;
  model->loadOutlineList(7, 1000, true, 10, [&](PluginModel::Outlines list) { history = list; });
  ASSERT_TRUE(runUntil([&] { return history.has_value(); }));
  ASSERT_EQ(2u, history->size());
  EXPECT_EQ(104, (*history)[0]->contentId());
  EXPECT_EQ(101, (*history)[1]->contentId());
}

TEST_F(PluginModelTest, AfterARestartTheStoredMessageListAndCountsComeBack) {
  service->setPlugin({8, "Weather", "", "", 1, 300});
  service->publish(8, news(201));
  startAs("demo");
  service->publish(7, news(102));
  advance(300);
  ASSERT_EQ(std::vector<int64_t>({8, 7}), messageRows());
  dropModel();
  startModel();
  // The message list is back before the directory is asked for.
  ASSERT_TRUE(runUntil([&] { return service->requests("list").size() == 2; }));
  EXPECT_EQ(std::vector<int64_t>({7, 8}), messageRows());  // in the store's row order
  settle();
  EXPECT_EQ(2u, model->getUnreadMessageCount(7));
  EXPECT_EQ(1u, model->getUnreadMessageCount(8));
  EXPECT_EQ(102, model->getLtestOutlineItem(7)->contentId());
  // The same newest outlines are not taken in again.
  EXPECT_EQ(3u, model->pluginUnreadMessageCount());
}

TEST_F(PluginModelTest, AStoppedPluginsPollEnds) {
  startAs("demo");
  model->setSubscribe(7, 0);
  settle();
  EXPECT_FALSE(model->getPluginItem(7)->isScribed());
  ASSERT_EQ(1, count(kPluginSubscribeChangedNotification));
  auto item = std::dynamic_pointer_cast<PluginItem>(last(kPluginSubscribeChangedNotification)->info[kPluginItemKey].asObject());
  EXPECT_EQ(model->getPluginItem(7), item);
  EXPECT_EQ(0, service->subscription(kDemo, 7));
  advance(300);
  advance(3000);
  EXPECT_EQ(1u, asked(7));
}

TEST_F(PluginModelTest, ARefusedSubscriptionKeepsThePluginsState) {
  startAs("demo");
  service->refuseSubscriptions(0);
  model->setSubscribe(7, 0);
  settle();
  ASSERT_EQ(1, count(kPluginSubscribeChangedNotification));
  EXPECT_TRUE(model->getPluginItem(7)->isScribed());
  advance(300);
  EXPECT_EQ(2u, asked(7));
  // An answer for a plug-in the directory does not hold changes and posts nothing.
  service->refuseSubscriptions(1);
  model->setSubscribe(9, 1);
  model->setSubscribe(12, 1);
  settle();
  EXPECT_EQ(2, count(kPluginSubscribeChangedNotification));
  EXPECT_TRUE(model->getPluginItem(9)->isScribed());
}

TEST_F(PluginModelTest, AnIntervalThatIsAbsentZeroOrNegativeIsTakenAsAMinute) {
  service->setPlugin({9, "Jokes", "", "", 1, std::nullopt});
  service->setPlugin({10, "Zero", "", "", 1, 0});
  service->setPlugin({11, "Negative", "", "", 1, -5});
  startAs("demo");
  for (int64_t appId : {9, 10, 11}) EXPECT_EQ(1u, asked(appId)) << appId;
  advance(59);
  for (int64_t appId : {9, 10, 11}) EXPECT_EQ(1u, asked(appId)) << appId;
  advance(1);
  for (int64_t appId : {9, 10, 11}) EXPECT_EQ(2u, asked(appId)) << appId;
  EXPECT_EQ(1u, asked(7));
}

TEST_F(PluginModelTest, AChangedIntervalAppliesFromTheNextStep) {
  startAs("demo");
  service->setPlugin({7, "Kivo news", "", "", 1, 100});
  model->queryPluginList();
  settle();
  // The new directory starts the polls afresh: asked again at once, then every 100 s, and only once each.
  EXPECT_EQ(2u, asked(7));
  advance(100);
  EXPECT_EQ(3u, asked(7));
  advance(200);
  EXPECT_EQ(5u, asked(7));
}

TEST_F(PluginModelTest, MarkingReadClearsANonZeroCountAndPosts) {
  startAs("demo");
  ASSERT_EQ(1u, model->getUnreadMessageCount(7));
  const size_t before = count(kPluginMessageCountChangedNotification);
  model->markOutlineItemAsReadStateForAppId(7);
  EXPECT_EQ(0u, model->getUnreadMessageCount(7));
  EXPECT_EQ(before + 1, count(kPluginMessageCountChangedNotification));
  model->markOutlineItemAsReadStateForAppId(7);
  model->markOutlineItemAsReadStateForAppId(9);
  EXPECT_EQ(before + 1, count(kPluginMessageCountChangedNotification));
  settle();
  // Stored: a restart counts none.
  dropModel();
  startModel();
  settle();
  EXPECT_EQ(0u, model->getUnreadMessageCount(7));
}

TEST_F(PluginModelTest, TheTotalCountsStoppedPluginsToo) {
  login("demo");
  startModel();
  settle();
  // Outlines kept from earlier: two unread of 7 and three of the stopped 9.
  std::vector<std::shared_ptr<PluginOutlineItem>> kept;
  for (int64_t id : {91, 92, 93, 71, 72}) {
    auto o = std::make_shared<PluginOutlineItem>();
    o->setAppId(id / 10 == 9 ? 9 : 7);
    o->setContentId(id);
    o->setContentItem(std::make_shared<PluginContentItem>());
    o->contentItem()->setItemId(1);
    kept.push_back(o);
  }
  model->pluginStorage().saveOutlineItems(kept);
  model->queryPluginList();
  settle();
  EXPECT_EQ(3u, model->getUnreadMessageCount(9));
  EXPECT_FALSE(model->getPluginItem(9)->isScribed());
  // 7: the two kept and the newest outline 101 taken in.
  EXPECT_EQ(3u, model->getUnreadMessageCount(7));
  EXPECT_EQ(6u, model->pluginUnreadMessageCount());
}

TEST_F(PluginModelTest, PagesAndContentsArePostedAndContentsStored) {
  service->publish(7, news(100));
  service->setContent(101, {{1, "one", service->pictureUrl("c1.png"), "", 0}, {2, "two", "", "", 0}});
  startAs("demo");
  model->queryOutLineList(7, 101, 10);
  settle();
  ASSERT_EQ(1, count(kOutlineListChangedNotification));
  const Value& outlines = last(kOutlineListChangedNotification)->info[kOutlineChangedListKey];
  ASSERT_EQ(1u, outlines.size());
  EXPECT_EQ(100, std::dynamic_pointer_cast<PluginOutlineItem>(outlines.at(0).asObject())->contentId());

  model->queryContentList(101, -1, 10);
  settle();
  ASSERT_EQ(1, count(kContentsChangedNotification));
  const Value& items = last(kContentsChangedNotification)->info[kContentItemChangeListKey];
  ASSERT_EQ(2u, items.size());
  std::optional<PluginModel::Items> stored;
  model->loadContentList(101, -1, 10, [&](PluginModel::Items list) { stored = list; });
  ASSERT_TRUE(runUntil([&] { return stored.has_value(); }));
  ASSERT_EQ(2u, stored->size());
  EXPECT_EQ(service->pictureUrl("c1.png"), (*stored)[0]->imageUrl());
}

TEST_F(PluginModelTest, RemovingAMessageRowKeepsTheCountAndIsStored) {
  startAs("demo");
  model->removeMessageListItem(7);
  model->removeMessageListItem(9);
  EXPECT_TRUE(model->pluginMessageList().empty());
  EXPECT_EQ(1u, model->getUnreadMessageCount(7));
  EXPECT_TRUE(model->getLtestOutlineItem(7));
  settle();
  dropModel();
  startModel();
  settle();
  EXPECT_TRUE(model->pluginMessageList().empty());
}

TEST_F(PluginModelTest, ClearingWorksWithAndWithoutCachedPictures) {
  service->setPlugin({8, "Weather", "", "", 1, 300});
  service->publish(8, news(201));
  startAs("demo");
  const std::string pictures = PluginModel::imageDirectoryForAppId(7);
  EXPECT_EQ(FileUtils::getLocalDirectoryWithName("plugin/") + "7/", pictures);
  ASSERT_TRUE(platform::Paths::ensureDirectory(pictures + "sub"));
  std::ofstream(pictures + "a.png") << "png";
  struct Case {
    int64_t appId;
    bool hadPictures;
  };
  for (const Case c : {Case{7, true}, Case{8, false}}) {
    std::optional<bool> result;
    const size_t before = count(kPluginItemDataClearNotification);
    model->clearAppData(c.appId, [&](bool ok) { result = ok; });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); })) << c.appId;
    EXPECT_TRUE(*result) << c.appId;
    runUntilIdle();
    EXPECT_EQ(before + 1, count(kPluginItemDataClearNotification)) << c.appId;
    EXPECT_FALSE(FileUtils::isFileExists(PluginModel::imageDirectoryForAppId(c.appId))) << c.appId;
    std::optional<PluginModel::Outlines> history;
    model->loadOutlineList(c.appId, 1000, true, 10, [&](PluginModel::Outlines list) { history = list; });
    ASSERT_TRUE(runUntil([&] { return history.has_value(); }));
    EXPECT_TRUE(history->empty()) << c.appId;
  }
  // What the model holds stays.
  EXPECT_EQ(std::vector<int64_t>({7, 8}), sortedRows());
  EXPECT_EQ(1u, model->getUnreadMessageCount(7));
}

TEST_F(PluginModelTest, ASecondLoginReplacesTheModelAndTheOldPollsNoLongerReachTheService) {
  service->setPlugin({9, "Jokes", "", "", 0, 300});
  // alice has stopped 7 and enabled 9.
  service->setSubscription(kAlice, 7, 0);
  service->setSubscription(kAlice, 9, 1);
  startAs("demo");
  ASSERT_EQ(1u, asked(7));
  ASSERT_EQ(std::vector<int64_t>({7}), messageRows());
  std::weak_ptr<PluginModel> old = model;
  login("alice");
  startModel();
  settle();
  EXPECT_TRUE(old.expired());
  const auto lists = service->requests("list");
  ASSERT_EQ(2u, lists.size());
  EXPECT_EQ("/plugin/list?uid=10002", lists[1].target);
  EXPECT_TRUE(FileUtils::isFileExists(FileUtils::getLocalDirectory(kLocalDirectoryDbs) + "10002_plugin.db"));
  EXPECT_TRUE(model->pluginMessageList().empty());  // alice's own store
  EXPECT_EQ(1u, asked(9));
  advance(300);
  advance(300);
  EXPECT_EQ(1u, asked(7));
  EXPECT_EQ(3u, asked(9));
}

TEST_F(PluginModelTest, LogoutCancelsThePollsAndDropsTheModel) {
  startAs("demo");
  ASSERT_EQ(1u, asked(7));
  std::weak_ptr<PluginModel> held = model;
  AuthModel::sharedObject().logout();
  dropModel();
  EXPECT_TRUE(held.expired());
  const size_t before = service->requests().size();
  advance(3000);
  EXPECT_EQ(before, service->requests().size());
}

TEST_F(PluginModelTest, AModelDroppedWithoutCancellingAsksNothingMore) {
  startAs("demo");
  model.reset();
  const size_t before = service->requests().size();
  advance(600);
  EXPECT_EQ(before, service->requests().size());
}

}  // namespace
}  // namespace plugintest
