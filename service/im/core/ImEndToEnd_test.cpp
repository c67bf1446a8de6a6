// Clients signing in to the loopback front end with the real link and account login, then messaging,
// managing buddies, policies, their profile and their other clients through the IM core.
#include <gtest/gtest.h>

#include "platform/foundation/DateFormatter.h"
#include "service/account/core/AuthWrapper.h"
#include "service/im/core/CommunityMessageWrapper.h"
#include "testing/support/service/im/core/ImTestSupport.h"
#include "service/im/core/UserInfoUtils.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/im/ImFrontend.h"

namespace {

constexpr uint32_t kAlice = 1001;
constexpr uint32_t kBob = 1002;

struct Client {
  std::shared_ptr<ProtoLink> link;
  std::unique_ptr<ImCore> core;
  std::unique_ptr<AuthWrapper> auth;
  imtest::Recorder im;
};

std::shared_ptr<ImUserInfo> user(uint32_t uid) {
  auto info = std::make_shared<UserInfo>();
  info->setUid(uid);
  auto u = std::make_shared<ImUserInfo>();
  u->setBaseInfo(info);
  return u;
}

std::shared_ptr<ImMessage> text(uint32_t id, uint32_t peer, const std::string& body) {
  auto m = std::make_shared<ImMessage>();
  m->setMsgId(id);
  m->setPeerId(peer);
  m->setMsgDirection(ImMessageDirectionOutgoing);
  m->setMsgType(ImMessageTypeChat);
  m->setMsgText(body);
  m->setSendTime(platform::Date::now());
  return m;
}

class ImEndToEndTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(peer.start({0, 0, 0}));
    for (auto [name, uid] : {std::pair{"alice", kAlice}, std::pair{"bob", kBob}}) {
      kivotest::PeerAccount account;
      account.username = name;
      account.digest = std::string("pw-") + name;
      account.uid = uid;
      account.passport = name;
      accounts.addAccount(account);
      service.addUser({uid, 0, name, {}, {}});
    }
  }
  void TearDown() override {
    clients.clear();
    peer.stop();
    KivoTest::TearDown();
  }

  // A client of the account: link, IM core and account login; true once the IM login arrived.
  Client& signIn(const std::string& name) {
    auto client = std::make_unique<Client>();
    client->link = std::make_shared<ProtoLink>("127.0.0.1", peer.ports(),
                                               std::vector<std::string>{"127.0.0.1"}, peer.ports());
    client->core = std::make_unique<ImCore>(client->link);
    client->core->setDelegate(&client->im);
    client->auth = std::make_unique<AuthWrapper>(client->link);
    EXPECT_TRUE(client->link->connect());
    EXPECT_TRUE(runUntil([&] { return client->link->isConnected(); }));
    client->auth->login(name, "pw-" + name, false, "kivo-test", std::nullopt, 0, std::nullopt, 0, false, true,
                        false, false);
    EXPECT_TRUE(runUntil([&] { return client->im.has("loggedin"); }));
    clients.push_back(std::move(client));
    return *clients.back();
  }

  bool wait(Client& c, const std::string& prefix, size_t n = 1) {
    return runUntil([&] { return c.im.starting(prefix).size() >= n; });
  }

  kivotest::FrontendPeer peer;
  kivotest::AccountFrontend accounts{peer};
  kivotest::ImFrontend service{peer, accounts};
  std::vector<std::unique_ptr<Client>> clients;
};

