// The IM model against the loopback front end: one model per account, the IM login, background and
// foreground, login changes failing messages in sending, and the buddy list from the store and the server.
#include <gtest/gtest.h>

#include "platform/device/Application.h"
#include "service/account/core/AuthModel.h"
#include "testing/support/service/im/model/ImModelTestSupport.h"

namespace immodeltest {
namespace {

std::shared_ptr<ImUserGroup> group(uint32_t id, const std::string& name, std::vector<uint32_t> uids) {
  auto g = std::make_shared<ImUserGroup>();
  g->setGrounpId(id);
  g->setGroupName(name);
  ImUserGroup::UserList list;
  for (uint32_t uid : uids) list.push_back(imUser(uid));
  g->setUserList(list);
  return g;
}

std::vector<uint32_t> groupIds(const ImUserGroupList& groups) {
  std::vector<uint32_t> out;
  for (const auto& g : groups) out.push_back(g->grounpId().value_or(0));
  return out;
}

TEST_F(ImModelTest, OneModelPerSignedInAccountAndItsImLogin) {
  EXPECT_FALSE(ImModel::sharedObject());  // nobody signed in: none is built
  signInAlice();
  EXPECT_EQ(ImModel::sharedObject(), imModel);
  EXPECT_EQ(ImModel::sharedObject(), imModel);
  EXPECT_EQ(imNotes->named(kImLoggedinNotification).at(0).sender, imModel);
  ASSERT_TRUE(imModel->myInfo());
  EXPECT_EQ(imModel->myInfo()->uid(), kAlice);
  EXPECT_EQ(imModel->myInfo()->imid(), kAliceImid);
  EXPECT_GE(imNotes->count(kMyInfoChangeNotification), 1u);
  ASSERT_TRUE(waitForRequests(191, 1));  // my confirmation policy asked for
  EXPECT_EQ(groupIds(imModel->buddyGroups()), std::vector<uint32_t>{1});

  // An IM login in the background turns the push off first; without an IM id nothing happens.
  const size_t pushes = peer.receivedOfType(213).size();
  const size_t logins = imNotes->count(kImLoggedinNotification);
  imModel->onImLoggedin(std::nullopt);
  EXPECT_EQ(imNotes->count(kImLoggedinNotification), logins);
  platform::Application::sharedApplication().enterBackground();  // logged in: the push goes off
  ASSERT_TRUE(waitForRequests(213, pushes + 1));
  imModel->onImLoggedin(kAliceImid);
  ASSERT_TRUE(waitForRequests(213, pushes + 2));
  EXPECT_TRUE(peer.receivedOfType(213).back().proto.update_ignore_push_req().ignore());
  EXPECT_EQ(imNotes->count(kImLoggedinNotification), logins + 1);

  // Coming back asks for the buddies' status and turns the push on.
  const size_t statusQueries = peer.receivedOfType(171).size();
  platform::Application::sharedApplication().enterForeground();
  ASSERT_TRUE(waitForRequests(213, pushes + 3));
  EXPECT_FALSE(peer.receivedOfType(213).back().proto.update_ignore_push_req().ignore());
  ASSERT_TRUE(waitForRequests(171, statusQueries + 1));

  // Another account: a new model on the next call.
  kivotest::PeerAccount dave;
  dave.username = "dave";
  dave.digest = HashUtils::sha1HexString("password");
  dave.uid = 10004;
  dave.passport = "dave_pp";
  frontend->addAccount(dave);
  im->addUser({10004, 104004, "dave", {}, {}});
  auto alices = imModel;
  AuthModel::sharedObject().logout();
  accounttest::AccountTest::model().login("dave", "password");
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, 2));
  ASSERT_NE(imModel, alices);
  EXPECT_EQ(ImModel::sharedObject(), imModel);
  ASSERT_TRUE(imModel->myInfo());
  EXPECT_EQ(imModel->myInfo()->uid(), 10004u);
}

TEST_F(ImModelTest, LoggedOutBackgroundAndForegroundSendNothing) {
  signInAlice();
  platform::Notification lost{kLoginStateNotification, nullptr,
                              platform::Value::Dictionary{{"Loggedin", false}}};
  imModel->handleLoginStateNotification(lost);
  flushRequests();  // the IM login's requests have all arrived
  const size_t pushes = peer.receivedOfType(213).size();
  platform::Application::sharedApplication().enterBackground();
  platform::Application::sharedApplication().enterForeground();
  imModel->notifyImOnline();  // a later request: everything before it has arrived
  ASSERT_TRUE(waitForRequests(334, 1));
  EXPECT_EQ(peer.receivedOfType(213).size(), pushes);
}

