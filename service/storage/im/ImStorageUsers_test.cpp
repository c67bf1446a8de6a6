#include "testing/support/service/types/im/ImRecordsTestSupport.h"
#include "testing/support/service/storage/im/ImStorageTestSupport.h"

namespace {

class ImStorageUsersTest : public ImStorageTest {
 protected:
  void SetUp() override {
    ImStorageTest::SetUp();
    open();
  }
  ImStorage::UserInfoList queryUsers(ImStorage::UidList uids) {
    return awaitOne<ImStorage::UserInfoList>([&](auto cb) { store().queryUserInfos(uids, cb); });
  }
  ImStorage::BuddyRequestList pending() {
    return awaitOne<ImStorage::BuddyRequestList>(
        [&](auto cb) { store().queryPendingBuddyRequestsWithCallbackBlock(cb); });
  }
  static std::shared_ptr<ImUserGroup> group(uint32_t gid, const std::string& name,
                                            std::vector<uint32_t> uids) {
    auto g = std::make_shared<ImUserGroup>();
    g->setGrounpId(gid);
    g->setGroupName(name);
    ImUserGroup::UserList members;
    for (uint32_t uid : uids) members.push_back(user(uid));
    g->setUserList(members);
    return g;
  }
  static std::shared_ptr<BuddyRequest> request(uint32_t uid, int32_t direction, std::optional<int32_t> state,
                                               double time, std::optional<int32_t> readStatus) {
    auto r = std::make_shared<BuddyRequest>();
    r->setPeerInfo(user(uid));
    r->setDirection(direction);
    if (state) r->setState(*state);
    r->setType(0);
    r->setRequestTime(platform::Date::dateWithTimeIntervalSince1970(time));
    r->setReadStatus(readStatus);
    r->setVerificationMsg("hello " + std::to_string(uid));
    return r;
  }
};

TEST_F(ImStorageUsersTest, ProfilesRoundTripWithTheirAlbums) {
  auto full = std::make_shared<UserInfo>();
  full->setUid(3000000000u);
  full->setNickName("nick");
  full->setImid(12345);
  full->setExperience(7);
  full->setRemark("remark");
  full->setSignature("sig");
  full->setGender(0);
  full->setBirthday(platform::Date::dateWithTimeIntervalSince1970(86400.5));
  full->setArea(1);
  full->setProvince(2);
  full->setCity(3);
  full->setSelfIntro("intro");
  auto portrait = std::make_shared<RemoteFile>();
  portrait->setRemoteUrl("http://portrait/1");
  full->setPortrait(portrait);
  full->setTimestamp(1234);
  full->setVipGrade(4);
  full->setVipType(1);
  full->setFlowerCount(8);
  full->setFansCount(9);
  auto bare = std::make_shared<UserInfo>();
  bare->setUid(5);
  ASSERT_TRUE(awaitOne<bool>([&](auto cb) { store().saveUserInfos({full, bare}, cb); }));
  exec(
      "INSERT INTO ImGallery VALUES (3000000000, 7, 'u', 1, 0); INSERT INTO ImGallery VALUES (3000000000, 7, "
      "'t', 1, 1);"
      "INSERT INTO ImGallery VALUES (3000000000, 8, 'x', 2, 0);");

  const auto users = queryUsers({5, 3000000000u, 6});
  ASSERT_EQ(users.size(), 2u);
  const auto& a = users[0]->uid() == 5u ? users[1] : users[0];
  const auto& b = users[0]->uid() == 5u ? users[0] : users[1];
  EXPECT_EQ(a->uid(), 3000000000u);
  EXPECT_EQ(a->nickName(), "nick");
  EXPECT_EQ(a->imid(), 12345u);
  EXPECT_EQ(a->experience(), 7u);
  EXPECT_EQ(a->remark(), "remark");
  EXPECT_EQ(a->signature(), "sig");
  EXPECT_EQ(a->gender(), 0);
  EXPECT_EQ(a->birthday(), platform::Date::dateWithTimeIntervalSince1970(86400.5));
  EXPECT_EQ(a->city(), 3u);
  EXPECT_EQ(a->selfIntro(), "intro");
  EXPECT_EQ(a->portrait()->remoteUrl(), "http://portrait/1");
  EXPECT_EQ(a->timestamp(), 1234);
  EXPECT_EQ(a->vipGrade(), 4);
  EXPECT_EQ(a->fansCount(), 9);
  ASSERT_TRUE(a->albumUrls());
  ASSERT_EQ(a->albumUrls()->size(), 1u);  // type 1 only
  EXPECT_EQ(a->albumUrls()->at(0)->url(), "u");
  EXPECT_EQ(a->albumUrls()->at(0)->thumbUrl(), "t");
  // A bare profile reads back absent texts and optional numbers, zero for the always-read ones.
  EXPECT_FALSE(b->nickName());
  EXPECT_FALSE(b->imid());
  EXPECT_FALSE(b->gender());
  EXPECT_FALSE(b->portrait());
  EXPECT_EQ(b->timestamp(), 0);
  EXPECT_EQ(b->vipGrade(), 0);
  EXPECT_TRUE(b->albumUrls()->empty());

  // A replace writes the whole row: what the new record lacks is gone.
  auto again = std::make_shared<UserInfo>();
  again->setUid(3000000000u);
  ASSERT_TRUE(awaitOne<bool>([&](auto cb) { store().saveUserInfos({again}, cb); }));
  const auto replaced = queryUsers({3000000000u});
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_FALSE(replaced[0]->nickName());
  EXPECT_EQ(replaced[0]->timestamp(), 0);
  EXPECT_TRUE(queryUsers({}).empty());
}

TEST_F(ImStorageUsersTest, BuddyListIsReplacedWholeOrNotAtAll) {
  ASSERT_TRUE(awaitOne<bool>([&](auto cb) {
    store().saveBuddyGroups({group(1, "friends", {10, 11}), group(2, "family", {12})}, cb);
  }));
  auto groups =
      awaitOne<ImStorage::ImUserGroupList>([&](auto cb) { store().queryBuddyGroupsWithCallbackBlock(cb); });
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]->grounpId(), 1u);
  EXPECT_EQ(groups[0]->groupName(), "friends");
  const auto members = groups[0]->userList();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1]->baseInfo()->uid(), 11u);
  EXPECT_EQ(groups[0]->userForUid(11), members[1]);  // the same object through both views
  EXPECT_EQ(groups[1]->userList().size(), 1u);

  // One user in two groups: the save fails and the old list stays.
  EXPECT_FALSE(awaitOne<bool>([&](auto cb) {
    store().saveBuddyGroups({group(3, "a", {20}), group(4, "b", {20})}, cb);
  }));
  EXPECT_TRUE(log().contains("Failed to insert data to Buddies, uid:20, group_id:4, error:"));
  groups =
      awaitOne<ImStorage::ImUserGroupList>([&](auto cb) { store().queryBuddyGroupsWithCallbackBlock(cb); });
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1]->groupName(), "family");
  EXPECT_EQ(count("SELECT COUNT(*) FROM Buddies"), 3);
}

