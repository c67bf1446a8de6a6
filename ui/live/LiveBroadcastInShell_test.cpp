// The real broadcast screen inside the real broadcast shell of the launched application, against the
// loopback front end and media proxy: the shell's pictures with the curtain closed and open, and a call
// from a second client during the live, which pops the shell, ends the live at the front end and shows the
// status bar again.
#include <gtest/gtest.h>

#include <memory>

#include "platform/device/Application.h"
#include "service/account/core/AuthWrapper.h"
#include "testing/support/service/im/call/CallTestSupport.h"
#include "service/im/call/CallWrapper.h"
#include "service/im/model/CallModel.h"
#include "service/link/ProtoLink.h"
#include "testing/peers/call/CallFrontend.h"
#include "testing/support/live/LiveBroadcastScreenSupport.h"
#include "ui/live/LiveBroadcastShell.h"
#include "ui/shell/navigation/Kivo2NavigationController.h"

namespace {

class LiveBroadcastInShellTest : public livetest::LiveBroadcastScreenTest {
 protected:
  // The shell pushed as the application pushes it, with the broadcast screen it made itself.
  void openShell() {
    shell = std::make_shared<LiveBroadcastShell>();
    delegate->pushViewController(shell, false);
    driver.settle(0.1);
    live = dynamic_cast<LiveBroadcastViewController*>(shell->liveViewController());
    ASSERT_NE(live, nullptr);
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(&incoming);
    shell.reset();
    if (bobLink) bobLink->disconnect();
    bobCall.reset();
    bobAuth.reset();
    bobLink.reset();
    calls.reset();
    LiveBroadcastScreenTest::TearDown();
  }

  std::shared_ptr<LiveBroadcastShell> shell;
  LiveBroadcastViewController* live = nullptr;
  std::unique_ptr<kivotest::CallFrontend> calls;
  std::shared_ptr<ProtoLink> bobLink;
  std::unique_ptr<AuthWrapper> bobAuth;
  std::unique_ptr<CallWrapper> bobCall;
  calltest::Recorder bob;
  int incoming = 0;
};

TEST_F(LiveBroadcastInShellTest, TheShellShowsTheRealScreenBehindTheCurtainThenOpen) {
  // The start-up's toasts run out first, so that the pictures show the shell alone.
  runFor(MessageBox::kDuration + MessageBox::kFadeDuration + 0.5);
  driver.settle(0.1);
  answerStart(0);
  openShell();
  EXPECT_FALSE(live->curtainView->isHidden());
  EXPECT_TRUE(platform::Application::sharedApplication().isStatusBarHidden());
  shot("shell_curtain_closed");
  ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification));
  runFor(0.5);
  driver.settle(0.1);
  EXPECT_TRUE(live->curtainView->isHidden());
  EXPECT_EQ(live->openLiveStatus(), 0);
  shot("shell_curtain_open");
}

TEST_F(LiveBroadcastInShellTest, ACallFromASecondClientPopsTheShellEndsTheLiveAndShowsTheStatusBar) {
  calls = std::make_unique<kivotest::CallFrontend>(peer, *frontend);
  // Call lines name the loopback media proxy.
  kivotest::PeerCallProxy line;
  line.ipv4 = proxy.address();
  for (uint16_t p : proxy.tcpPorts()) line.tcpPorts.push_back(p);
  for (uint16_t p : proxy.udpPorts()) line.udpPorts.push_back(p);
  calls->setProxies({line});
  kivotest::PeerAccount account;
  account.username = "bob";
  account.digest = "pw-bob";
  account.uid = kBob;
  account.passport = "bob";
  frontend->addAccount(account);
  // Bob signs in on a link of his own before the live starts: in this process the account core takes any
  // link's state notices as its own, and alice's live screen would leave on them.
  auto& aliceCore = AuthModel::sharedObject().authCore();
  bobLink = std::make_shared<ProtoLink>("127.0.0.1", peer.ports(), std::vector<std::string>{"127.0.0.1"},
                                        peer.ports());
  bobAuth = std::make_unique<AuthWrapper>(bobLink);
  bobCall = std::make_unique<CallWrapper>(bobLink, &bob);
  ASSERT_TRUE(bobLink->connect());
  ASSERT_TRUE(runUntil([&] { return bobLink->isConnected(); }));
  bobAuth->login("bob", "pw-bob", false, "kivo-test", std::nullopt, 0, std::nullopt, 0, false, true, false,
                 false);
  ASSERT_TRUE(
      runUntil([&] { return frontend->sessionUid(frontend->lastLoginSession().value_or(0)) == kBob; }));
  driver.settle(0.1);
  // This process has one application link: the second link's state notices must not sign alice out.
  if (!aliceCore.loggedIn() && ProtoLink::sharedObject().isConnected()) aliceCore.setLoggedIn(true);
  answerStart(0);
  openShell();
  ASSERT_TRUE(waitPosted(kChannelVideoLiveStartResultNotification));
  ASSERT_TRUE(runUntil([&] { return channel().sid() == kLiveSub; }));
  runFor(0.5);
  driver.settle(0.1);
  const size_t depth = delegate->navigationController()->viewControllers().size();
  ASSERT_EQ(delegate->topViewController(), shell.get());

  platform::NotificationCenter::defaultCenter().addObserver(
      &incoming, kIncomingCallNotification, [this](const platform::Notification&) { ++incoming; });
  // Bob calls alice.
  const size_t stops = peer.receivedOfType(KvProtos::KvProto::VIDEO_STOP_REQ).size();
  bobCall->call(kAliceUid);
  ASSERT_TRUE(runUntil([&] { return bob.has("callok " + std::to_string(kAliceUid) + " "); }));
  const std::string ok = bob.last("callok ");
  bobCall->notifyCallIsReady(kAliceUid, static_cast<uint32_t>(std::stoul(ok.substr(ok.rfind(' ') + 1))));
  ASSERT_TRUE(runUntil([&] { return incoming > 0; }));
  driver.settle(0.1);
  EXPECT_EQ(delegate->navigationController()->viewControllers().size(), depth - 1);
  EXPECT_NE(delegate->topViewController(), shell.get());
  EXPECT_EQ(shell->liveViewController(), nullptr);
  EXPECT_FALSE(platform::Application::sharedApplication().isStatusBarHidden());
  EXPECT_TRUE(
      runUntil([&] { return peer.receivedOfType(KvProtos::KvProto::VIDEO_STOP_REQ).size() > stops; }));
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveNone);
}

}  // namespace
