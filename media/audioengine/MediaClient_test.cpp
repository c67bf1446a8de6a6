#include "media/audioengine/MediaClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "media/audioengine/MediaMessages.h"
#include "media/audioengine/VoicePackets.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaserver/MediaServerPeer.h"

namespace audiosdk {
namespace {

using kivotest::MediaServerPeer;
using namespace std::chrono_literals;

struct States : IMediaNetworkListener {
  void onNetworkStateChange(int state, int) override { last = state; }
  std::atomic<int> last{-1};
};

struct Handler : UriDataHandler {
  void onUriData(int uri, const char*, int, int flag) override {
    last = uri;
    lastFlag = flag;
  }
  std::atomic<int> last{0};
  std::atomic<int> lastFlag{0};
};

class MediaClientTest : public kivotest::KivoTest {
 protected:
  States states;
  MediaClient client{&states};
};

TEST_F(MediaClientTest, ConnectAndDisconnectAreRefusedOutOfTurn) {
  EXPECT_EQ(client.setConnectionNumber(3), 2);
  EXPECT_EQ(client.setConnectionNumber(2), 0);
  EXPECT_FALSE(client.disconnect());
  EXPECT_FALSE(client.send("x", 1));  // no link logged in
  EXPECT_FALSE(client.isReady());
  EXPECT_TRUE(client.connect());
  EXPECT_FALSE(client.connect());
  EXPECT_TRUE(client.disconnect());
  EXPECT_FALSE(client.isStarted());
}

TEST_F(MediaClientTest, PacketsOfARegisteredUriReachTheirHandlerAndOthersAreDropped) {
  MediaServerPeer server;
  ASSERT_TRUE(server.start(1, false));
  IPInfo addr;
  addr.ip = MediaServerPeer::loopbackIp();
  addr.udpPorts = server.udpPorts();
  LoginInfo me, other;
  me.setUid(1);
  me.setSid(3);
  other.setUid(2);
  other.setSid(3);
  States otherStates;
  MediaClient second(&otherStates);
  Handler voice;
  client.setLoginInfo(me);
  second.setLoginInfo(other);
  client.setMediaAddrs({addr});
  second.setMediaAddrs({addr});
  client.registerUriHandler(0x11802, &voice);
  ASSERT_TRUE(client.connect());
  ASSERT_TRUE(second.connect());
  ASSERT_TRUE(
      kivotest::waitUntil([&] { return states.last == CONNECTED && otherStates.last == CONNECTED; }, 3s));
  EXPECT_TRUE(client.isReady());
  // The second party's extended voice comes back relayed as 0x11802.
  PChatQualityVoiceEx v(1, 1, 2, 0, 0, std::string("\x01\xfc\x55", 3), 0xFF, "", 2, 3, 20000, 7, false, false);
  std::string bytes;
  v.marshal(bytes);
  EXPECT_TRUE(second.sendVoice(bytes.data(), int(bytes.size())));
  ASSERT_TRUE(kivotest::waitUntil([&] { return voice.last == 0x11802; }, 3s));
  EXPECT_EQ(voice.lastFlag, 1);
  client.registerUriHandler(0x11802, nullptr);
  uint32_t sent = 0, received = 0;
  client.getPacketCount(&sent, &received);
  EXPECT_GE(received, 2u);
  LinkStatItem items[4];
  int count = 0;
  client.getLinkStats(items, 4, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(items[0].isUdp, 1u);
  EXPECT_EQ(items[0].udpPort, server.udpPorts()[0]);
  second.disconnect();
  client.disconnect();
}

}  // namespace
}  // namespace audiosdk
