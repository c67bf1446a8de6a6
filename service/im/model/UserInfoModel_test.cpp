// The user-information model against the loopback front end: answers merged in place, saved and announced;
// the query windows under the manual clock; the status, channel and last-logout rules; store loads that
// never overwrite the cache; the bubble-data batches; one model per signed-in account.
#include <gtest/gtest.h>

#include "service/im/model/ImMsgUserInfoHelper.h"
#include "testing/support/service/im/model/UserInfoModelTestSupport.h"

namespace userinfotest {
namespace {

std::shared_ptr<UserInfo> userWith(uint32_t uid) {
  auto u = std::make_shared<UserInfo>();
  u->setUid(uid);
  return u;
}

TEST_F(UserInfoModelTest, AnInformationAnswerIsMergedIntoTheHeldObjectSavedAndAnnounced) {
  signIn();
  model->loadCachedUserInfo({kBob});
  auto held = model->retrieveUserInfo(kBob);
  ASSERT_TRUE(held);
  ASSERT_TRUE(held->status());  // every cached object has a status
  EXPECT_EQ(held->status()->state(), 2);

  model->queryUserInfo({kBob, kAlice});  // the own uid is left out
  ASSERT_TRUE(waitNote(kUserInfoChangeNotification));
  const auto req = peer.receivedOfType(54).at(0).proto.im_user_info_req();
  ASSERT_EQ(req.uids_size(), 1);
  EXPECT_EQ(req.uids(0), kBob);

  EXPECT_EQ(held->nickName(), "bob");
  EXPECT_EQ(held->signature(), "hi there");
  EXPECT_EQ(held->imid(), 102002u);
  const auto note = notes->named(kUserInfoChangeNotification).back();
  ASSERT_EQ(note.users().size(), 1u);
  EXPECT_EQ(note.users()[0], held);  // the cached object itself
  EXPECT_EQ(note.sender, model);
  const auto rows = stored({kBob});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->nickName(), "bob");