TEST_F(ImStorageUsersTest, PendingRequestsUnseenFirstThenNewest) {
  const double today = 200000, yesterday = today - 86400;
  auto save = [&](std::shared_ptr<BuddyRequest> r) {
    return awaitOne<bool>([&](auto cb) { store().saveBuddyRequest(r, cb); });
  };
  ASSERT_TRUE(save(request(1, -1, 0, today, 1)));             // seen today
  ASSERT_TRUE(save(request(2, -1, 0, yesterday, 0)));         // unseen yesterday
  ASSERT_TRUE(save(request(3, -1, 0, today, std::nullopt)));  // unseen today (read status stored as 0)
  ASSERT_TRUE(save(request(4, 1, 1, today, 0)));              // accepted: not pending
  StateChangeRecorder recorder;
  const auto list = pending();
  std::vector<uint32_t> order;
  for (const auto& r : list) order.push_back(*r->peerInfo()->baseInfo()->uid());
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_EQ(list[0]->readStatus(), 0);
  EXPECT_EQ(list[1]->verificationMsg(), "hello 2");
  EXPECT_EQ(list[1]->requestTime(), platform::Date::dateWithTimeIntervalSince1970(yesterday));
  EXPECT_EQ(list[1]->state(), 0);
  // The first state of each rebuilt request is announced with the null marker.
  const auto changes = recorder.changes();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_TRUE(changes[0].oldState.isNull());

  // A newer request of the same user and direction replaces the older one.
  ASSERT_TRUE(save(request(2, -1, 0, today + 5, 0)));
  EXPECT_EQ(count("SELECT COUNT(*) FROM BuddyRequests WHERE peer_id = 2"), 1);

  auto answered = request(1, -1, 0, today, 1);
  answered->setState(2);
  EXPECT_TRUE(awaitOne<bool>([&](auto cb) { store().updateBuddyRequestState(answered, cb); }));
  EXPECT_EQ(pending().size(), 2u);
}

TEST_F(ImStorageUsersTest, IncompleteRequestsAreRefusedAtOnce) {
  std::vector<bool> answers;
  auto noType = request(1, -1, 0, 1, 0);
  noType->setType(std::nullopt);
  store().saveBuddyRequest(noType, [&](bool ok) { answers.push_back(ok); });
  store().saveBuddyRequest(request(1, -1, std::nullopt, 1, 0), [&](bool ok) { answers.push_back(ok); });
  store().updateBuddyRequestState(request(1, -1, std::nullopt, 1, 0),
                                  [&](bool ok) { answers.push_back(ok); });
  EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(log().contains("Invalid buddy request, peer id:1, direction:-1, state:0, type:(null)"));
  EXPECT_TRUE(log().contains(
      "Cannot update buddy request state due to invalid parameters, peer uid:1, direction:-1, state:(null)"));
  drain();
  EXPECT_EQ(count("SELECT COUNT(*) FROM BuddyRequests"), 0);
}

}  // namespace
