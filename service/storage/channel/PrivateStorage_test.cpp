#include "service/storage/channel/PrivateStorage.h"

#include <algorithm>

#include "service/account/core/AuthModel.h"
#include "service/types/account/CoreStorage.h"
#include "service/types/channel/ChannelBaseInfo.h"
#include "service/types/channel/ChannelSearchInfo.h"
#include "testing/support/service/storage/base/StorageTestSupport.h"
#include "utils/files/FileUtils.h"

namespace {

using ChannelList = PrivateStorage::ChannelList;

// The file as the first release left it (version 1), with a few rows.
const char* const kVersion1 =
    "CREATE TABLE TopRankPos (categaryId INTEGER NOT NULL PRIMARY KEY, categaryCount INTEGER NOT NULL,"
    " myPos INTEGER NOT NULL, readTimeStamp INTEGER NOT NULL);"
    "CREATE TABLE QunJoinRequests (qun_id INTEGER NOT NULL, requestor_id INTEGER NOT NULL, msg TEXT NULL,"
    " request_time TIMESTAMP NOT NULL, status INTEGER NOT NULL, PRIMARY KEY(qun_id, requestor_id));"
    "CREATE TABLE QunInfos (qun_id INTEGER NOT NULL PRIMARY KEY, parent_id INTEGER NULL, name TEXT NULL,"
    " icon_url TEXT NULL, announcement TEXT NULL, total_memeber_count INTEGER NULL, flag INTEGER NULL,"
    " last_msg_time TIMESTAMP NULL, unread_msg_count INTEGER NULL);"
    "CREATE TABLE QunMsgAttachments (msg_id BIGINT NOT NULL, qun_id INTEGER NOT NULL, location INTEGER NOT "
    "NULL,"
    " length INTEGER NOT NULL, type INTEGER NULL, state INTEGER NULL, remote_url TEXT NOT NULL,"
    " PRIMARY KEY (qun_id, msg_id, location));"
    "CREATE TABLE QunMessages (qun_id INTEGER DEFAULT '0' NOT NULL, msg_id BIGINT NOT NULL, state INTEGER "
    "NOT NULL,"
    " sender_uid INTEGER NOT NULL, sender_name TEXT NULL, send_time TIMESTAMP NULL, msg_text TEXT NOT NULL,"
    " retry_count INTEGER NULL, PRIMARY KEY (qun_id, msg_id, sender_uid));"
    "CREATE TABLE karaok_music_search_history(key_string text primary key);"
    "CREATE TABLE favorite_list(sid INTEGER PRIMARY KEY, asid INTEGER, desc TEXT, url TEXT);"
    "CREATE TABLE guild_list(sid INTEGER PRIMARY KEY, asid INTEGER, desc TEXT, role INTEGER, contribution "
    "INTEGER);"
    "CREATE TABLE search_channels(sid INTEGER PRIMARY KEY, searchCount INTEGER, updateTime INTEGER);"
    "CREATE TABLE channel_search_keywords(keywords TEXT PRIMARY KEY, timestamp INTEGER);"
    "CREATE TABLE channel_history(uid int, sid int, joinCount int, updateTime int, primary key(uid, sid));"
    "CREATE TABLE channel_info(sid int PRIMARY KEY, asid int, desc TEXT, iconurl TEXT, role int, "
    "contribution int,"
    " joinCount int, updateTime int, count int, is_favorite int, is_guild int, is_recent int);"
    "INSERT INTO channel_info(sid, asid, desc, iconurl, is_favorite) VALUES (10, 1010, 'Ten', 'u10', 1);"
    "INSERT INTO karaok_music_search_history VALUES ('song');"
    "PRAGMA user_version = 1;";

const char* const kVersion2Additions =
    "CREATE TABLE vipface_info (key_in_database TEXT NOT NULL, face_id TEXT NOT NULL, pack TEXT NOT NULL,"
    " key TEXT NOT NULL, desc TEXT NOT NULL, group_info TEXT NOT NULL, version TEXT NOT NULL, lock TEXT);"
    "INSERT INTO vipface_info VALUES ('f1_3', 'f1', 'p', 'k', 'd', 'g', '3', NULL);"
    "PRAGMA user_version = 2;";

const std::set<std::string> kAllTables = {"TopRankPos",      "QunJoinRequests",
                                          "QunInfos",        "QunMsgAttachments",
                                          "QunMessages",     "karaok_music_search_history",
                                          "favorite_list",   "guild_list",
                                          "search_channels", "channel_search_keywords",
                                          "channel_history", "channel_info",
                                          "vipface_info",    "subchannel_password"};

std::shared_ptr<MyChannelInfo> channel(int32_t sid, std::optional<int32_t> asid = std::nullopt,
                                       std::optional<std::string> desc = std::nullopt,
                                       std::optional<std::string> icon = std::nullopt,
                                       std::optional<int32_t> role = std::nullopt) {
  auto c = std::make_shared<MyChannelInfo>();
  c->setSid(sid);
  c->setAsid(asid);
  c->setDesc(std::move(desc));
  c->setIconUrl(std::move(icon));
  c->setRole(role);
  return c;
}

std::vector<int32_t> sids(const ChannelList& list) {
  std::vector<int32_t> out;
  for (const auto& c : list) out.push_back(c->sid().value_or(-1));
  return out;
}

class PrivateStorageTest : public storagetest::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    ASSERT_TRUE(platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryDbs)));
    path_ = FileUtils::getPrivateDatabaseName(7);
  }
  std::shared_ptr<PrivateStorage> open() {
    auto store = std::make_shared<PrivateStorage>(path_);
    waitForMigration(*store);
    return store;
  }
  ChannelList favorites(const PrivateStorage& s) {
    return answer1<ChannelList>([&](auto cb) { s.queryFavoritesWithCallbackBlock(cb); });
  }
  ChannelList guilds(const PrivateStorage& s) {
    return answer1<ChannelList>([&](auto cb) { s.queryGuildsWithCallbackBlock(cb); });
  }
  ChannelList recent(const PrivateStorage& s) {
    return answer1<ChannelList>([&](auto cb) { s.queryRecentChannelWithCallbackBlock(cb); });
  }
  ChannelList mine(const PrivateStorage& s) {
    return answer1<ChannelList>([&](auto cb) { s.queryMyChannelWithCallbackBlock(cb); });
  }

  std::string path_;
};

