#pragma once
// Test support for the channel directory: the channel test fixture with the front end's directory service,
// a loopback HTTP peer with the directory's HTTP services (counts, logos, VIP faces) that the configuration
// points at, and a recorder of the directory's notifications. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Configuration.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/channel/ChannelDirectoryNotifications.h"
#include "testing/peers/http/ChannelDirectoryHttp.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/support/service/channel/ChannelTestSupport.h"

namespace channeltest {

class ChannelDirectoryTest : public ChannelTest {
 protected:
  static constexpr const char* kVipKey = "vipkey";  // the key the account's client configuration hands out

  void SetUp() override {
    ChannelTest::SetUp();
    ASSERT_TRUE(http.start());
    directoryHttp = std::make_unique<kivotest::ChannelDirectoryHttp>(http);
    platform::Value channel;
    channel.set("onlineCountURL", http.baseUrl() + "/channel/online_count");
    channel.set("vipFaceCatalogueURL", http.baseUrl() + "/vipface/catalogue.json");
    channel.set("vipFacePictureURL", http.baseUrl() + "/vipface/png/");
    channel.set("vipFaceFileURL", http.baseUrl() + "/vipface/face/");
    platform::Value root = platform::Configuration::sharedObject().root();
    platform::Value httpSection = root["http"];
    httpSection.set("timeoutSeconds", 2.0);
    root.set("channel", channel);
    root.set("http", httpSection);
    platform::Configuration::sharedObject().setRoot(root);
    directory().setUidResolver([this](uint64_t session) { return frontend->sessionUid(session); });
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {kFavoriteCategoryQueriedNotification, kMyChannelListReadNotification,
                             kRecentChannelListReadNotification, kUserChannelListReadNotification,
                             kQueryVipFaceCategoryNotification, kChannelSearchResultsNotification,
                             kChannelLogoDownloadedNotification}) {
      center.addObserver(this, name, [this](const platform::Notification& n) {
        posted.push_back({n.name, n.sender, n.userInfo});
      });
    }
  }

  void TearDown() override {
    posted.clear();
    ChannelCategoryModel::resetSharedObject();
    ChannelTest::TearDown();
    http.stop();
  }

  kivotest::ChannelDirectoryService& directory() { return channels->directory(); }
  ChannelCategoryModel& category() { return ChannelCategoryModel::sharedObject(); }

  // The sids of a list of MyChannelInfo, in order.
  static std::vector<int32_t> sidsOf(const ChannelCategoryModel::ChannelList& list) {
    std::vector<int32_t> sids;
    for (const auto& c : list) sids.push_back(c->sid().value_or(0));
    return sids;
  }
  static std::vector<int32_t> sidsOf(const platform::Value& array) {
    std::vector<int32_t> sids;
    for (const auto& v : array.asArray())
      sids.push_back(std::static_pointer_cast<MyChannelInfo>(v.asObject())->sid().value_or(0));
    return sids;
  }

  kivotest::HttpPeer http;
  std::unique_ptr<kivotest::ChannelDirectoryHttp> directoryHttp;
};

}  // namespace channeltest