TEST_F(ImEndToEndTest, MessagesTravelWithTheirReceipts) {
  service.addUser(
      {kAlice, 5001, "alice", {{1, "friends", {kBob}}, {7, "", {3000}}, {2, "通讯录好友", {4000}}}, {}});
  Client& a = signIn("alice");
  Client& b = signIn("bob");
  ASSERT_TRUE(wait(a, "groups "));
  EXPECT_EQ(a.im.starting("loggedin "), std::vector<std::string>{"loggedin 5001"});
  EXPECT_EQ(a.im.starting("groups "),
            std::vector<std::string>{"groups [2:'通讯录好友'{4000} 1:'friends'{1002,3000}]"});

  runFor(3);
  const auto sent = platform::Date::now();
  ASSERT_TRUE(a.core->sendImMessages({text(1700000001, kBob, "hello bob")}));
  ASSERT_TRUE(wait(b, "arrived "));
  EXPECT_EQ(b.im.starting("arrived "),
            std::vector<std::string>{"arrived [1700000001/1001/-1/100:'hello bob']"});
  ASSERT_EQ(b.im.lastMessages.size(), 1u);
  EXPECT_EQ(b.im.lastMessages[0]->recvTime(), sent);
  ASSERT_TRUE(wait(a, "saved "));
  EXPECT_EQ(a.im.starting("reached "), std::vector<std::string>{"reached [1700000001/1002/1/201]"});
  EXPECT_EQ(a.im.starting("saved "), std::vector<std::string>{"saved [1700000001/1002/1/201]"});

  b.core->markImMessagesReceived(b.im.lastMessages);
  ASSERT_TRUE(wait(a, "peer "));
  EXPECT_EQ(a.im.starting("peer "), std::vector<std::string>{"peer [1700000001/1002/1/202]"});
  b.core->markImMessagesRead(b.im.lastMessages);
  ASSERT_TRUE(wait(a, "read "));
  EXPECT_EQ(a.im.starting("read "), std::vector<std::string>{"read [1700000001/1002/1/203]"});
}

TEST_F(ImEndToEndTest, AnOfflineMessageWaitsForTheNextSignInAndIsAcknowledgedByItsBatch) {
  Client& a = signIn("alice");
  const std::string voice = "[zqimg][zqsnd]http://v/9.aud[/zqsnd][/zqimg]";
  ASSERT_TRUE(a.core->sendImMessages({text(1700000002, kBob, "later")}));
  ASSERT_TRUE(a.core->sendImMessages({text(1700000003, kBob, voice + " " + ImWrapper::voicePlaceholder())}));
  ASSERT_TRUE(wait(a, "saved ", 2));
  EXPECT_EQ(service.offlineCount(kBob), 2u);

  Client& b = signIn("bob");
  ASSERT_TRUE(wait(b, "offline "));
  const auto batch = b.im.starting("offline ");
  ASSERT_EQ(batch.size(), 1u);
  const uint32_t batchId = static_cast<uint32_t>(std::stoul(batch[0].substr(8)));
  EXPECT_EQ(batch[0], "offline " + std::to_string(batchId) +
                          " [1700000002/1001/-1/100:'later' 1700000003/1001/-1/100:'  " + voice + "  ']");
  const auto voiceMessage = b.im.lastMessages.at(1);
  EXPECT_EQ(voiceMessage->msgSubType(), ImMessageSubTypeVoice);
  ASSERT_EQ(voiceMessage->attachmentList().size(), 1u);
  EXPECT_EQ(voiceMessage->attachmentList()[0]->type(), ImMsgAttachmentTypeVoice);
  EXPECT_EQ(voiceMessage->attachmentList()[0]->rangeInMessage(),
            (TextRange{2, static_cast<uint32_t>(voice.size())}));

  b.core->markImOfflineMessagesReceived(batchId);
  ASSERT_TRUE(runUntil([&] { return service.offlineCount(kBob) == 0; }));
  EXPECT_EQ(service.unacknowledgedBatches(), 0u);
}