  // Only the own uid: nothing is sent.
  const size_t before = sent(54);
  model->queryUserInfo({kAlice});
  flushRequests();
  EXPECT_EQ(sent(54), before);
}

TEST_F(UserInfoModelTest, EachQueryWindowSendsAUidOnceAndAgainOnlyAfterItsEnd) {
  signIn();
  // Carol has no portrait: her answer is skipped and she stays pending.
  model->queryUserPortrait({kCarol});
  model->queryUserPortrait({kCarol});
  model->queryUserInfo({kBob});
  model->queryUserInfo({kBob});
  flushRequests();
  EXPECT_EQ(sent(184), 1u);
  EXPECT_EQ(sent(54), 1u);
  ASSERT_TRUE(runUntil([&] { return model->retrieveUserInfo(kBob)->nickName().has_value(); }));
  EXPECT_EQ(notes->count(kUserPortraitQueriedNotification), 0u);

  runFor(59);
  model->queryUserPortrait({kCarol});
  flushRequests();
  EXPECT_EQ(sent(184), 1u);

  runFor(2);                                   // past the window's end: sent again, though no answer came
  model->queryUserPortrait({kCarol, kAlice});  // the own portrait is asked for too
  flushRequests();
  ASSERT_EQ(sent(184), 2u);
  EXPECT_EQ(peer.receivedOfType(184).at(1).proto.im_user_portrait1x1_req().uids_size(), 2);
}

TEST_F(UserInfoModelTest, AUserGoingOfflineGetsHisLogoutTimeAndLeavesHisChannel) {
  signIn();
  model->queryUserStatus({kBob});  // bob is online
  ASSERT_TRUE(waitNote(kUserStatusChangedNotification));
  ASSERT_TRUE(directory->pushChannel(kAlice, kBob, 1001, "Kivo hall", false));
  ASSERT_TRUE(runUntil([&] { return model->retrieveUserInfo(kBob)->currentChannel() == 1001u; }));
  auto bob = model->retrieveUserInfo(kBob);

  runFor(10);
  const int64_t wentOffline = platform::Clock::current().nowSeconds();
  ASSERT_TRUE(directory->pushStatus(kAlice, kBob, 2));
  ASSERT_TRUE(waitNote(kUserStatusChangedNotification, 2));
  EXPECT_EQ(bob->lastLogoutTimestamp(), wentOffline);
  EXPECT_FALSE(bob->currentChannel());
  EXPECT_FALSE(bob->currentChannelDesc());
  EXPECT_FALSE(bob->status()->isOnline());

  // Offline to offline: the logout time stays.
  runFor(10);
  ASSERT_TRUE(directory->pushStatus(kAlice, kBob, 1));
  ASSERT_TRUE(waitNote(kUserStatusChangedNotification, 3));
  EXPECT_EQ(bob->lastLogoutTimestamp(), wentOffline);
  EXPECT_EQ(bob->status()->state(), 1);
}

TEST_F(UserInfoModelTest, ChannelAndLogoutAnswersFollowTheirRules) {
  signIn();
  model->loadCachedUserInfo({kBob, kCarol});
  auto bob = model->retrieveUserInfo(kBob);
  auto carol = model->retrieveUserInfo(kCarol);
  carol->setCurrentChannel(77u);
  bob->setLastLogoutTimestamp(5000);

  // Carol is missing from the channel answer: she is in no channel any more.
  auto inHall = userWith(kBob);
  inHall->setCurrentChannel(1001u);
  model->onUserChannelQueried({inHall});
  EXPECT_EQ(bob->currentChannel(), 1001u);
  EXPECT_FALSE(carol->currentChannel());

  // An older logout time never replaces a newer one; the user is announced all the same.
  auto older = userWith(kBob);
  older->setLastLogoutTimestamp(4000);
  model->onUserLastLogoutQueried({older, std::make_shared<UserInfo>()});  // no uid: skipped
  EXPECT_EQ(bob->lastLogoutTimestamp(), 5000);
  ASSERT_EQ(notes->count(kUserLastLogoutTimeChangedNotification), 1u);
  EXPECT_EQ(notes->named(kUserLastLogoutTimeChangedNotification)[0].users(),
            UserInfoModel::UserInfoList{bob});
}

TEST_F(UserInfoModelTest, StoredRecordsFillOnlyWhatTheCacheLacks) {
  signIn();
  auto row = userWith(kBob);
  row->setNickName(std::string("stored bob"));
  row->setSignature(std::string("stored signature"));
  auto bubble = userWith(kBob);
  bubble->setBubbleData(std::string("3"));
  ImStorage::sharedObject()->saveUserInfos({row});
  ImStorage::sharedObject()->saveUserBubleData({bubble});
  ASSERT_EQ(stored({kBob}).size(), 1u);

  UserInfoModel::UserInfoList loaded;
  bool called = false;
  model->loadCachedUserInfo({kBob}, [&](const UserInfoModel::UserInfoList& users) {
    loaded = users;
    called = true;
  });
  // Answers of this run arrive before the store's rows.
  auto fresh = userWith(kBob);
  fresh->setNickName(std::string("bob"));
  model->onUserInfoQueried({fresh});
  model->queryUserImGenericStore({kBob});
  auto chosen = userWith(kBob);
  chosen->setBubbleData(std::string("5"));
  model->onGetImGenericStoreAck(true, kBob, {chosen}, 1);

  ASSERT_TRUE(runUntil([&] { return called; }));
  stored({kBob});  // the bubble rows, read after the user rows, have arrived too
  auto bob = model->retrieveUserInfo(kBob);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], bob);
  EXPECT_EQ(bob->nickName(), "bob");                // the cached value wins
  EXPECT_EQ(bob->signature(), "stored signature");  // a field the cache lacked is filled
  EXPECT_EQ(bob->bubbleData(), "5");                // fetched this run: never overwritten
  EXPECT_EQ(bob->bubbleDataRefreshed(), true);
  // The store load is announced with the rows as read.
  auto note = notes->named(kUserInfoChangeNotification).back();
  ASSERT_EQ(note.users().size(), 1u);
  EXPECT_EQ(note.users()[0]->nickName(), "stored bob");

  // A uid the store does not know: the completion gets the placeholder, and nothing is announced.
  called = false;
  const size_t changes = notes->count(kUserInfoChangeNotification);
  model->loadCachedUserInfo({4040}, [&](const UserInfoModel::UserInfoList& users) {
    loaded = users;
    called = true;
  });
  ASSERT_TRUE(runUntil([&] { return called; }));
  EXPECT_TRUE(loaded.empty());
  EXPECT_TRUE(model->retrieveUserInfo(4040u));
  EXPECT_EQ(notes->count(kUserInfoChangeNotification), changes);
}

