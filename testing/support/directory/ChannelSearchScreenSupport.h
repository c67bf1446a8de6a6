#pragma once
// Test support of the channel search and its my-channel page: the live-list screen fixture (front end with
// its channel directory, the loopback HTTP peer serving logos, the live model, a key window and the screen
// driver), a navigator that counts as online, the screen pushed on a navigation stack, the search requests
// the front end received, and logo helpers. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kivo_cs.pb.h"
#include "platform/ui/NavigationController.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/statistics/StatisticModel.h"
#include "testing/support/directory/LiveListTestSupport.h"
#include "utils/files/FileUtils.h"

namespace directorytest {

// The navigator of the channel screens: online unless told otherwise, recording pops.
class ChannelScreenNavigator : public RecordingNavigator {
 public:
  bool isOnline(bool showMessage) override {
    onlineChecks.push_back(showMessage);
    return online;
  }
  void popViewController(platform::ViewController* screen, bool) override { popped.push_back(screen); }
  bool online = true;
  std::vector<bool> onlineChecks;
  std::vector<platform::ViewController*> popped;
};

class ChannelScreenTest : public LiveListScreenTest {
 protected:
  void SetUp() override {
    LiveListScreenTest::SetUp();
    ShellNavigator::setCurrent(&channelNavigator);
    ASSERT_TRUE(platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryChannel)));
  }
  void TearDown() override {
    ShellNavigator::setCurrent(nullptr);
    window->setRootViewController(nullptr);
    nav.reset();
    driver.settle();
    LiveListScreenTest::TearDown();
  }

  // Puts the screen at the root of a navigation stack in the key window.
  void show(const std::shared_ptr<platform::ViewController>& screen) {
    nav = std::make_shared<platform::NavigationController>(screen);
    window->setRootViewController(nav);
    driver.settle();
  }

  // The channel searches the front end received: (name, start index, count).
  struct SearchRequest {
    std::string name;
    uint32_t index;
    uint32_t count;
  };
  std::vector<SearchRequest> searchRequests() const {
    std::vector<SearchRequest> out;
    for (const auto& r : peer.receivedOfType(KvProtos::KvProto::SEARCH_CHANNEL_BY_NAME_REQ)) {
      const auto& q = r.proto.search_channel_by_name_req();
      out.push_back({q.name(), q.start_index(), q.count()});
    }
    return out;
  }
  bool waitSearches(size_t n) {
    return waitWithClock([&] { return searchRequests().size() >= n; });
  }

  // The requests the HTTP peer received for a path.
  size_t httpRequestsTo(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : http.requests()) n += r.path == path;
    return n;
  }

  // A small picture, served as a logo.
  static std::string picture() { return kivotest::LivePeer::png(40, 120, 200); }

  ChannelCategoryModel& category() { return ChannelCategoryModel::sharedObject(); }
  int32_t joinSource() const { return StatisticModel::sharedObject().channelStatJoinSource(); }

  ChannelScreenNavigator channelNavigator;
  std::shared_ptr<platform::NavigationController> nav;
};

}  // namespace directorytest