TEST_F(ImEndToEndTest, TheAccountsOtherClientsSeeWhatOneOfThemDoes) {
  Client& a1 = signIn("alice");
  Client& b = signIn("bob");
  service.setNextClientType(kAlice, 3);
  Client& a2 = signIn("alice");
  ASSERT_TRUE(wait(a1, "terms "));
  EXPECT_EQ(a1.im.starting("terms "), std::vector<std::string>{"terms [3/nil/0/'']"});

  ASSERT_TRUE(a2.core->sendImMessages({text(1700000004, kBob, "from my pc")}));
  ASSERT_TRUE(wait(a1, "syncchat "));
  EXPECT_EQ(a1.im.starting("syncchat "),
            std::vector<std::string>{"syncchat 1002 [1700000004/1002/-1/100:'from my pc']"});
  ASSERT_TRUE(wait(b, "arrived "));
  a2.core->sendImMsgSyncRead(text(1700000005, kBob, "read"));
  ASSERT_TRUE(wait(a1, "syncread "));
  EXPECT_EQ(a1.im.starting("syncread "), std::vector<std::string>{"syncread 1002 1700000005"});

  a1.core->queryOtherClientsOnlineStatus();
  ASSERT_TRUE(wait(a1, "clients "));
  ASSERT_EQ(a1.im.lastClients.size(), 1u);
  EXPECT_EQ(a1.im.lastClients[0]->clientType(), 3u);

  a1.core->kickOtherClient(3);
  ASSERT_TRUE(wait(a1, "kick "));
  EXPECT_EQ(a1.im.starting("kick "), std::vector<std::string>{"kick 0"});
  ASSERT_TRUE(runUntil([&] { return !a2.link->isConnected(); }));
  ASSERT_TRUE(wait(a1, "terms ", 2));
  EXPECT_EQ(a1.im.starting("terms ").back(), "terms [3/nil/2/'']");

  // The hidden state, set twice: one request.
  CoreStorage::sharedObject().setLoginHide(false);
  a1.core->setImStateHide(true);
  a1.core->setImStateHide(true);
  ASSERT_TRUE(wait(a1, "state "));
  a1.core->notifyImStatus(0);
  a1.core->setImGenericStore("bubble-2", 1);
  ASSERT_TRUE(wait(a1, "store "));
  EXPECT_EQ(peer.receivedOfType(149).size(), 1u);
  EXPECT_TRUE(service.hidden(kAlice));
  EXPECT_EQ(a1.im.starting("store "), std::vector<std::string>{"store 0 1"});
}

TEST_F(ImEndToEndTest, BuddyRequestsConfirmationRemovalAndBlackList) {
  Client& a = signIn("alice");
  Client& b = signIn("bob");
  a.core->addImBuddy(user(kBob), std::string("it's alice"), std::string("13800000000"));
  ASSERT_TRUE(wait(b, "request "));
  EXPECT_EQ(b.im.starting("request "), std::vector<std::string>{"request 1001 'alice' 'it's alice' nil YES"});
  ASSERT_TRUE(wait(a, "addresult "));
  EXPECT_EQ(a.im.starting("addresult "), std::vector<std::string>{"addresult 6 nil 1002"});

  b.core->confirmImBuddyRequest(user(kAlice), std::string("welcome"), std::nullopt, true, true);
  ASSERT_TRUE(wait(a, "added "));
  ASSERT_TRUE(wait(b, "added "));
  EXPECT_EQ(a.im.starting("addresult ").back(), "addresult 1 'welcome' 1002");
  EXPECT_EQ(a.im.starting("added "), std::vector<std::string>{"added 1002 1"});
  EXPECT_EQ(b.im.starting("added "), std::vector<std::string>{"added 1001 1"});

  a.core->addImBuddy(user(kBob), std::string("again"), std::nullopt);
  ASSERT_TRUE(wait(b, "request ", 2));
  EXPECT_EQ(b.im.starting("request ").back(), "request 1001 'alice' 'again' nil NO");
  b.core->confirmImBuddyRequest(user(kAlice), std::nullopt, std::nullopt, false, false);
  ASSERT_TRUE(wait(a, "addresult ", 4));
  EXPECT_EQ(a.im.starting("addresult ").back(), "addresult 2 nil 1002");

  a.core->deleteImBuddy(user(kBob));
  a.core->blockUser(user(3000));
  ASSERT_TRUE(wait(a, "black "));
  EXPECT_EQ(a.im.starting("removed "), std::vector<std::string>{"removed 1002 0"});
  EXPECT_EQ(a.im.starting("black "), std::vector<std::string>{"black 3000 0"});
  EXPECT_EQ(service.blackList(kAlice), std::vector<uint32_t>{3000});
  for (const auto& g : service.groups(kAlice)) EXPECT_TRUE(g.uids.empty()) << g.name;
}

