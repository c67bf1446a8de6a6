// The channel directory end to end: the real link and account login against the loopback front end with
// its directory service, the real private and public stores, and the online counts fetched from the
// loopback HTTP peer.
#include <gtest/gtest.h>

#include "platform/core/Dispatch.h"
#include "service/storage/channel/PrivateStorage.h"
#include "testing/support/service/channel/ChannelDirectoryTestSupport.h"

namespace {

using channeltest::ChannelDirectoryTest;
using KvProtos::KvProto;

constexpr uint32_t kA = 3001, kB = 3002, kC = 3003;

class ChannelCategoryTest : public ChannelDirectoryTest {
 protected:
  // Stores a favourites list as an earlier answer would have, and waits until it is in.
  void storeFavorites(const std::vector<uint32_t>& sids) {
    ChannelCategoryModel::ChannelList list;
    for (uint32_t sid : sids) {
      auto c = std::make_shared<MyChannelInfo>();
      c->setSid(int32_t(sid));
      list.push_back(c);
    }
    bool saved = false;
    PrivateStorage::sharedObject()->saveFavorites(list, [&](auto, auto) { saved = true; });
    ASSERT_TRUE(runUntil([&] { return saved; }));
  }
  const channeltest::Posted* lastFavorites(const std::vector<int32_t>& sids) const {
    for (auto it = posted.rbegin(); it != posted.rend(); ++it)
      if (it->name == kFavoriteCategoryQueriedNotification &&
          sidsOf(it->info[kFavoriteCategoryQueriedParamFavorites]) == sids)
        return &*it;
    return nullptr;
  }
};

TEST_F(ChannelCategoryTest, FavoriteAnswerReplacesTheStoredListAndTheCountsArriveByHttp) {
  loginAlice();
  storeFavorites({kA, kC});
  directory().setFavorites(kAliceUid, {{kA, 31, "Alpha", "http://img.kv/a.png"}, {kB, 0, "Beta", ""}});
  directoryHttp->setOnlineCounts({{kA, 7}, {kB, 9}, {kC, 4}});

  category().queryFavorite();
  ASSERT_TRUE(waitForRequests(KvProto::FAVORITE_REQ, 1));
  // The stored list is announced as read, then the answer as saved, with the model as sender.
  ASSERT_TRUE(runUntil([&] { return lastFavorites({int32_t(kA), int32_t(kC)}) != nullptr; }));
  ASSERT_TRUE(runUntil([&] { return lastFavorites({int32_t(kA), int32_t(kB)}) != nullptr; }));
  EXPECT_EQ(lastFavorites({int32_t(kA), int32_t(kB)})->sender.get(), &category());
  EXPECT_TRUE(category().isMyFavoriteChannel(kA));
  EXPECT_TRUE(category().isMyFavoriteChannel(31));  // by its short id
  EXPECT_TRUE(category().isMyFavoriteChannel(kB));
  EXPECT_FALSE(category().isMyFavoriteChannel(kC));
  EXPECT_FALSE(category().isMyFavoriteChannel(0));

  // The counts of the saved channels are asked for by HTTP; once applied the own list is read again.
  ASSERT_TRUE(http.waitForRequests(1));
  EXPECT_EQ(http.requests()[0].path, "/channel/online_count");
  EXPECT_EQ(http.requests()[0].queryParams.at("sids"), "3001,3002");
  ASSERT_TRUE(runUntil([&] {
    const auto& mine = category().myChannels();
    return mine && mine->size() == 2 && (*mine)[0]->count() == 7 && (*mine)[1]->count() == 9;
  }));
  EXPECT_EQ(sidsOf(*category().myChannels()), (std::vector<int32_t>{int32_t(kA), int32_t(kB)}));
  EXPECT_EQ((*category().myChannels())[0]->iconUrl(), "http://img.kv/a.png");
  EXPECT_EQ((*category().myChannels())[1]->desc(), "Beta");
  const auto* read = lastOf(kMyChannelListReadNotification);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->sender.get(), &category());
  EXPECT_TRUE(read->info.isNone());
}

