#pragma once
// Test support of the group model: the loopback front end with its account, directory and group services,
// the HTTP peer with the group pictures, the signed-in model of "alice" and raw clients for the other
// members, and a recorder of the model's notifications. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/device/Reachability.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/AuthModel.h"
#include "service/account/core/AuthWrapper.h"
#include "service/types/account/AuthNotifications.h"
#include "testing/support/service/im/core/QunUserTestSupport.h"
#include "service/im/model/QunModel.h"
#include "service/link/ProtoLink.h"
#include "service/storage/im/ImStorage.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/RefusedServices.h"
#include "testing/peers/account/AccountFrontend.h"
#include "testing/peers/frontend/FrontendPeer.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/peers/http/QunHttp.h"
#include "testing/peers/im/DirectoryFrontend.h"
#include "testing/peers/im/QunFrontend.h"
#include "utils/codec/HashUtils.h"

namespace qunmodeltest {

constexpr uint32_t kAlice = 1001;
constexpr uint32_t kBob = 1002;
constexpr uint32_t kCarol = 1003;
constexpr uint32_t kFans = 5001;    // all three; messages arrive by themselves
constexpr uint32_t kCorner = 5002;  // bob's; he approves who joins
constexpr uint32_t kDesk = 5003;    // alice's; she approves who joins

// One notification as an observer saw it.
struct Seen {
  std::string name;
  const platform::Object* sender;  // not kept: a model must go when its account does
  platform::Value info;
};

// A member signed in with the bare cores: what the other end of a conversation sees and does.
struct RawClient {
  std::shared_ptr<ProtoLink> link;
  std::unique_ptr<QunCore> qun;
  std::unique_ptr<AuthWrapper> auth;
  quntest::QunRecorder events;
};

// A screen of one conversation: every delegate call, in order.
class ConversationScreen : public QunConversationDelegate {
 public:
  void onConversationChanged() override { calls.push_back("changed"); }
  void onConversationNewMsgAdded() override { calls.push_back("new"); }
  void onConversationHistoryLoaded() override { calls.push_back("history"); }
  void onConversationLoadMsgFailed() override { calls.push_back("failed"); }
  std::vector<std::string> calls;
};

class QunModelTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    log = std::make_shared<platform::MemoryLogWriter>();
    platform::Logger::addWriter(log);
    platform::Reachability::setNetwork(platform::Reachability::Network::Wifi);
    ASSERT_TRUE(http.start());
    platform::Value settings;
    settings.set("attachmentHost", "127.0.0.1");
    settings.set("attachmentPort", static_cast<int>(http.port()));
    platform::Value root;
    root.set("http", settings);
    platform::Configuration::sharedObject().setRoot(root);
    // The services the tests do not stand in for find nobody, also while a kivo-peers runs.
    ASSERT_TRUE(refused.applyToConfiguration());
    ASSERT_TRUE(peer.start({0, 0, 0}));
    for (auto [name, uid] :
         {std::pair{"alice", kAlice}, std::pair{"bob", kBob}, std::pair{"carol", kCarol}}) {
      kivotest::PeerAccount account;
      account.username = name;
      account.digest = HashUtils::sha1HexString(std::string("pw-") + name);
      account.uid = uid;
      account.passport = name;
      accounts.addAccount(account);
      kivotest::PeerDirectoryUser user;
      user.uid = uid;
      user.nick = name;
      directory.addUser(user);
    }
    quns.addQun({kFans,
                 880001,
                 "Kivo fans",
                 kAlice,
                 "alice",
                 http.baseUrl() + "/qunlogo/5001.png",
                 0,
                 {kAlice, kBob, kCarol}});
    quns.addQun({kCorner, 880002, "corner", kBob, "bob", "", 1, {kBob}});
    quns.addQun({kDesk, 880003, "desk", kAlice, "alice", "", 1, {kAlice}});
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, "", [this](const platform::Notification& n) {
      if (n.name.rfind("Qun", 0) == 0 || n.name == kIconBadgeShouldChangeNotification ||
          n.name == kJoinQunRequestResultNotification)
        seen.push_back({n.name, n.sender.get(), n.userInfo});
    });
    // As the application shell does: the group model of the account that signed in.
    center.addObserver(this, kLoginSucceededNotification,
                       [this](const platform::Notification&) { model = QunModel::sharedObject(); });
  }

  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    model.reset();
    clients.clear();
    peer.stop();
    http.stop();
    KivoTest::TearDown();
    platform::Logger::removeAllWriters();
  }

  // Signs alice in through the account model and waits for her groups with their numbers and modes.
  QunModel& signInAlice() {
    auto& auth = AuthModel::sharedObject();
    auth.setHostName("127.0.0.1", peer.ports());
    auth.login("alice", "pw-alice");
    // The stored requests are read after the stored groups: both loads are done then.
    EXPECT_TRUE(runUntil([&] {
      auto fans = model ? model->findQunInfo(kFans) : nullptr;
      return fans && fans->qunNum() && fans->autoReceive() && count(kQunAddRequestNotification) > 0;
    }));
    return *model;
  }

  // Another member signed in with the bare cores.
  RawClient& signIn(const std::string& name) {
    auto client = std::make_unique<RawClient>();
    client->link = std::make_shared<ProtoLink>("127.0.0.1", peer.ports(),
                                               std::vector<std::string>{"127.0.0.1"}, peer.ports());
    client->qun = std::make_unique<QunCore>(client->link);
    client->qun->setDelegate(&client->events);
    client->auth = std::make_unique<AuthWrapper>(client->link);
    EXPECT_TRUE(client->link->connect());
    EXPECT_TRUE(runUntil([&] { return client->link->isConnected(); }));
    client->auth->login(name, HashUtils::sha1HexString("pw-" + name), false, "kivo-test", std::nullopt, 0,
                        std::nullopt, 0, false, true, false, false);
    EXPECT_TRUE(runUntil([&] { return !client->events.lines.starting("ids ").empty(); }));
    clients.push_back(std::move(client));
    return *clients.back();
  }

  // A group message as a member's client sends it.
  static std::shared_ptr<QunMessage> message(uint32_t qunId, uint64_t id, const std::string& text,
                                             const std::string& sender) {
    auto m = std::make_shared<QunMessage>();
    m->setQunId(qunId);
    m->setMsgId(id);
    m->setText(text);
    m->setSenderName(sender);
    m->setRetryCount(0);
    return m;
  }

  size_t count(const std::string& name) const {
    size_t n = 0;
    for (const auto& s : seen) n += s.name == name;
    return n;
  }
  const Seen* last(const std::string& name) const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
  bool waitFor(const std::string& name, size_t n = 1) {
    return runUntil([&] { return count(name) >= n; });
  }
  // Runs the loop in real time, moving the clock a second now and then, as HTTP transfers need.
  bool runTransfersUntil(const std::function<bool()>& pred) {
    for (int waited = 0; waited < 5000; waited += 10) {
      if (runUntil(pred, std::chrono::milliseconds(10))) return true;
      runFor(1.0);
    }
    return pred();
  }
  // What alice's IM store holds of a group's messages, oldest first: "id:state".
  std::vector<std::string> storedStates(uint32_t qunId) {
    auto info = std::make_shared<QunInfo>();
    info->setQunId(qunId);
    auto conversation = std::make_shared<QunConversation>(info);
    // Kept by the callback too, so that an answer coming after the wait gave up lands there.
    auto done = std::make_shared<bool>(false);
    ImStorage::sharedObject()->loadMessagesForConversation(conversation, 100,
                                                           [done](bool, bool) { *done = true; });
    EXPECT_TRUE(runUntil([&] { return *done; })) << "the IM store's queue did not answer";
    std::vector<std::string> out;
    for (const auto& m : conversation->messageList())
      out.push_back(std::to_string(m->msgId().value_or(0)) + ":" + std::to_string(m->state().value_or(-1)));
    return out;
  }
  // Runs the loop until the front end received n envelopes of the type.
  bool waitSent(int type, size_t n = 1) {
    return runUntil([&] { return peer.receivedOfType(type).size() >= n; });
  }
  std::vector<KvProtos::KvProto> sent(int type) const {
    std::vector<KvProtos::KvProto> out;
    for (const auto& r : peer.receivedOfType(type)) out.push_back(r.proto);
    return out;
  }

  kivotest::RefusedServices refused;
  kivotest::HttpPeer http;
  kivotest::QunHttp qunHttp{http};
  kivotest::FrontendPeer peer;
  kivotest::AccountFrontend accounts{peer};
  kivotest::QunFrontend quns{peer, accounts};
  kivotest::DirectoryFrontend directory{peer, accounts};
  std::vector<std::unique_ptr<RawClient>> clients;
  std::shared_ptr<QunModel> model;
  std::shared_ptr<platform::MemoryLogWriter> log;
  std::vector<Seen> seen;
};

}  // namespace qunmodeltest