TEST_F(UserInfoModelTest, BubbleDataIsAskedForInBatchesAndUnansweredMembersGetZero) {
  signIn();
  auto bob = directory->user(kBob).value();
  bob.store[1] = "bubble-7";
  directory->addUser(bob);

  model->queryUserImGenericStore({kBob, kCarol});
  model->queryUserImGenericStore({kCarol, 4040});  // carol is being asked for: a batch of 4040 alone
  model->queryUserImGenericStore({kBob});          // nothing left to ask
  ASSERT_TRUE(waitNote(kImGetGenericStoreResultNotification, 2));
  const auto reqs = peer.receivedOfType(346);
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].proto.im_get_generic_store_req().seq(), kBob);
  EXPECT_EQ(reqs[0].proto.im_get_generic_store_req().uids_size(), 2);
  EXPECT_EQ(reqs[1].proto.im_get_generic_store_req().seq(), 4040u);
  EXPECT_EQ(reqs[1].proto.im_get_generic_store_req().type(), 1u);

  EXPECT_EQ(model->retrieveUserInfo(kBob)->bubbleData(), "bubble-7");
  EXPECT_EQ(model->retrieveUserInfo(kCarol)->bubbleData(), "0");
  EXPECT_EQ(model->retrieveUserInfo(4040u)->bubbleData(), "0");
  EXPECT_EQ(model->retrieveUserInfo(kCarol)->bubbleDataRefreshed(), true);
  EXPECT_TRUE(notes->named(kImGetGenericStoreResultNotification)[0].info["Result"].asBool());
  EXPECT_EQ(notes->named(kImGetGenericStoreResultNotification)[0].sender, nullptr);

  // An answer for no outstanding batch is dropped without a word; the batches are done, so asking again
  // sends again.
  auto late = userWith(kCarol);
  late->setBubbleData(std::string("9"));
  model->onGetImGenericStoreAck(true, kCarol, {late}, 1);
  EXPECT_EQ(model->retrieveUserInfo(kCarol)->bubbleData(), "0");
  EXPECT_EQ(notes->count(kImGetGenericStoreResultNotification), 2u);

  // A change pushed by the service.
  ASSERT_TRUE(directory->pushStore(kAlice, kCarol, 1, "bubble-2"));
  ASSERT_TRUE(waitNote(kImGenericStoreUpdateNotification));
  const auto pushed = notes->named(kImGenericStoreUpdateNotification)[0];
  EXPECT_EQ(pushed.info["Uid"].asInt(), kCarol);
  EXPECT_EQ(pushed.info["StoreType"].asInt(), 1);
  EXPECT_EQ(pushed.info["User"].asObject(), model->retrieveUserInfo(kCarol));
  EXPECT_EQ(model->retrieveUserInfo(kCarol)->bubbleData(), "bubble-2");
}

