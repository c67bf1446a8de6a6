#include "mobilelink/link/LbsManager.h"

#include <gtest/gtest.h>

#include "platform/device/Reachability.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/UserDefaults.h"
#include "testing/fixture/Hex.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/mobilelink/link/LinkTestFixture.h"

namespace {

class LbsTest : public MobileLinkTest {
 protected:
  int login(int32_t authType) {
    int code = -1;
    LbsManager::sharedInstance().loginLbsWithAuthType(authType, [&](int c) { code = c; });
    EXPECT_TRUE(runUntil([&] { return code != -1; }));
    return code;
  }
};

}  // namespace

TEST_F(LbsTest, TokenLoginStoresUidCookieAndLinkServersThenCookieLoginKeepsTheAppId) {
  setUser("ann", "tok-a");
  ASSERT_EQ(login(1), 200);
  auto& data = KivoConfig::sharedInstance().userData();
  EXPECT_EQ(data.uid, annUid);
  EXPECT_TRUE(data.isCookieValid());
  EXPECT_EQ(data.appId, 77);
  ASSERT_EQ(data.linkAddrs.size(), 1u);
  EXPECT_EQ(IpInfo::getIpString(data.linkAddrs[0].mIp), "127.0.0.1");
  EXPECT_EQ(static_cast<uint16_t>(data.linkAddrs[0].mTcpPorts.at(0)), linkdPort);  // ports travel as signed 16-bit
  EXPECT_EQ(SDKUserData().uid, annUid);  // saved

  data.appId = 5;
  data.linkAddrs.clear();
  ASSERT_EQ(login(3), 200);
  EXPECT_EQ(data.appId, 5);
  EXPECT_EQ(data.linkAddrs.size(), 1u);
  const auto logins = peer.receivedOfUri(linkuri::kLoginLbs);
  ASSERT_EQ(logins.size(), 2u);
  // The cookie login ends with the uid and reuses the open link.
  kivotest::MlReader r(logins[1].body);
  std::string s;
  int32_t authType = 0, v = 0, uid = 0;
  r.bytes16(&s);
  r.bytes16(&s);
  r.i32(&authType);
  r.bytes16(&s);
  r.bytes16(&s);
  EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.end()), data.cookie);
  r.bytes16(&s);
  EXPECT_EQ(s.size(), 40u);  // the device id
  r.i32(&v);
  r.i32(&v);
  r.i32(&uid);
  EXPECT_EQ(authType, 3);
  EXPECT_EQ(uid, annUid);
  EXPECT_EQ(logins[0].conn, logins[1].conn);
}

TEST_F(LbsTest, ALoginSentOnALinkThatDropsFailsAtOnce) {
  setUser("ann", "tok-a");
  ASSERT_EQ(login(1), 200);
  peer.setLbsAnswer(false);
  int code = -1;
  LbsManager::sharedInstance().loginLbsWithAuthType(3, [&](int c) { code = c; });
  ASSERT_TRUE(runUntil([&] { return peer.countOfUri(linkuri::kLoginLbs) == 2; }));
  peer.closeAll();
  // Answered as the link drops, not when the request's time-out comes.
  EXPECT_TRUE(runUntil([&] { return code != -1; }));
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(LbsManager::sharedInstance().isConnected());
}

TEST_F(LbsTest, StoredAddressesThatAllFailAreDroppedAndTheNextLoginUsesTheConfiguredHost) {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setObject("127.0.0.1", platform::Value(platform::Value::Array{platform::Value("127.0.0.3")}));
  setUser("ann", "tok-a");
  EXPECT_EQ(login(1), 2);
  EXPECT_FALSE(defaults.objectForKey("127.0.0.1"));
  EXPECT_EQ(login(1), 200);
  EXPECT_EQ(peer.keyedListeners(), (std::vector<std::string>{"127.0.0.1:" + std::to_string(lbsPort)}));
}

TEST_F(LbsTest, ExpiredCookieAnswers22AndBadTokenPassesItsCode) {
  setUser("ann", "tok-a");
  ASSERT_EQ(login(1), 200);
  peer.expireCookies();
  EXPECT_EQ(login(3), 22);
  setUser("ann", "wrong");
  EXPECT_EQ(login(1), 403);
}

TEST_F(LbsTest, TheFastestAddressWinsAndTheOtherIsClosed) {
  const uint16_t port = peer.addLbs(lbsPort, "127.0.0.2");
  ASSERT_EQ(port, lbsPort);
  peer.setKeyExchange(lbsPort, {kivotest::MlKeyExchange::Action::Answer, 1500, 200}, "127.0.0.1");
  LbsLinkManager::setEnvironment(2, {"127.0.0.1", "127.0.0.2", {lbsPort}});
  setUser("ann", "tok-a");
  ASSERT_EQ(login(1), 200);
  EXPECT_EQ(peer.receivedOfUri(linkuri::kLoginLbs).size(), 1u);
  const auto keyed = peer.keyedListeners();
  ASSERT_FALSE(keyed.empty());
  EXPECT_EQ(keyed[0], "127.0.0.2:" + std::to_string(lbsPort));
  EXPECT_TRUE(runUntil([&] { return peer.openConnections() == 1; }));
}

TEST_F(LbsTest, ARefusedPortMovesOnToTheNextPortsInOrder) {
  const uint16_t dead = deadPort();
  LbsLinkManager::setEnvironment(2, {"127.0.0.1", "127.0.0.1", {lbsPort, dead}});
  setUser("ann", "tok-a");
  ASSERT_EQ(login(1), 200);
  EXPECT_EQ(peer.keyedListeners(), (std::vector<std::string>{"127.0.0.1:" + std::to_string(lbsPort)}));
  EXPECT_EQ(LbsManager::sharedInstance().linkManager().lbsPorts(), (std::vector<int32_t>{lbsPort, dead}));
}

