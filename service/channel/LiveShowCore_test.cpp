// The live notices end to end: pushes of the loopback front end reach the live-notice core's delegate on
// the main thread with their texts and numbers; a delegate implementing one operation gets only that one.
#include "service/channel/LiveShowCore.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/support/service/channel/ChannelDirectoryTestSupport.h"

namespace {

using channeltest::ChannelDirectoryTest;

struct SystemOnly : LiveShowCoreDelegate {
  std::vector<std::string> seen;
  std::thread::id thread;
  void onSystemMessage(const std::string& text, uint32_t appId, uint32_t msgType, uint32_t msgClass,
                       uint32_t waitTime) override {
    thread = std::this_thread::get_id();
    seen.push_back(text + " " + std::to_string(appId) + " " + std::to_string(msgType) + " " +
                   std::to_string(msgClass) + " " + std::to_string(waitTime));
  }
};

struct FollowOnly : LiveShowCoreDelegate {
  std::vector<std::string> seen;
  void onFollowNotice(const std::string& text, uint32_t type) override {
    seen.push_back(text + " " + std::to_string(type));
  }
};

class LiveShowCoreTest : public ChannelDirectoryTest {};

TEST_F(LiveShowCoreTest, PushedNoticesReachTheDelegateThatImplementsThem) {
  loginAlice();
  LiveShowCore core;
  SystemOnly system;
  core.setDelegate(&system);
  const std::string xml = "<msg><title>直播开始</title><sid>1001</sid></msg>";
  // Pushes arrive in order: the follow notice before it is handled (and ignored) first.
  ASSERT_TRUE(directory().pushFollowNotice(10003, R"({"uid":10002,"sid":1001})"));
  ASSERT_TRUE(directory().pushSystemMessage(18000, 0, 2, 30, xml));
  ASSERT_TRUE(runUntil([&] { return !system.seen.empty(); }));
  EXPECT_EQ(system.seen, std::vector<std::string>{xml + " 18000 0 2 30"});
  EXPECT_EQ(system.thread, std::this_thread::get_id());

  FollowOnly follow;
  core.setDelegate(&follow);
  ASSERT_TRUE(directory().pushSystemMessage(2000, 1, 1, 0, "<msg/>"));
  ASSERT_TRUE(directory().pushFollowNotice(10003, R"({"uid":10002})"));
  ASSERT_TRUE(runUntil([&] { return !follow.seen.empty(); }));
  EXPECT_EQ(follow.seen, std::vector<std::string>{R"({"uid":10002} 10003)"});
  EXPECT_EQ(system.seen.size(), 1u);
}

}  // namespace