TEST_F(ImModelTest, TheServersListReplacesTheStoredOneAndArrivingFirstKeepsItOut) {
  signInAlice();
  settleStore();
  // The server's list was saved: it is what the store answers now.
  bool read = false;
  ImUserGroupList stored;
  ImStorage::sharedObject()->queryBuddyGroupsWithCallbackBlock([&](ImUserGroupList g) {
    stored = g;
    read = true;
  });
  ASSERT_TRUE(runUntil([&] { return read; }));
  EXPECT_EQ(groupIds(stored), std::vector<uint32_t>{1});

  // A stored list arriving after the server's is ignored.
  imModel->didReadBuddyGroups({group(9, "old", {kCarol})});
  EXPECT_EQ(groupIds(imModel->buddyGroups()), std::vector<uint32_t>{1});
  EXPECT_FALSE(imModel->isFriendUid(kCarol));

  // Each buddy shares the user-information model's object.
  auto users = UserInfoModel::sharedObject();
  EXPECT_EQ(imModel->findFriendByUid(kBob)->baseInfo(), users->retrieveUserInfo(kBob));
  EXPECT_EQ(imModel->locateUser(kBob), imModel->findFriendByUid(kBob));
  EXPECT_EQ(imModel->totalBuddyCount(), 1);
}

TEST_F(ImModelTest, AStoredListIsTakenWhileNoServerListCame) {
  signInAlice();
  auto fresh = std::make_shared<ImModel>(std::make_unique<ImCore>(std::make_shared<ProtoLink>(
      "127.0.0.1", peer.ports(), std::vector<std::string>{"127.0.0.1"}, peer.ports())));
  ASSERT_TRUE(runUntil([&] { return fresh->hasBuddyGroups(); }));  // the store's list, saved at login
  EXPECT_EQ(groupIds(fresh->buddyGroups()), std::vector<uint32_t>{1});
  EXPECT_EQ(fresh->findFriendByUid(kBob)->baseInfo(), UserInfoModel::sharedObject()->retrieveUserInfo(kBob));
  fresh->onImBuddyGroups({group(2, "work", {kCarol})});
  EXPECT_EQ(groupIds(fresh->buddyGroups()), std::vector<uint32_t>{2});
}

TEST_F(ImModelTest, AnAddedBuddyLandsInItsGroupOrInANewOne) {
  signInAlice();
  struct Case {
    uint32_t uid;
    uint32_t groupId;
    std::vector<uint32_t> groupsAfter;
    std::string newName;
  };
  const Case cases[] = {
      {kCarol, 77, {1, 77}, "未知分组"},
      {20001, ImModel::kPhoneBookGroupId, {ImModel::kPhoneBookGroupId, 1, 77}, "通讯录好友"},
      {20002, 1, {ImModel::kPhoneBookGroupId, 1, 77}, "friends"},
  };
  for (const auto& k : cases) {
    const size_t added = imNotes->count(kImBuddyAddedNotification);
    imModel->onImBuddyAdded(imUser(k.uid), k.groupId);
    EXPECT_EQ(groupIds(imModel->buddyGroups()), k.groupsAfter);
    ASSERT_EQ(imNotes->count(kImBuddyAddedNotification), added + 1);
    for (const auto& g : imModel->buddyGroups())
      if (g->grounpId() == k.groupId) {
        EXPECT_EQ(g->groupName(), k.newName);
        EXPECT_TRUE(g->userForUid(k.uid));
      }
    auto note = imNotes->named(kImBuddyAddedNotification).back();
    auto user = std::dynamic_pointer_cast<ImUserInfo>(note.info[kImModelKeyImUserInfo].asObject());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->baseInfo()->uid(), k.uid);
    EXPECT_EQ(user->baseInfo(), UserInfoModel::sharedObject()->retrieveUserInfo(k.uid));
  }
  // The same buddy again: nothing changes, nothing is posted.
  const size_t notes = imNotes->all.size();
  imModel->onImBuddyAdded(imUser(kCarol), 77);
  EXPECT_EQ(imNotes->all.size(), notes);
  EXPECT_EQ(imModel->totalBuddyCount(), 4);
  // The tip line waits, unread, in carol's conversation.
  const auto lines = storedMessages(kCarol);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->msgDirection(), ImMessageDirectionIncoming);
  EXPECT_EQ(lines[0]->msgState(), ImMessageStateUnread);
}