TEST_F(PrivateStorageTest, NewFileGetsTheWholeSchemaInOneOpening) {
  auto store = open();
  MigrationReport report = store->migrationReport();
  EXPECT_EQ(report.outcome, MigrationOutcome::Migrated);
  EXPECT_EQ(report.stepsRun, std::vector<int>({1, 2, 3}));
  EXPECT_EQ(fileVersion(path_), 3);
  EXPECT_EQ(tables(path_), kAllTables);
  EXPECT_EQ(columns(path_, "subchannel_password"), std::vector<std::string>({"subchannel_id", "password"}));
}

TEST_F(PrivateStorageTest, OlderFilesMigrateAndKeepTheirRows) {
  struct Case {
    std::string sql;
    std::vector<int> steps;
  };
  const Case cases[] = {
      {kVersion1, {2, 3}},
      {std::string(kVersion1) + kVersion2Additions, {3}},
      {std::string(kVersion1) + kVersion2Additions +
           "CREATE TABLE subchannel_password (subchannel_id INTEGER DEFAULT '0', password INTEGER "
           "DEFAULT '0'); PRAGMA user_version = 3;",
       {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps.size());
    kivotest::removeTree(path_);
    makeFile(path_, c.sql);
    auto store = open();
    EXPECT_TRUE(store->migrationReport().succeeded());
    EXPECT_EQ(store->migrationReport().stepsRun, c.steps);
    EXPECT_EQ(fileVersion(path_), 3);
    EXPECT_EQ(tables(path_), kAllTables);
    EXPECT_EQ(sids(favorites(*store)), std::vector<int32_t>({10}));
    auto keys = answer1<std::vector<std::string>>(
        [&](auto cb) { store->queryMusicSearchHistoryWithCallbackBlock(cb); });
    EXPECT_EQ(keys, std::vector<std::string>({"song"}));
  }
}

TEST_F(PrivateStorageTest, FailingStepLeavesTheFileAtItsVersionUntilItCanMigrate) {
  // A stray table makes step 3 fail: step 2's table must not survive and the version stays 1.
  makeFile(path_, std::string(kVersion1) +
                      "CREATE TABLE subchannel_password (subchannel_id INTEGER, password INTEGER);");
  auto store = open();
  EXPECT_EQ(store->migrationReport().outcome, MigrationOutcome::StepFailed);
  EXPECT_EQ(store->migrationReport().failedStep, 3);
  EXPECT_TRUE(logged("Failed to create table subchannel_password, error:"));
  EXPECT_TRUE(logged("Failed to upgrade the private db storage to version 3"));
  store.reset();
  settle();
  EXPECT_EQ(fileVersion(path_), 1);
  EXPECT_EQ(tables(path_).count("vipface_info"), 0u);

  makeFile(path_, "DROP TABLE subchannel_password;");
  store = open();
  EXPECT_EQ(store->migrationReport().stepsRun, std::vector<int>({2, 3}));
  EXPECT_EQ(fileVersion(path_), 3);
}

TEST_F(PrivateStorageTest, SavingFavouritesReplacesTheFlagOnly) {
  auto store = open();
  auto [given, failed] = answer<ChannelList, ChannelList>(
      [&](auto cb) { store->saveGuilds({channel(3, 303, "Three", "g3", 2)}, cb); });
  EXPECT_EQ(given.size(), 1u);
  EXPECT_TRUE(failed.empty());
  answer<ChannelList, ChannelList>([&](auto cb) {
    store->saveFavorites({channel(1, 101, "One", "i1"), channel(3, 999, "X", "i3")}, cb);
  });
  answer<ChannelList, ChannelList>([&](auto cb) {
    store->saveFavorites({channel(1, 101, "One", "i1b"), channel(2, 202, "Two", "i2")}, cb);
  });

  ChannelList favs = favorites(*store);
  EXPECT_EQ(sids(favs), std::vector<int32_t>({1, 2}));
  EXPECT_EQ(favs[0]->iconUrl(), "i1b");
  EXPECT_EQ(favs[0]->asid(), 101);
  EXPECT_EQ(favs[0]->role(), std::nullopt);  // not read by this query
  // Channel 3 left the favourites but is still a guild with its own name.
  ChannelList g = guilds(*store);
  ASSERT_EQ(sids(g), std::vector<int32_t>({3}));
  EXPECT_EQ(g[0]->desc(), "Three");
  EXPECT_EQ(g[0]->role(), 2);
  EXPECT_EQ(g[0]->iconUrl(), std::nullopt);
}

TEST_F(PrivateStorageTest, MyChannelsListGuildAndFavouriteOnceByRole) {
  auto store = open();
  answer<ChannelList, ChannelList>([&](auto cb) {
    store->saveGuilds({channel(1, 11, "A", "a", 1), channel(2, 22, "B", "b", 5)}, cb);
  });
  answer<ChannelList, ChannelList>([&](auto cb) {
    store->saveFavorites({channel(2), channel(4, 44, "D", "d")}, cb);
  });
  ChannelList list = mine(*store);
  EXPECT_EQ(sids(list), std::vector<int32_t>({2, 1, 4}));  // role 5, role 1, then the NULL role
  EXPECT_EQ(list[0]->isGuild(), 1);
  EXPECT_EQ(list[0]->isFavorite(), 1);
  EXPECT_EQ(list[2]->isGuild(), 0);  // NULL reads as 0
  EXPECT_EQ(list[2]->role(), 0);
  EXPECT_TRUE(answer1<bool>([&](auto cb) { store->clearGuildsWithCallbackBlock(cb); }));
  EXPECT_TRUE(answer1<bool>([&](auto cb) { store->clearFavoritesWithCallbackBlock(cb); }));
  EXPECT_TRUE(mine(*store).empty());
}

TEST_F(PrivateStorageTest, RecentChannelsAreTheFourLatestVisits) {
  auto store = open();
  for (int32_t sid : {1, 2, 3, 4, 5}) {
    store->addChannelHistory(sid);
    clock().advanceSeconds(1);
  }
  EXPECT_EQ(sids(recent(*store)), std::vector<int32_t>({5, 4, 3, 2}));
  store->addChannelHistory(1);
  EXPECT_EQ(sids(recent(*store)), std::vector<int32_t>({1, 5, 4, 3}));
  EXPECT_TRUE(answer1<bool>([&](auto cb) { store->removeChannelHistoryWithCallBack(cb, 5); }));
  EXPECT_EQ(sids(recent(*store)), std::vector<int32_t>({1, 4, 3, 2}));
  EXPECT_TRUE(
      answer1<bool>([&](auto cb) { store->removeChannelHistoryWithCallBack(cb, 99); }));  // no row: still YES
  settle();
  EXPECT_EQ(rows(path_, "SELECT joinCount FROM channel_info WHERE sid=1"), std::vector<std::string>({"2"}));
  EXPECT_EQ(rows(path_, "SELECT count(*) FROM channel_info"), std::vector<std::string>({"5"}));  // rows stay
}

TEST_F(PrivateStorageTest, SearchedChannelKeepsItsFirstSearchTime) {
  auto store = open();
  auto queue = platform::DispatchQueue::serial("private.test.answers");
  for (int32_t sid : {1, 2, 3, 4, 5}) {
    store->addSearchChannelHistoryBySid(sid);
    clock().advanceSeconds(1);
  }
  store->addSearchChannelHistoryBySid(1);
  std::optional<std::vector<int32_t>> latest;
  std::atomic<bool> onQueue{false};
  std::atomic<bool> answered{false};  // published after the answer: the main thread reads it only then
  store->querySearchChannelHisWithCallbackBlock(
      [&](std::vector<int32_t> s) {
        onQueue = queue->isCurrent();
        latest = s;
        answered = true;
      },
      queue);
  ASSERT_TRUE(runUntil([&] { return answered.load(); }));
  EXPECT_TRUE(onQueue.load());
  EXPECT_EQ(*latest, std::vector<int32_t>({5, 4, 3, 2}));
  EXPECT_EQ(rows(path_, "SELECT searchCount FROM search_channels WHERE sid=1"),
            std::vector<std::string>({"1"}));
  store->deleteSearchChannelHistoryBySid(5);
  settle();
  EXPECT_EQ(rows(path_, "SELECT count(*) FROM search_channels"), std::vector<std::string>({"4"}));
}

TEST_F(PrivateStorageTest, KeywordsAnswerTheTwentyNewestOnTheGivenQueue) {
  auto store = open();
  for (int i = 0; i < 21; ++i) {
    store->addSearchChannelKeywords("k" + std::to_string(i));
    clock().advanceSeconds(1);
  }
  store->addSearchChannelKeywords("k0");  // refreshed: moves to the front
  auto queue = platform::DispatchQueue::serial("private.test.keywords");
  auto keywords = [&] {
    std::optional<std::vector<std::string>> words;
    std::atomic<bool> onQueue{false};
    std::atomic<bool> answered{false};
    store->querySearchChannelKeywordsWithCallbackBlock(
        [&](std::vector<std::string> w) {
          onQueue = queue->isCurrent();
          words = w;
          answered = true;
        },
        queue);
    EXPECT_TRUE(runUntil([&] { return answered.load(); }));
    EXPECT_TRUE(onQueue.load());
    return words.value_or(std::vector<std::string>());
  };
  std::vector<std::string> words = keywords();
  ASSERT_EQ(words.size(), 20u);
  EXPECT_EQ(words[0], "k0");
  EXPECT_EQ(words[1], "k20");
  EXPECT_EQ(words.back(), "k2");  // k1 is the oldest of 21 and falls out
  store->deleteSearchChannelKeywords("k20");
  words = keywords();
  ASSERT_EQ(words.size(), 20u);
  EXPECT_EQ(words[1], "k19");
  EXPECT_EQ(words.back(), "k1");
}

TEST_F(PrivateStorageTest, KaraokeKeysAreUnique) {
  auto store = open();
  EXPECT_TRUE(answer1<bool>([&](auto cb) { store->addMusicSearchHistory("a", cb); }));
  EXPECT_FALSE(answer1<bool>([&](auto cb) { store->addMusicSearchHistory("a", cb); }));
  EXPECT_TRUE(logged("Failed to insert data to karaok_music_search_history, error:"));
  EXPECT_EQ(answer1<std::vector<std::string>>(
                [&](auto cb) { store->queryMusicSearchHistoryWithCallbackBlock(cb); }),
            std::vector<std::string>({"a"}));
  EXPECT_TRUE(answer1<bool>([&](auto cb) { store->clearMusicSearchHistoryWithCallbackBlock(cb); }));
  EXPECT_TRUE(answer1<std::vector<std::string>>([&](auto cb) {
                store->queryMusicSearchHistoryWithCallbackBlock(cb);
              }).empty());
}

TEST_F(PrivateStorageTest, VipFacesRoundTripAndNeedEveryFieldButLock) {
  auto store = open();
  auto face = [](std::optional<std::string> desc) {
    VipFace f;
    f.setFaceId("f1");
    f.setPack("p");
    f.setKey("/k");
    f.setDesc(std::move(desc));
    f.setGroup("g");
    f.setVersion("3");
    f.setKeyInDatabase("f1_3");
    f.setIsBuildInFace(true);
    return f;
  };
  store->addDownloadedVipFaceInfo(face(std::nullopt));
  settle();
  EXPECT_TRUE(logged("Failed to insert data to vipface_info, error:"));
  store->addDownloadedVipFaceInfo(face("smile"));
  auto faces = answer1<std::vector<std::shared_ptr<VipFace>>>(
      [&](auto cb) { store->queryDownloadedVipFaceInfoWithCallbackBlock(cb); });
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0]->desc(), "smile");
  EXPECT_EQ(faces[0]->group(), "g");
  EXPECT_EQ(faces[0]->keyInDatabase(), "f1_3");
  EXPECT_EQ(faces[0]->lock(), std::nullopt);
  EXPECT_FALSE(faces[0]->isBuildInFace());
  store->deleteDownloadedVipFaceInfo(face("smile"));
  EXPECT_TRUE(answer1<std::vector<std::shared_ptr<VipFace>>>([&](auto cb) {
                store->queryDownloadedVipFaceInfoWithCallbackBlock(cb);
              }).empty());
}