TEST_F(ChannelCategoryTest, GuildAnswersGoToTheOwnOrTheOtherUsersStore) {
  loginAlice();
  constexpr uint32_t kBob = 20002;
  directory().setGuilds(kAliceUid,
                        {{kA, 31, "Alpha", 100, 5, ""}, {kB, 32, "Beta", 255, 9, "http://img.kv/b"}});
  directory().setGuilds(kBob, {{kC, 33, "Gamma", 255, 1, ""}});
  EXPECT_FALSE(category().myChannels());  // none before the first read
  EXPECT_TRUE(category().myOwnChannels().empty());

  // The own guilds: asked with the own uid, stored privately, read back, owned ones picked.
  category().queryMyGuild();
  ASSERT_TRUE(waitForRequests(KvProto::GUILD_REQ, 1));
  EXPECT_EQ(requests(KvProto::GUILD_REQ)[0].guild_req().uid(), kAliceUid);
  ASSERT_TRUE(waitPosted(kMyChannelListReadNotification));
  ASSERT_TRUE(category().myChannels());
  EXPECT_EQ(sidsOf(*category().myChannels()), (std::vector<int32_t>{int32_t(kB), int32_t(kA)}));  // by role
  EXPECT_EQ(sidsOf(category().myOwnChannels()), std::vector<int32_t>{int32_t(kB)});
  EXPECT_EQ((*category().myChannels())[0]->desc(), "Beta");

  // An answer without uid is the own list too.
  KvProto own;
  own.set_type(KvProto::GUILD_ACK);
  own.mutable_guild_ack()->set_result(KvProtos::GuildAck::RESULT_SUCCESS);
  auto* item = own.mutable_guild_ack()->add_guilds();
  item->set_sid(kC);
  item->set_role(255);
  const size_t reads = countOf(kMyChannelListReadNotification);
  category().core().wrapper().handleProtocol(ProxyProtocol::protocolWithKvProto(own));
  ASSERT_TRUE(runUntil([&] {
    return countOf(kMyChannelListReadNotification) > reads && category().myChannels()->size() == 1;
  }));
  EXPECT_EQ(sidsOf(category().myOwnChannels()), std::vector<int32_t>{int32_t(kC)});

  // Another user's guilds, answered with either answer type, go to the public store under his uid.
  EXPECT_FALSE(category().getUserChannels(kBob));
  for (bool listAnswer : {false, true}) {
    directory().setAnswerGuildsWithList(listAnswer);
    const size_t before = countOf(kUserChannelListReadNotification);
    category().queryGuild(kBob);
    ASSERT_TRUE(waitPosted(kUserChannelListReadNotification, before + 1)) << listAnswer;
    const auto bob = category().getUserChannels(kBob);
    ASSERT_TRUE(bob);
    EXPECT_EQ(sidsOf(*bob), std::vector<int32_t>{int32_t(kC)});
    EXPECT_EQ((*bob)[0]->role(), 255);
  }
  EXPECT_EQ(lastOf(kUserChannelListReadNotification)->sender.get(), &category());
  EXPECT_EQ(sidsOf(*category().myChannels()), std::vector<int32_t>{int32_t(kC)});  // the own list untouched
}

TEST_F(ChannelCategoryTest, FavoriteChangesAndLeavingAGuildAskAgainOnlyOnSuccess) {
  loginAlice();
  directory().setChannels({{kB, 32, "Beta", ""}});
  directory().setGuilds(kAliceUid, {{kA, 31, "Alpha", 100, 0, ""}});

  category().addFavorite(kB);
  ASSERT_TRUE(waitForRequests(KvProto::ADD_REMOVE_FAVORITE_REQ, 1));
  const auto add = requests(KvProto::ADD_REMOVE_FAVORITE_REQ)[0].add_remove_favorite_req();
  EXPECT_EQ(add.type(), KvProtos::AddRemoveFavoriteReq::TYPE_ADD);
  EXPECT_EQ(add.sid(), kB);
  // Success: the favourites are asked for again and the new list is announced.
  ASSERT_TRUE(waitForRequests(KvProto::FAVORITE_REQ, 1));
  ASSERT_TRUE(runUntil([&] { return lastFavorites({int32_t(kB)}) != nullptr; }));
  EXPECT_TRUE(category().isMyFavoriteChannel(32));

  // A refused removal changes nothing: the answer after it (same connection, in order) finds one ask only.
  directory().queueResults(KvProto::ADD_REMOVE_FAVORITE_ACK, {2});
  category().removeFavorite(kB);
  ASSERT_TRUE(waitForRequests(KvProto::ADD_REMOVE_FAVORITE_REQ, 2));
  EXPECT_EQ(requests(KvProto::ADD_REMOVE_FAVORITE_REQ)[1].add_remove_favorite_req().type(),
            KvProtos::AddRemoveFavoriteReq::TYPE_REMOVE);
  directory().queueResults(KvProto::SESSION_LEAVE_GUILD_ACK, {1});
  category().leaveGuild(int32_t(kA));
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_LEAVE_GUILD_REQ, 1));
  category().queryGuild(20002);  // a marker behind both refusals: its answer comes after theirs
  ASSERT_TRUE(waitPosted(kUserChannelListReadNotification));
  EXPECT_EQ(requests(KvProto::FAVORITE_REQ).size(), 1u);
  EXPECT_EQ(requests(KvProto::GUILD_REQ).size(), 1u);
  EXPECT_EQ(directory().favoriteSids(kAliceUid), std::vector<uint32_t>{kB});
  EXPECT_TRUE(category().isMyFavoriteChannel(kB));

  // Leaving succeeds: favourites and guilds are asked for again.
  category().leaveGuild(int32_t(kA));
  ASSERT_TRUE(waitForRequests(KvProto::SESSION_LEAVE_GUILD_REQ, 2));
  EXPECT_EQ(requests(KvProto::SESSION_LEAVE_GUILD_REQ)[1].session_leave_guild_req().sid(), kA);
  ASSERT_TRUE(waitForRequests(KvProto::FAVORITE_REQ, 2));
  ASSERT_TRUE(waitForRequests(KvProto::GUILD_REQ, 2));
  EXPECT_EQ(requests(KvProto::GUILD_REQ)[1].guild_req().uid(), kAliceUid);
  EXPECT_EQ(directory().guildSids(kAliceUid), std::vector<uint32_t>{});
  ASSERT_TRUE(runUntil([&] {
    return category().myChannels() && sidsOf(*category().myChannels()) == std::vector<int32_t>{int32_t(kB)};
  }));
}