TEST_F(ImEndToEndTest, PoliciesOfEachKindProfileLookUpsAndNotices) {
  Client& a = signIn("alice");
  Client& b = signIn("bob");
  const struct {
    int32_t kind;
    const char* own;
    const char* seen;
  } cases[] = {
      {1, "mypolicy {1 nil nil nil nil}", "policy {1 nil nil nil nil} NO 1001 0"},
      {2, "mypolicy {2 nil nil nil nil}", "policy {2 nil nil nil nil} NO 1001 0"},
      {3, "mypolicy {3 25 nil nil nil}", "policy {3 25 nil nil nil} YES 1001 0"},
      {4, "mypolicy {4 nil 'colour?' 'blue' 1}", "policy {4 nil 'colour?' nil nil} NO 1001 0"},
  };
  size_t n = 0;
  for (const auto& c : cases) {
    ++n;
    auto policy = std::make_shared<ImBuddyConfirmationPolicy>();
    policy->setType(c.kind);
    policy->setMinimalExperience(25);
    policy->setQuestion("colour?");
    policy->setAnswer("blue");
    policy->setConfirmEvenAnswerCorrect(true);
    a.core->updateMyBuddyConfirmationPolicy(policy);
    ASSERT_TRUE(wait(a, "updatepolicy ", n));
    a.core->queryMyBuddyConfirmationPolicy();
    ASSERT_TRUE(wait(a, "mypolicy ", n));
    EXPECT_EQ(a.im.starting("mypolicy ").back(), c.own);
    b.core->queryImBuddyConfirmationPolicy(user(kAlice));
    ASSERT_TRUE(wait(b, "policy ", n));
    EXPECT_EQ(b.im.starting("policy ").back(), c.seen);
  }

  auto me = std::make_shared<UserInfo>();
  me->setUid(kAlice);
  me->setNickName("Alice");
  me->setBirthday(platform::DateFormatter("yyyy-MM-dd").dateFromString("1990-03-05"));
  me->setCity(21);
  a.core->updateMyInfo(me);
  ASSERT_TRUE(wait(a, "updateinfo "));
  a.core->queryMyInfo();
  ASSERT_TRUE(wait(a, "myinfo "));
  EXPECT_EQ(a.im.starting("myinfo "), std::vector<std::string>{"myinfo 1001 'Alice'"});
  ASSERT_TRUE(a.im.myInfo->birthday());
  EXPECT_EQ(UserInfoUtils::birthdayText(*a.im.myInfo->birthday()), "19900305");
  EXPECT_EQ(a.im.myInfo->city(), 21u);
  EXPECT_EQ(service.profile(kAlice)->birthday(), "19900305");

  b.core->queryImUserInfoByImid(kAlice + 100000);
  b.core->queryImUserInfoByImid(1);
  ASSERT_TRUE(wait(b, "userinfo ", 2));
  EXPECT_EQ(b.im.starting("userinfo "), (std::vector<std::string>{"userinfo 1001 0", "userinfo nil 3"}));

  a.core->updateMyPortrait(std::string("http://p/a.jpg"));
  a.core->removeAlbum(12);
  ASSERT_TRUE(wait(a, "album "));
  EXPECT_EQ(a.im.starting("portrait "), std::vector<std::string>{"portrait 0"});

  // Community notices reach the community core on the same link and are acknowledged.
  struct Notices : CommunityMessageCoreDelegate {
    void onCommunityMessageArrived(const std::shared_ptr<CommunityMessage>& m) override { got.push_back(m); }
    std::vector<std::shared_ptr<CommunityMessage>> got;
  } notices;
  CommunityMessageCore community(a.link);
  community.setDelegate(&notices);
  ASSERT_TRUE(service.pushCommunityNotice(
      77,
      "<platform>all</platform><from_version>0.0.1</from_version><content><message>hi</message></content>"));
  ASSERT_TRUE(runUntil([&] { return service.communityAcks().size() == 1; }));
  EXPECT_EQ(service.communityAcks(), std::vector<uint32_t>{77});
  ASSERT_EQ(notices.got.size(), 1u);
  EXPECT_EQ(notices.got[0]->content(), "hi");
}

}  // namespace