TEST_F(UserInfoModelTest, RemarksAndPushedChangesAreAnnounced) {
  signIn();
  model->updateRemark(static_cast<int32_t>(kBob), "Bobby");
  ASSERT_TRUE(waitNote(kUserInfoUpdateRemarkNotification));
  const auto ack = notes->named(kUserInfoUpdateRemarkNotification)[0];
  EXPECT_EQ(ack.info["Uid"].asInt(), kBob);
  EXPECT_EQ(ack.info["Result"].asInt(), 0);
  model->queryUserRemark({kBob});
  ASSERT_TRUE(runUntil([&] { return model->retrieveUserInfo(kBob)->remark() == "Bobby"; }));

  ASSERT_TRUE(directory->pushVip(kAlice, kBob, 3, 1));
  ASSERT_TRUE(runUntil([&] { return model->retrieveUserInfo(kBob)->vipGrade() == 3; }));
  EXPECT_EQ(model->retrieveUserInfo(kBob)->vipType(), 1);
}

TEST_F(UserInfoModelTest, ASenderShownOnlineIsAskedAboutAgainAboutTwoMinutesLater) {
  signIn();
  auto bob = userWith(kBob);
  auto online = std::make_shared<UserStatus>();
  bob->setStatus(online);
  model->changeUserImHideStatus(bob);
  EXPECT_EQ(notes->count(kUserInfoChangeNotification), 1u);
  const size_t before = sent(171);

  runFor(100);
  model->changeUserImHideStatus(bob);  // a second message: counted from here
  runFor(115);
  flushRequests();
  EXPECT_EQ(sent(171), before);
  runFor(7);
  ASSERT_TRUE(runUntil([&] { return sent(171) == before + 1; }));
  EXPECT_EQ(peer.receivedOfType(171).back().proto.im_user_status_req().uids(0), kBob);
  EXPECT_TRUE(model->imMsgUserListHelper().isTimerRunning());
  runFor(5);  // one more tick finds nobody waiting and stops
  EXPECT_FALSE(model->imMsgUserListHelper().isTimerRunning());
  runFor(300);
  flushRequests();
  EXPECT_EQ(sent(171), before + 1);
}

TEST_F(UserInfoModelTest, ANewAccountGetsAFreshModel) {
  kivotest::PeerAccount bobAccount;
  bobAccount.username = "bob";
  bobAccount.digest = HashUtils::sha1HexString("password");
  bobAccount.uid = kBob;
  frontend->addAccount(bobAccount);
  signIn();
  model->loadCachedUserInfo({kCarol});
  EXPECT_EQ(UserInfoModel::sharedObject(), model);

  model->onLoginSucceeded();
  EXPECT_EQ(UserInfoModel::sharedObject(), model);
  std::weak_ptr<UserInfoModel> old = model;
  model.reset();
  AuthModel::sharedObject().logout();
  AuthModel::sharedObject().login("bob", "password");
  ASSERT_TRUE(waitFor(kLoginSucceededNotification, 2));
  // The login answer made the new account's model at once.
  auto fresh = UserInfoModel::sharedObject();
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(old.expired());
  EXPECT_FALSE(fresh->retrieveUserInfo(kCarol));
  EXPECT_EQ(fresh->myUid(), kBob);
}

}  // namespace
}  // namespace userinfotest

// The sender re-check on its own: ticks of 5 s, each sender asked once about 120 s after its latest
// hand-over.
class ImMsgUserInfoHelperTest : public kivotest::KivoTest {
 protected:
  std::vector<uint32_t> asked;
  ImMsgUserInfoHelper helper{[this](uint32_t uid) { asked.push_back(uid); }};
};

TEST_F(ImMsgUserInfoHelperTest, SendersHandedOverApartAreAskedOnTheirOwnTicks) {
  helper.setImMsgWithUid(1);
  helper.startTimer();
  runFor(60);
  helper.setImMsgWithUid(2);
  helper.startTimer();  // running already: its ticks do not move
  runFor(62);           // the tick 120 s after the first asks for it
  EXPECT_EQ(asked, (std::vector<uint32_t>{1}));
  runFor(60);
  EXPECT_EQ(asked, (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(helper.isTimerRunning());
  runFor(5);  // the next tick finds nobody and stops
  EXPECT_FALSE(helper.isTimerRunning());
  helper.setImMsgWithUid(3);
  helper.startTimer();
  EXPECT_TRUE(helper.isTimerRunning());
}
