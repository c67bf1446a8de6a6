#pragma once
// Test support of the live model: the loopback live-show service and front end (with its channel directory
// service pushing live notices), alice signed in on demand, the real web client, live-notice core and live
// cache, and a recorder of the model's notifications. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "testing/support/service/live/LiveHosts.h"
#include "platform/device/Application.h"
#include "platform/foundation/Paths.h"
#include "service/http/HTTPCore.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/live/LiveModel.h"
#include "testing/peers/live/LivePeer.h"
#include "testing/support/service/channel/ChannelDirectoryTestSupport.h"
#include "utils/files/FileUtils.h"

namespace livetest {

struct ModelPost {
  std::string name;
  std::shared_ptr<platform::Object> sender;
  platform::Value info;
};

inline const std::vector<std::string>& liveModelNotificationNames() {
  static const std::vector<std::string> names = {
      kLiveCategoryRequestedNotification,
      kPriviewProgramRequestedNotification,
      kMySubscribeProgramRequestedNotification,
      kCategoryLiveRequestedNotification,
      kNeoRecommendInfoByCategoryIdRequestNotification,
      kNeoRecommendLiveInfoByCategoryIdBySidBySubSidRequestNotification,
      kHottestLiveRequestedNotification,
      kLiveWorldInfoNotification,
      kLiveFollowStatusNotification,
      kFollowLiveRequestedNotification,
      kCancelFollowLiveRequestedNotification,
      kUnsubscribeLiveRequestedNotification,
      kSubscribeProgramNotification,
      kUnsubscribeProgramNotification,
      kSubscribeNeoRecommendProgramNotification,
      kUnsubscribeNeoRecommendProgramNotification,
      kSearchLiveListNotification,
      kMyFolloweeRequestedNotification,
      kOtherFolloweeRequestedNotification,
      kMyFanRequestedNotification,
      kOtherFanRequestedNotification,
      kMyFolloweeCountRequestedNotification,
      kMyFanCountRequestedNotification,
      kOtherFolloweeCountRequestedNotification,
      kOtherFanCountRequestedNotification,
      kMyLiveRequestedNotification,
      kRecommentLiveListReceivedNotification,
      kLivesByUidRequestedNotification,
      kNewMySubscribeContentRequestedNotification,
      kNewStartLiveNotification,
      kDeleteLiveRecordNotification,
      kUserAccountChangeRefreshNotification,
      kSystemMessageNotification,
      kFollowNoticeNotification,
      kIconBadgeShouldChangeNotification,
      kSubscribeNotifyChangedNotification,
  };
  return names;
}

class LiveModelTest : public channeltest::ChannelDirectoryTest {
 protected:
  static constexpr uint32_t kBobUid = 10003;

  void SetUp() override {
    ChannelDirectoryTest::SetUp();
    kivotest::PeerAccount bob;
    bob.username = "bob";
    bob.digest = HashUtils::sha1HexString("password");
    bob.uid = kBobUid;
    bob.passport = "bob_pp";
    frontend->addAccount(bob);
    ASSERT_TRUE(live.loadDataFile(kivotest::LivePeer::defaultDataFile()));
    ASSERT_TRUE(live.start());
    live.setTicketChecker([this](int64_t uid, const std::string& ticket) {
      // Tickets are issued to the account's passport.
      const char* passport = uid == kAliceUid ? "alice_pp" : uid == kBobUid ? "bob_pp" : nullptr;
      return passport && frontend->checkToken(passport, ticket).has_value();
    });
    livetest::pointLiveHostsAt(live);
    // The directory tree the application's start-up makes; the live cache lives in its databases folder.
    ASSERT_TRUE(platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryDbs)));
    platform::Application::sharedApplication().launch(nullptr);
    liveCore = std::make_unique<LiveCore>(HTTPCore::sharedObject());
    showCore = std::make_unique<LiveShowCore>();
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& name : liveModelNotificationNames()) {
      center.addObserver(&modelPosts, name, [this](const platform::Notification& n) {
        modelPosts.push_back({n.name, n.sender, n.userInfo});
      });
    }
    makeModel();
  }

  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(&modelPosts);
    model.reset();
    platform::DispatchQueue::drainAll();
    modelPosts.clear();
    showCore.reset();
    liveCore.reset();
    ChannelDirectoryTest::TearDown();
    live.stop();
  }

  // A new model over the same cores and the same live cache, as after a restart of the model.
  void makeModel() {
    if (model) {
      model.reset();
      platform::DispatchQueue::drainAll();
    }
    model = std::make_shared<LiveModel>(*liveCore, *showCore);
    model->setRandomSource([this] { return randomValue; });
    model->setStatusBarPresenter([this](const std::string& msg, const platform::Value& info) {
      statusBar.push_back({msg, nullptr, info});
    });
    model->setCurrentLiveInfoProvider([this] { return watched; });
  }

  AuthModel& auth() { return accounttest::AccountTest::model(); }

  size_t postsOf(const std::string& name) const {
    size_t n = 0;
    for (const auto& p : modelPosts) n += p.name == name;
    return n;
  }
  const ModelPost* lastPost(const std::string& name) const {
    for (auto it = modelPosts.rbegin(); it != modelPosts.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
  std::vector<const ModelPost*> postsNamed(const std::string& name) const {
    std::vector<const ModelPost*> out;
    for (const auto& p : modelPosts)
      if (p.name == name) out.push_back(&p);
    return out;
  }
  bool waitPost(const std::string& name, size_t n = 1) {
    return runUntil([&] { return postsOf(name) >= n; });
  }
  // Lets every queued block and background read finish without moving the clock.
  void settle() {
    platform::DispatchQueue::drainAll();
    runUntilIdle();
    platform::DispatchQueue::drainAll();
    runUntilIdle();
  }
  size_t requestsTo(const std::string& path) const { return live.requestsTo(path).size(); }
  static std::string lv(const std::string& path) {
    return std::string(kivotest::LivePeer::kLivePrefix) + path;
  }
  static std::string pg(const std::string& path) {
    return std::string(kivotest::LivePeer::kProgramPrefix) + path;
  }
  static std::shared_ptr<LiveCategory> category(int64_t id, int64_t parentId = 0, int64_t level = 0) {
    auto c = std::make_shared<LiveCategory>();
    c->setCateId(id);
    c->setParentId(parentId);
    c->setParentLevel(level);
    return c;
  }
  template <class T>
  static std::vector<std::shared_ptr<T>> recordsOf(const platform::Value& array) {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& v : array.asArray()) out.push_back(std::dynamic_pointer_cast<T>(v.asObject()));
    return out;
  }
  static std::string dataFrom(const ModelPost* p) { return p ? p->info[kDataFrom].asString() : "(none)"; }

  // The hottest list of the data set replaced by `n` lives.
  void setLives(int n) {
    nlohmann::json data = live.data();
    nlohmann::json lives = nlohmann::json::array();
    for (int i = 0; i < n; ++i)
      lives.push_back({{"sid", 5000 + i},
                       {"subSid", 1},
                       {"liveId", 30000 + i},
                       {"liveName", "show " + std::to_string(i)},
                       {"users", 10000 - i},
                       {"tabId", 11}});
    data["lives"] = lives;
    live.setData(data);
  }

  kivotest::LivePeer live;
  std::unique_ptr<LiveCore> liveCore;
  std::unique_ptr<LiveShowCore> showCore;
  std::shared_ptr<LiveModel> model;
  std::vector<ModelPost> modelPosts;
  std::vector<ModelPost> statusBar;
  std::shared_ptr<LiveInfo> watched;
  uint32_t randomValue = 5;
};

}  // namespace livetest
