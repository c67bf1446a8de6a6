#pragma once
// Test support of the IM model: alice signed in through the account model against the loopback front end
// with its IM and directory services and the loopback HTTP peer; bob as a second client with his own link
// and IM core; a recorder of the IM model's notifications. Included by *_test.cpp only.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/AuthModel.h"
#include "service/account/core/AuthWrapper.h"
#include "testing/support/service/im/core/ImTestSupport.h"
#include "service/im/model/ImModel.h"
#include "testing/peers/im/ImFrontend.h"
#include "testing/support/service/im/model/UserInfoModelTestSupport.h"

namespace immodeltest {

using userinfotest::kAlice;
using userinfotest::kAliceImid;
using userinfotest::kBob;
using userinfotest::kCarol;

// Every notification of the IM model, in order, with its sender.
class ImNotes {
 public:
  ImNotes() {
    for (const char* name :
         {kImLoggedinNotification, kMyInfoChangeNotification, kIconBadgeShouldChangeNotification,
          kImUserInfoChangeNotification, kRecentContactsChangeNotification, kImConversationNewMsgNotification,
          kImConversationAttDownloadedNotification, kImAddLocalPushNotification, kImMsgSyncReadNotification,
          kVoiceMessagePlayingProgressNotification, kVoiceMessagePlayingStoppedNotification,
          kVoiceMessageRecordingProgressNotification, kVoiceMessageRecordedNotification,
          kBuddyRequestChangeNotification, kImBuddyAddedNotification, kImBuddyRemovedNotification,
          kOutgoingBuddyRequestResultNotification, kImUserInfoQueriedNotification,
          kImBuddyConfirmationPolicyQueriedNotification})
      platform::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const platform::Notification& n) {
            all.push_back({n.name, n.userInfo, n.sender});
          });
  }
  ~ImNotes() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
  ImNotes(const ImNotes&) = delete;
  ImNotes& operator=(const ImNotes&) = delete;

  std::vector<userinfotest::Note> named(const std::string& name) const {
    std::vector<userinfotest::Note> out;
    for (const auto& n : all)
      if (n.name == name) out.push_back(n);
    return out;
  }
  size_t count(const std::string& name) const { return named(name).size(); }

  std::vector<userinfotest::Note> all;
};

template <class T>
std::vector<std::shared_ptr<T>> objects(const platform::Value& list) {
  std::vector<std::shared_ptr<T>> out;
  if (!list.isArray()) return out;
  for (const auto& v : list.asArray()) out.push_back(std::dynamic_pointer_cast<T>(v.asObject()));
  return out;
}

// A second account's client: its own link, IM core and sign-in, recording every IM report.
struct PeerClient {
  std::shared_ptr<ProtoLink> link;
  std::unique_ptr<ImCore> core;
  std::unique_ptr<AuthWrapper> auth;
  imtest::Recorder im;
};

inline std::shared_ptr<ImUserInfo> imUser(uint32_t uid) {
  auto info = std::make_shared<UserInfo>();
  info->setUid(uid);
  auto user = std::make_shared<ImUserInfo>();
  user->setBaseInfo(info);
  return user;
}

// A text a second client sends to `to`, stamped at `stamp` (its id is the stamp's second).
inline std::shared_ptr<ImMessage> peerText(uint32_t to, const std::string& text, const platform::Date& stamp) {
  auto m = std::make_shared<ImMessage>();
  m->setPeerId(to);
  m->setMsgId(static_cast<uint32_t>(stamp.floorSeconds()));
  m->setMsgDirection(ImMessageDirectionOutgoing);
  m->setMsgType(ImMessageTypeChat);
  m->setMsgSubType(ImMessageSubTypeText);
  m->setMsgText(text);
  m->setSendTime(stamp);
  return m;
}