TEST_F(PrivateStorageTest, SubChannelPasswordsKeepLeadingZerosAndDuplicates) {
  makeFile(path_,
           std::string(kVersion1) + kVersion2Additions +
               "CREATE TABLE subchannel_password (subchannel_id INTEGER DEFAULT '0', password INTEGER "
               "DEFAULT '0');"
               "INSERT INTO subchannel_password VALUES (9, '0042');"  // stored by an older release: a number
               "PRAGMA user_version = 3;");
  auto store = open();
  ChannelIdPassword p;
  p.setSid(5);
  p.setPassword("007");
  store->addSubChannelPassword(p);
  p.setPassword("pw");
  store->addSubChannelPassword(p);
  auto list = answer1<std::vector<std::shared_ptr<ChannelIdPassword>>>(
      [&](auto cb) { store->querySubChannelPasswordWithCallbackBlock(cb); });
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->sid(), 9);
  EXPECT_EQ(list[0]->password(), "42");
  EXPECT_EQ(list[1]->sid(), 5);
  EXPECT_EQ(list[1]->password(), "007");
  EXPECT_EQ(list[2]->password(), "pw");

  ChannelIdPassword changed;
  changed.setSid(9);
  changed.setPassword("0099");
  store->setSubChannelPassword(changed);
  list = answer1<std::vector<std::shared_ptr<ChannelIdPassword>>>(
      [&](auto cb) { store->querySubChannelPasswordWithCallbackBlock(cb); });
  EXPECT_EQ(list[0]->password(), "0099");
}