TEST_F(LbsTest, EnvironmentChoiceIsStoredAndDefaultsToTwo) {
  EXPECT_EQ(LbsManager::sharedInstance().getLBSIndex(), 2u);
  EXPECT_EQ(LbsLinkManager::environment(7).ports, (std::vector<int32_t>{lbsPort}));
  LbsManager::sharedInstance().selectLBSAddrs(0);
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey("lbsIndex"), 0);
  EXPECT_EQ(LbsManager::sharedInstance().linkManager().lbsPorts(), (std::vector<int32_t>{6001, 5001, 4001}));
}

TEST_F(LbsTest, EnvironmentsComeFromTheConfiguration) {
  platform::Configuration::sharedObject().setRoot(*platform::Value::fromJson(
      R"({"mobilelink": {"environments": [{"host": "10.0.0.9", "ports": [7001, 70000, "x"]}]}})"));
  const LbsEnvironment env = LbsLinkManager::environment(0);
  EXPECT_EQ(env.host, "10.0.0.9");
  EXPECT_EQ(env.hostWT, "10.0.0.9");
  EXPECT_EQ(env.ports, (std::vector<int32_t>{7001}));
  EXPECT_EQ(LbsLinkManager::environment(1).ports, (std::vector<int32_t>{16001, 15001, 14001}));
}

TEST_F(LbsTest, NoAddressAnswersFailureAtOnceInsteadOfWaiting) {
  LbsLinkManager::setEnvironment(2, {"", "", {lbsPort}});
  setUser("ann", "tok-a");
  int code = -1;
  LbsManager::sharedInstance().loginLbsWithAuthType(1, [&](int c) { code = c; });
  runUntilIdle();
  EXPECT_EQ(code, 2);
}

TEST_F(LbsTest, NoNetworkAnswers12OnTheCallersTurn) {
  platform::Reachability::setNetwork(platform::Reachability::Network::None);
  int code = -1;
  LbsManager::sharedInstance().loginLbsWithAuthType(1, [&](int c) { code = c; });
  platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
  EXPECT_EQ(code, 12);
  EXPECT_TRUE(peer.received().empty());
}

TEST_F(LbsTest, ARaceThatNeverEndsTimesOutAndBothWaitingLoginsAnswer2) {
  peer.setKeyExchange(lbsPort, {kivotest::MlKeyExchange::Action::Drop, 0, 200});
  setUser("ann", "tok-a");
  std::vector<int> codes;
  LbsManager::sharedInstance().loginLbsWithAuthType(1, [&](int c) { codes.push_back(c); });
  LbsManager::sharedInstance().loginLbsWithAuthType(1, [&](int c) { codes.push_back(c); });
  ASSERT_TRUE(runUntil([&] { return peer.offeredKeys().size() == 1; }));
  runFor(17.5);
  EXPECT_TRUE(codes.empty());
  runFor(1);  // 8 + 10 seconds on Wi-Fi
  EXPECT_EQ(codes, (std::vector<int>{2, 2}));
  EXPECT_FALSE(LbsManager::sharedInstance().linkManager().isConnecting());
}

TEST_F(LbsTest, LinkServerListIsConvertedPerRecordAndBadAddressesSkipped) {
  CImLinkdInfo a;
  a.ip = kivotest::bytesOf("10.1.2.3");
  a.arrPort = {4001, -1};
  CImLinkdInfo bad;
  bad.ip = kivotest::bytesOf("not-an-ip");
  const auto infos = LbsLogin::cimLinkdInfo2IpInfo({a, bad});
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(IpInfo::getIpString(infos[0].mIp), "10.1.2.3");
  EXPECT_EQ(infos[0].mTcpPorts, (std::vector<int64_t>{4001, -1}));
  EXPECT_EQ(infos[0].mUdpPorts, infos[0].mTcpPorts);
}

TEST_F(LbsTest, ALossOfTheWinnerStillOnItsWayToTheSelectorReachesTheNewOwner) {
  // Socket events travel from the socket thread to the owners' queue, so a loss of the winner can reach
  // the selector after the selector handed the socket over.
  struct Recorder : KivoAsyncSocketDelegate {
    int lost = 0, packets = 0;
    void kivosockConnected(KivoAsyncSocket&) override {}
    void kivosockConnectFail(KivoAsyncSocket&) override {}
    void kivosockDisconnected(KivoAsyncSocket&) override { ++lost; }
    void kivosock(KivoAsyncSocket&, const platform::Bytes&) override { ++packets; }
  } owner, stranger;
  SelectFastestLink selector;
  std::shared_ptr<KivoAsyncSocket> winner;
  selector.setFastestLinkHandler([&](std::shared_ptr<KivoAsyncSocket> w) {
    winner = std::move(w);
    if (winner) winner->setDataDelegate(&stranger);
  });
  selector.setHandOverDelegate(&owner);
  selector.addHost("127.0.0.1", {lbsPort});
  selector.showMeTheFastestLink();
  ASSERT_TRUE(runUntil([&] { return winner != nullptr; }));
  selector.kivosock(*winner, platform::Bytes(10, 0));
  selector.kivosockDisconnected(*winner);
  EXPECT_EQ(owner.packets, 1);
  EXPECT_EQ(owner.lost, 1);
  // Another socket's late events are not the owner's.
  auto other = KivoAsyncSocket::initWithHost("127.0.0.1", lbsPort);
  selector.kivosockDisconnected(*other);
  EXPECT_EQ(owner.lost, 1);
  winner->disconnect();
}