// Alice, with bob in her "friends" group and carol known to the directory only.
class ImModelTest : public userinfotest::UserInfoModelTest {
 protected:
  void SetUp() override {
    UserInfoModelTest::SetUp();
    im = &loginServices->im();
    im->addUser({kAlice, kAliceImid, "alice", {{1, "friends", {kBob}}}, {}});
    im->addUser({kBob, 102002, "bob", {{1, "friends", {kAlice}}}, {}});
    im->addUser({kCarol, 103003, "carol", {}, {}});
    for (auto [name, uid] : {std::pair{"bob", kBob}, std::pair{"carol", kCarol}}) {
      kivotest::PeerAccount account;
      account.username = name;
      account.digest = std::string("pw-") + name;
      account.uid = uid;
      account.passport = name;
      frontend->addAccount(account);
    }
    // What the composition root does at a login success: the IM model of the new account exists before
    // the IM service's first envelopes are read.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kLoginSucceededNotification,
        [this](const platform::Notification&) { imModel = ImModel::sharedObject(); });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    imModel.reset();
    imNotes.reset();
    peers.clear();
    UserInfoModelTest::TearDown();
  }

  // Alice signed in, her IM login and buddy list received.
  void signInAlice() {
    imNotes = std::make_unique<ImNotes>();
    signIn();
    ASSERT_TRUE(imModel);
    ASSERT_TRUE(
        runUntil([&] { return imNotes->count(kImLoggedinNotification) > 0 && imModel->isFriendUid(kBob); }));
  }

  // Another client signed in as `name` (password digest "pw-<name>" unless given).
  PeerClient& signInPeer(const std::string& name, const std::optional<std::string>& digest = std::nullopt,
                         bool keepAliceSignedIn = true) {
    AuthCore& aliceCore = AuthModel::sharedObject().authCore();
    const bool aliceSignedIn = aliceCore.loggedIn();
    auto client = std::make_unique<PeerClient>();
    client->link = std::make_shared<ProtoLink>("127.0.0.1", peer.ports(),
                                               std::vector<std::string>{"127.0.0.1"}, peer.ports());
    client->core = std::make_unique<ImCore>(client->link);
    client->core->setDelegate(&client->im);
    client->auth = std::make_unique<AuthWrapper>(client->link);
    EXPECT_TRUE(client->link->connect());
    EXPECT_TRUE(runUntil([&] { return client->link->isConnected(); }));
    client->auth->login(name, digest.value_or("pw-" + name), false, "kivo-test", std::nullopt, 0,
                        std::nullopt, 0, false, true, false, false);
    EXPECT_TRUE(runUntil([&] { return client->im.has("loggedin"); }));
    // The application has one link, and the account core takes any link's state notice as its own:
    // this second link's connection cleared alice's signed-in flag while her own link stayed signed in.
    // Setting it again asks the IM service for alice's other clients once more.
    if (keepAliceSignedIn && aliceSignedIn && !aliceCore.loggedIn() && ProtoLink::sharedObject().isConnected())
      aliceCore.setLoggedIn(true);
    peers.push_back(std::move(client));
    return *peers.back();
  }

  bool waitIm(const std::string& name, size_t n = 1) {
    return runUntil([&] { return imNotes->count(name) >= n; });
  }

  // The stored messages with a peer, newest first, once the store's queue ran what was queued before.
  // The answer is kept by the callback too, so that one coming after the wait gave up lands there.
  ImMessageList storedMessages(uint32_t uid) {
    auto store = ImStorage::sharedObject();
    // A store that could not open its file (the disk is full) answers nobody: said at once.
    if (!store->hasDatabase()) {
      ADD_FAILURE() << "the IM store could not open " << store->path();
      return {};
    }
    auto out = std::make_shared<std::optional<ImMessageList>>();
    store->queryImMessages(imUser(uid), nullptr, 1000, [out](ImMessageList rows) { *out = std::move(rows); });
    EXPECT_TRUE(runUntil([&] { return out->has_value(); })) << "the IM store's queue did not answer";
    return out->value_or(ImMessageList{});
  }

  // Runs the main loop until the IM store's queue has answered everything queued before.
  void settleStore() { storedMessages(0); }

  kivotest::ImFrontend* im = nullptr;
  std::shared_ptr<ImModel> imModel;
  std::unique_ptr<ImNotes> imNotes;
  std::vector<std::unique_ptr<PeerClient>> peers;
};

}  // namespace immodeltest