TEST_F(ChannelCategoryTest, VisitHistoryIsReadAndAVisitRemoved) {
  joinHall();  // the join records the visit
  EXPECT_FALSE(category().historyChannels());
  category().readHistoryChannels();
  ASSERT_TRUE(waitPosted(kRecentChannelListReadNotification));
  EXPECT_EQ(lastOf(kRecentChannelListReadNotification)->sender.get(), &category());
  ASSERT_TRUE(category().historyChannels());
  EXPECT_EQ(sidsOf(*category().historyChannels()), std::vector<int32_t>{int32_t(kTop)});

  category().removeChannelHistory(int32_t(kTop));
  ASSERT_TRUE(waitPosted(kRecentChannelListReadNotification, 2));
  EXPECT_TRUE(category().historyChannels()->empty());
}

TEST_F(ChannelCategoryTest, KeywordsAreReadNewestFirstOnTheGivenQueue) {
  loginAlice();
  EXPECT_FALSE(category().getChannelSearchKeywords());
  for (int i = 0; i < 21; ++i) {
    category().insertChannelSearchKeyword("k" + std::to_string(i));
    clock().advanceSeconds(1);
  }
  // A keyword that looks like SQL is kept as the text it is.
  const std::string odd = "x'); DELETE FROM channel_search_keywords; --";
  category().insertChannelSearchKeyword(odd);
  clock().advanceSeconds(1);
  category().insertChannelSearchKeyword("k5");  // again: only moves to the front

  auto queue = platform::DispatchQueue::serial("keywords.test");
  std::atomic<bool> onQueue{false};
  std::optional<std::vector<std::string>> got;
  std::mutex gotMutex;
  category().readSearchChannelKeywordsWithBlock(
      [&](std::vector<std::string> keywords) {
        onQueue = platform::DispatchQueue::current() == queue;
        std::lock_guard<std::mutex> lock(gotMutex);
        got = std::move(keywords);
      },
      queue);
  ASSERT_TRUE(runUntil([&] {
    std::lock_guard<std::mutex> lock(gotMutex);
    return got.has_value();
  }));
  EXPECT_TRUE(onQueue);
  std::vector<std::string> expected = {"k5", odd};
  for (int i = 20; i >= 2; --i)
    if (i != 5) expected.push_back("k" + std::to_string(i));
  std::lock_guard<std::mutex> lock(gotMutex);
  EXPECT_EQ(*got, expected);
  EXPECT_EQ(category().getChannelSearchKeywords(), expected);

  // The cache follows insertions and deletions.
  category().insertChannelSearchKeyword("new");
  category().insertChannelSearchKeyword("k5");
  category().deleteChannelSearchKeyword(odd);
  auto cached = *category().getChannelSearchKeywords();
  EXPECT_EQ(cached.size(), 20u);
  EXPECT_EQ(cached.back(), "new");
  EXPECT_EQ(std::count(cached.begin(), cached.end(), odd), 0);
}

}  // namespace