TEST_F(ImModelTest, RemovalAndTheBlackListWithTheirAnswers) {
  signInAlice();
  // Carol is no buddy: she cannot be removed, and can be black-listed.
  EXPECT_FALSE(imModel->removeImBuddy(imUser(kCarol)));
  EXPECT_FALSE(imModel->moveUserToBlackList(imUser(kBob)));  // a buddy
  EXPECT_FALSE(imModel->moveUserToBlackList(std::make_shared<ImUserInfo>()));
  EXPECT_TRUE(imModel->moveUserToBlackList(imUser(kCarol)));
  ASSERT_TRUE(waitForRequests(108, 1));
  ASSERT_TRUE(runUntil([&] { return im->blackList(kAlice) == std::vector<uint32_t>{kCarol}; }));
  EXPECT_EQ(peer.receivedOfType(91).size(), 0u);

  EXPECT_TRUE(imModel->removeImBuddy(imUser(kBob)));
  EXPECT_FALSE(imModel->isFriendUid(kBob));
  EXPECT_FALSE(imModel->locateUser(kBob));
  EXPECT_EQ(imNotes->count(kImBuddyRemovedNotification), 1u);
  ASSERT_TRUE(waitForRequests(91, 1));
  // The server's refusal is only logged: the list stays as it is.
  imModel->onImBuddyRemoved(imUser(kBob), 5);
  EXPECT_FALSE(imModel->isFriendUid(kBob));
}

TEST_F(ImModelTest, ChangedUsersGiveOneNotificationEach) {
  signInAlice();
  settleStore();
  imNotes->all.clear();
  auto users = UserInfoModel::sharedObject();
  platform::Value::Array list;
  for (uint32_t uid : {kAlice, kBob, kCarol}) {
    users->loadCachedUserInfo({uid});
    list.emplace_back(std::static_pointer_cast<platform::Object>(users->retrieveUserInfo(uid)));
  }
  platform::NotificationCenter::defaultCenter().post(kUserInfoChangeNotification, users,
                                                     platform::Value::Dictionary{{"UserList", list}});
  EXPECT_EQ(imNotes->count(kMyInfoChangeNotification), 1u);
  ASSERT_EQ(imNotes->count(kImUserInfoChangeNotification), 1u);
  const auto changed = objects<ImUserInfo>(imNotes->named(kImUserInfoChangeNotification)[0].info["UserList"]);
  ASSERT_EQ(changed.size(), 1u);  // carol is unknown to the IM model
  EXPECT_EQ(changed[0], imModel->findFriendByUid(kBob));
  EXPECT_EQ(imNotes->named(kImUserInfoChangeNotification)[0].sender, imModel);
}

TEST_F(ImModelTest, AStoredRemarkReachesTheBuddyOnlyOnSuccess) {
  signInAlice();
  // The peer of my own buddy request: reading it back asks the service about him once; his row is rewritten
  // when that answer is in, so the remark below is stored after it.
  constexpr uint32_t kDan = 20001;
  auto request = std::make_shared<BuddyRequest>();
  request->setPeerInfo(imUser(kDan));
  request->setDirection(BuddyRequestDirectionSent);
  settleStore();  // the stored requests, asked for at the model's start, have come
  imModel->didReadPendingBuddyRequests({request});
  ASSERT_TRUE(runUntil([&] {
    for (const auto& note : notes->named(kUserInfoChangeNotification))
      for (const auto& user : note.users())
        if (user && user->uid() == kDan) return true;
    return false;
  }));
  auto row = std::make_shared<UserInfo>();
  row->setUid(kDan);
  row->setRemark(std::string("Bobby"));
  ImStorage::sharedObject()->saveUserInfos({row});
  bool saved = false;
  for (int i = 0; i < 100 && !saved; ++i) {
    const auto rows = stored({kDan});
    saved = !rows.empty() && rows[0]->remark() == "Bobby";
  }
  ASSERT_TRUE(saved);
  auto bob = imModel->locateUser(kDan);
  ASSERT_EQ(bob, request->peerInfo());
  const auto answer = [&](int result) {
    platform::NotificationCenter::defaultCenter().post(
        kUserInfoUpdateRemarkNotification, model,
        platform::Value::Dictionary{{"Uid", static_cast<int>(kDan)}, {"Result", result}});
    settleStore();
  };
  answer(3);
  EXPECT_NE(bob->baseInfo()->remark(), "Bobby");
  imNotes->all.clear();
  answer(0);
  ASSERT_TRUE(runUntil([&] { return bob->baseInfo()->remark() == "Bobby"; }));
  ASSERT_EQ(imNotes->count(kImUserInfoChangeNotification), 1u);
  EXPECT_EQ(objects<ImUserInfo>(imNotes->named(kImUserInfoChangeNotification)[0].info["UserList"]).at(0),
            bob);
}

}  // namespace
}  // namespace immodeltest