TEST_F(PrivateStorageTest, ChannelFactsCreateOrUpdateTheRow) {
  makeFile(path_, std::string(kVersion1) + "INSERT INTO channel_info(sid, is_favorite) VALUES (20, 1);");
  auto store = open();
  // A row with NULL asid and desc reads asid 0 and no desc.
  ChannelList favs = favorites(*store);
  ASSERT_EQ(sids(favs), std::vector<int32_t>({10, 20}));
  EXPECT_EQ(favs[1]->asid(), 0);
  EXPECT_EQ(favs[1]->desc(), std::nullopt);

  auto search = std::make_shared<ChannelSearchInfo>();
  search->setSid(20);
  search->setAsid(2020);
  search->setName("Twenty");
  search->setUrl("s20");
  auto fresh = std::make_shared<ChannelSearchInfo>();
  fresh->setSid(30);
  fresh->setAsid(3030);
  fresh->setName("Thirty");
  store->saveChannelInfoArrayBySearch({search, fresh});
  auto base = std::make_shared<ChannelBaseInfo>();
  base->setSid(40);
  base->setCount(12);
  base->setName("Forty");
  store->saveChannelInfoByBaseInfo(base, 4040);
  base->setCount(13);
  store->saveChannelInfoByBaseInfo(base, 4041);
  store->saveChannelUrl("t30", 30);
  auto online = channel(30);
  online->setCount(77);
  store->updateChannelOnlineCountByMyChannelList({online, channel(99)});
  settle();
  EXPECT_EQ(rows(path_, "SELECT sid, asid, desc, iconurl, count FROM channel_info ORDER BY sid"),
            std::vector<std::string>({"10|1010|Ten|u10|NULL", "20|NULL|NULL|s20|NULL",
                                      "30|3030|Thirty|t30|77", "40|4041|Forty|NULL|13"}));
  EXPECT_FALSE(logged("online count"));  // a missing row is no failure
}

