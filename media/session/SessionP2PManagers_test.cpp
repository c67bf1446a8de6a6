// The session's peer-to-peer managers on their own: made once per video app id, dropped with their ports,
// all dropped at once while the links' views stay, and the ports following the app id's link.
#include "media/session/SessionP2PManagers.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/p2p/P2PManager.h"
#include "media/startup/MediaStartup.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/p2p/P2PTestSupport.h"

namespace {

// What a link of an app id is given; it only has to be told apart.
class LinkView : public MediaLinkP2PManager {
 public:
  void OnOwnAddressReported(uint32_t, uint16_t) override {}
  void ClearPeerNodes() override {}
  void RequestPeersFromProxy() override {}
  void SetPeerType(uint8_t) override {}
};

class SessionP2PManagersTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
  }
  P2PSessionIdentity identity() {
    P2PSessionIdentity id;
    id.uid = 7;
    id.topSid = 100;
    id.subSid = 101;
    return id;
  }
  // Distinct link addresses; the ports only keep them.
  MediaLink* link(int i) { return reinterpret_cast<MediaLink*>(&tokens[i]); }

  p2ptest::FakeHost host;
  std::vector<uint32_t> viewsMade;
  SessionP2PManagers managers{&host, [this](uint32_t appId) {
                                viewsMade.push_back(appId);
                                return std::make_unique<LinkView>();
                              }};
  alignas(8) char tokens[2][8] = {};
};

TEST_F(SessionP2PManagersTest, AManagerIsMadeOncePerVideoAppIdAndNeverForTheVoice) {
  EXPECT_EQ(managers.Get(0, identity()), nullptr);
  EXPECT_EQ(managers.Find(3), nullptr);
  P2PManager* made = managers.Get(3, identity());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->appId(), 3u);
  EXPECT_EQ(managers.Get(3, identity()), made);
  EXPECT_EQ(managers.Find(3), made);
  EXPECT_EQ(managers.Find(4), nullptr);
}

TEST_F(SessionP2PManagersTest, DroppingAManagerDropsItsPortAndTheNextUseMakesANewOne) {
  managers.Get(3, identity());
  P2PLink* port = managers.PortOf(3, link(0));
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(managers.PortOf(3, link(0)), port);  // the same link, the same port
  managers.Delete(3);
  managers.Delete(3);  // nothing left to drop
  EXPECT_EQ(managers.Find(3), nullptr);
  EXPECT_NE(managers.Get(3, identity()), nullptr);
  // The port was dropped with the manager: the link's next use makes a new one.
  managers.Get(4, identity());
  P2PLink* other = managers.PortOf(4, link(1));
  EXPECT_NE(other, nullptr);
  EXPECT_NE(managers.PortOf(3, link(0)), nullptr);
}

TEST_F(SessionP2PManagersTest, DroppingAllKeepsTheLinksViews) {
  MediaLinkP2PManager* view = managers.LinkView(3);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(managers.LinkView(0), nullptr);
  managers.Get(3, identity());
  managers.Get(5, identity());
  managers.PortOf(3, link(0));
  managers.DestroyAll();
  EXPECT_EQ(managers.Find(3), nullptr);
  EXPECT_EQ(managers.Find(5), nullptr);
  managers.Tick(1000);  // nothing to tick
  // A link's socket thread may still hold its view: it stays, and is the one handed out again.
  EXPECT_EQ(managers.LinkView(3), view);
  EXPECT_EQ(viewsMade, std::vector<uint32_t>{3});
}

TEST_F(SessionP2PManagersTest, APortFollowsTheAppIdsLink) {
  P2PLink* first = managers.PortOf(3, link(0));
  ASSERT_NE(first, nullptr);
  P2PLink* second = managers.PortOf(3, link(1));  // the app id's link was replaced
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(managers.PortOf(3, link(1)), second);
  EXPECT_EQ(managers.PortOf(3, nullptr), nullptr);  // the link is gone: so is its port
  managers.DropPort(3);
  EXPECT_NE(managers.PortOf(3, link(1)), nullptr);
}

}  // namespace