TEST_F(PrivateStorageTest, EachUserHasItsOwnFile) {
  auto first = PrivateStorage::sharedObjectForUid(1);
  EXPECT_EQ(first->path(), FileUtils::getPrivateDatabaseName(1));
  EXPECT_EQ(PrivateStorage::sharedObjectForUid(1), first);
  answer<ChannelList, ChannelList>([&](auto cb) { first->saveFavorites({channel(1), channel(2)}, cb); });
  first->addChannelHistory(3);
  // The history write has no answer; a read on the same queue waits for it.
  EXPECT_EQ(sids(recent(*first)), std::vector<int32_t>({3}));

  auto second = PrivateStorage::sharedObjectForUid(2);
  EXPECT_NE(second, first);
  EXPECT_TRUE(favorites(*second).empty());
  EXPECT_TRUE(recent(*second).empty());

  first->addChannelHistory(4);  // still pending on the old store when the user comes back
  auto again = PrivateStorage::sharedObjectForUid(1);
  EXPECT_NE(again, first);  // rebuilt over user 1's file, on the same queue
  EXPECT_EQ(sids(favorites(*again)), std::vector<int32_t>({1, 2}));
  auto visited = sids(recent(*again));
  std::sort(visited.begin(), visited.end());
  EXPECT_EQ(visited, std::vector<int32_t>({3, 4}));
  EXPECT_EQ(PrivateStorage::sharedObjectForUid(0)->path(),
            FileUtils::getLocalDirectory(kLocalDirectoryDbs) + "0_Others.db");
}

TEST_F(PrivateStorageTest, SharedObjectFollowsTheSignedInUser) {
  auto auth = CoreStorage::sharedObject().authStorage();
  auth->setUid(31);
  ASSERT_EQ(AuthModel::sharedObject().myUid(), 31u);
  auto first = PrivateStorage::sharedObject();
  EXPECT_EQ(first->path(), FileUtils::getPrivateDatabaseName(31));
  EXPECT_EQ(PrivateStorage::sharedObject(), first);
  auth->setUid(32);
  EXPECT_EQ(PrivateStorage::sharedObject()->path(), FileUtils::getPrivateDatabaseName(32));
}

TEST_F(PrivateStorageTest, QueriesWithoutCallbackDoNothingAndUnopenableFileAnswersNobody) {
  auto broken = std::make_shared<PrivateStorage>(home() + "/no/such/dir/x.db");
  EXPECT_FALSE(broken->hasDatabase());
  bool answered = false;
  broken->queryFavoritesWithCallbackBlock([&](ChannelList) { answered = true; });
  broken->addMusicSearchHistory("a", [&](bool) { answered = true; });
  auto store = open();
  store->queryFavoritesWithCallbackBlock(nullptr);
  settle();
  runFor(0.01);
  EXPECT_FALSE(answered);
}

}  // namespace
