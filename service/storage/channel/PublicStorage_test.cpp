/*
 * Runs the channel store against real database files and checks what its saves, queries and clears
 * leave behind. Migration starts from an absent file, from the version 1 script, or from that
 * script with the version 2 additions appended. Apart from the shared-object test, the tests open
 * the store through the fixture, which waits for the migration first. The answer helpers turn
 * callbacks into return values, and raw rows are read where the query methods would not show a
 * column or a leftover row.
 */
#include "service/storage/channel/PublicStorage.h"

#include "platform/foundation/UserDefaults.h"
#include "service/types/channel/ChannelSearchInfo.h"
#include "testing/support/service/storage/base/StorageTestSupport.h"
#include "utils/files/FileUtils.h"

namespace {

using ChannelList = PublicStorage::ChannelList;
using CategoryList = PublicStorage::CategoryList;
using RecommendChannelList = PublicStorage::RecommendChannelList;

// The file as the first release left it (version 1), with a few rows.
const char* const kVersion1 =
    "CREATE TABLE Accounts (uid INTEGER NOT NULL PRIMARY KEY, username TEXT NOT NULL, password TEXT NOT NULL,"
    " passport TEXT NULL, portrait_url TEXT NULL, gender INTEGER NULL, auto_login INTEGER DEFAULT '0' NOT "
    "NULL,"
    " need_set_pwd INTEGER DEFAULT '0' NOT NULL, last_login_time TIMESTAMP NOT NULL, is_phone_register "
    "INTEGER NULL,"
    " mobile TEXT NULL);"
    "CREATE TABLE SingerPhotoes (uid INTEGER NOT NULL PRIMARY KEY, url TEXT NOT NULL, valid_time TIMESTAMP "
    "NOT NULL);"
    "CREATE TABLE SocList (recording_id INTEGER NOT NULL, list_type INTEGER NOT NULL, sort_index INTEGER NOT "
    "NULL,"
    " PRIMARY KEY (recording_id, list_type));"
    "CREATE TABLE SocRecording (recording_id INTEGER NOT NULL, publisher_uid INTEGER NOT NULL, title TEXT "
    "NULL,"
    " sid INTEGER NOT NULL, tag_id INTEGER NOT NULL, recording_url TEXT NULL, create_time INTEGER NOT NULL,"
    " performer_card_url TEXT NULL, duration INTEGER NOT NULL, comment_count INTEGER NULL, file_size INTEGER "
    "NULL,"
    " orignal_comment_count INTEGER NULL, PRIMARY KEY (recording_id));"
    "CREATE TABLE SocRecordingPerformer (recording_id INTEGER NOT NULL, performer_uid INTEGER NOT NULL,"
    " sort_index INTEGER NOT NULL, PRIMARY KEY (recording_id,performer_uid));"
    "CREATE TABLE SocComment (comment_id INTEGER NOT NULL, creater_uid INTEGER NOT NULL, content TEXT NULL,"
    " refer_count INTEGER NOT NULL, create_time INTEGER NOT NULL, recording_id INTEGER NOT NULL,"
    " PRIMARY KEY (comment_id));"
    "CREATE TABLE SocRecordingComment (comment_id INTEGER NOT NULL, recording_id INTEGER NOT NULL,"
    " sort_index INTEGER NOT NULL, PRIMARY KEY (comment_id));"
    "CREATE TABLE SocFriendRecordingComment (uid INTEGER NOT NULL, recording_id INTEGER NOT NULL,"
    " comment_id INTEGER NOT NULL, sort_index INTEGER NOT NULL, PRIMARY KEY (comment_id));"
    "CREATE TABLE SocFollowList (uid INTEGER NOT NULL, follow_uid INTEGER NOT NULL, sort_index INTEGER NOT "
    "NULL,"
    " status INTEGER NOT NULL, PRIMARY KEY (uid,follow_uid));"
    "CREATE TABLE SocRecommendStar (star_uid INTEGER NOT NULL, description TEXT NOT NULL, sort_index INTEGER "
    "NOT NULL,"
    " is_same_guild INTEGER NOT NULL, PRIMARY KEY (star_uid));"
    "CREATE TABLE SocHaibao (name TEXT NOT NULL, url TEXT NOT NULL, pic TEXT NOT NULL, sort_index INTEGER "
    "NOT NULL,"
    " PRIMARY KEY (name));"
    "CREATE TABLE SocPublishedRecording (recording_id INTEGER NOT NULL, publisher_uid INTEGER NOT NULL,"
    " sort_index INTEGER NOT NULL, PRIMARY KEY (recording_id));"
    "CREATE TABLE recommend_category_list(identifier INTEGER primary key, name TEXT, iconUrl TEXT, desc TEXT,"
    " count INTEGER);"
    "CREATE TABLE recommend_channel_list(sid INTEGER primary key, asid INTETER, nickName TEXT, count INTEGER,"
    " iconUrl TEXT, categoryIdentifier INTEGER);"
    "CREATE TABLE live_category(cateId INTEGER NOT NULL PRIMARY KEY, cateName TEXT, parentId INTEGER DEFAULT "
    "'0' NOT"
    " NULL, parentLevel INTEGER DEFAULT '0' NOT NULL, cateIcon TEXT, liveCount INTEGER DEFAULT '0' NOT NULL);"
    "CREATE TABLE live_list(id INTEGER PRIMARY KEY AUTOINCREMENT, uid INTEGER DEFAULT '0' NOT NULL, isHot "
    "INTEGER,"
    " sid INTEGER, subSid INTEGER, channelName TEXT, thumb TEXT, liveId INTEGER, liveName TEXT, liveTime "
    "INTEGER,"
    " users INTEGER, limited INTEGER, isRecommend INTEGER, start INTEGER, cateId INTEGER NOT NULL);"
    "CREATE TABLE program_list(id INTEGER PRIMARY KEY AUTOINCREMENT, uid INTEGER DEFAULT '0' NOT NULL,"
    " liveType INTEGER NOT NULL, aid INTEGER, sid INTEGER, subSid INTEGER, name TEXT, thumb TEXT, start "
    "INTEGER,"
    " reserveCount INTEGER, users INTEGER, info TEXT, status INTEGER, reserved INTEGER);"
    "CREATE TABLE follow_list(id INTEGER PRIMARY KEY AUTOINCREMENT, uid INTEGER DEFAULT '0' NOT NULL,"
    " follow_uid INTEGER DEFAULT '0' NOT NULL, follow_nick TEXT, follow_icon TEXT,"
    " follow_program_count INTEGER DEFAULT '0');"
    "CREATE TABLE channels(sid int primary key, asid int, title text, count int, iconUrl text);"
    "CREATE TABLE t_weibo_account(type INTEGER PRIMARY KEY,public_info text,private_info text);"
    "CREATE TABLE community_message (id INTEGER PRIMARY KEY, title TEXT, content TEXT, time INTEGER DEFAULT "
    "'0',"
    " read_status INTEGER DEFAULT '0', deal_status INTEGER DEFAULT '0', reserve1 INTEGER DEFAULT '0',"
    " reserve2 INTEGER DEFAULT '0', reserve3 TEXT, message_type INTEGER DEFAULT '0', message_flag INTEGER "
    "DEFAULT '0');"
    "INSERT INTO recommend_category_list VALUES (1, 'Music', 'm.png', 'songs', 9);"
    "INSERT INTO live_category(cateId, cateName) VALUES (4, 'Talk');"
    "PRAGMA user_version = 1;";

const char* const kVersion2Additions =
    "CREATE TABLE channel_info(sid int PRIMARY KEY, asid int, desc TEXT, iconurl TEXT, updateTime int);"
    "CREATE TABLE user_channels(uid int , sid, role int, contribution int,joinCount int, updateTime int,"
    " count int,is_favorite int,is_guild int,is_recent int);"
    "INSERT INTO channel_info(sid, asid, desc) VALUES (10, 1010, 'Ten');"
    "PRAGMA user_version = 2;";

// The values follow from the id, so expected texts can be worked out: id 3 gives c3, i3 and count
// 30. Passing std::nullopt as desc makes a record with an absent field.
std::shared_ptr<RecommendCategoryInfo> category(int32_t id, std::optional<std::string> desc = "d") {
  auto c = std::make_shared<RecommendCategoryInfo>();
  c->setIdentifier(id);
  c->setName("c" + std::to_string(id));
  c->setIconUrl("i" + std::to_string(id));
  c->setDesc(std::move(desc));
  c->setCount(id * 10);
  return c;
}

// The sid fixes every value but the category: sid 1 gives asid 1001 and name n1. The category is
// not checked here, so a test can name one that is not stored.
std::shared_ptr<RecommendChannelInfo> recommended(int32_t sid, int32_t categoryId) {
  auto c = std::make_shared<RecommendChannelInfo>();
  c->setSid(sid);
  c->setAsid(sid + 1000);
  c->setNickName("n" + std::to_string(sid));
  c->setCount(sid * 2);
  c->setIconUrl("u" + std::to_string(sid));
  c->setCategoryIdentifier(categoryId);
  return c;
}

// Leaves the picture and the guild and favourite flags unset, so an is_guild of 1 found in a row
// was put there by saveUserGuilds and not by this record.
std::shared_ptr<MyChannelInfo> guild(int32_t sid, int32_t role) {
  auto c = std::make_shared<MyChannelInfo>();
  c->setSid(sid);
  c->setAsid(sid + 100);
  c->setDesc("g" + std::to_string(sid));
  c->setRole(role);
  c->setContribution(role * 3);
  return c;
}

// Reduces a list to its ids in order, so that one comparison checks both content and order. The
// branch has to be if constexpr: a plain if would compile both calls for each list type, and a
// category declares no sid(). An absent id becomes -1, which shows up as a mismatch.
template <class L>
std::vector<int32_t> ids(const L& list) {
  std::vector<int32_t> out;
  for (const auto& c : list) {
    if constexpr (std::is_same_v<L, CategoryList>)
      out.push_back(c->identifier().value_or(-1));
    else
      out.push_back(c->sid().value_or(-1));
  }
  return out;
}

class PublicStorageTest : public storagetest::StorageTest {
 protected:
  // The directory has to exist before a store is opened, because SQLite creates a missing file but
  // not its parent directory. A failed assertion here keeps the test body from running.
  void SetUp() override {
    StorageTest::SetUp();
    ASSERT_TRUE(platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryDbs)));
    path_ = FileUtils::getPublicDatabaseName();
  }
  // The constructor only queues the migration, so the wait is what makes the report and the file's
  // version final for the caller. The caller holds the returned pointer and drops it when the file
  // must be closed.
  std::shared_ptr<PublicStorage> open() {
    auto store = std::make_shared<PublicStorage>(path_);
    waitForMigration(*store);
    return store;
  }
  // Joins the two answers of one query: the addresses still valid, and the asked singers without
  // one.
  std::pair<PublicStorage::PhotoMap, std::vector<uint32_t>> photos(const PublicStorage& s,
                                                                   const std::vector<uint32_t>& uids) {
    auto [map, missing] = answer<PublicStorage::PhotoMap, std::vector<uint32_t>>(
        [&](auto cb) { s.queryChannelSingerPhotoes(uids, cb); });
    return {map, missing};
  }

  std::string path_;
};

// The new file serves as the reference: an upgraded older file must end with the same tables and
// the same live_category columns.
TEST_F(PublicStorageTest, NewFileAndOlderFilesEndWithTheSameSchema) {
  auto fresh = open();
  EXPECT_EQ(fresh->migrationReport().stepsRun, std::vector<int>({1, 2, 3}));
  EXPECT_EQ(fileVersion(path_), 3);
  const auto newTables = tables(path_);
  // 21 tables come from version 1 and two from version 2, channel_info and user_channels; step 3
  // adds a column and no table.
  EXPECT_EQ(newTables.size(), 23u);
  const auto newLiveColumns = columns(path_, "live_category");
  // ALTER TABLE appends a column at the end, so categoryIndex must also come last in a new file
  // for the column lists to compare equal.
  EXPECT_EQ(newLiveColumns.back(), "categoryIndex");
  // The store is dropped and its work left to finish before the loop removes the file at the same
  // path.
  fresh.reset();
  settle();

  struct Case {
    std::string sql;
    std::vector<int> steps;
  };
  // The version in the file picks the steps: a file at 1 runs 2 and 3, while one at 2 runs only 3.
  const Case cases[] = {{kVersion1, {2, 3}}, {std::string(kVersion1) + kVersion2Additions, {3}}};
  for (const auto& c : cases) {
    // The step count names the failing case in the output: 2 for the version 1 file, 1 for the
    // version 2 file.
    SCOPED_TRACE(c.steps.size());
    kivotest::removeTree(path_);
    makeFile(path_, c.sql);
    auto store = open();
    EXPECT_EQ(store->migrationReport().outcome, MigrationOutcome::Migrated);
    EXPECT_EQ(store->migrationReport().stepsRun, c.steps);
    EXPECT_EQ(fileVersion(path_), 3);
    EXPECT_EQ(tables(path_), newTables);
    EXPECT_EQ(columns(path_, "live_category"), newLiveColumns);
    // The migration must keep existing rows: category 1 was inserted by the version 1 script.
    EXPECT_EQ(
        ids(answer1<CategoryList>([&](auto cb) { store->queryRecommendCategoriesWithCallbackBlock(cb); })),
        std::vector<int32_t>({1}));
    // The old live category survives too, and its new column reads NULL because the row was
    // written before the column existed.
    EXPECT_EQ(rows(path_, "SELECT cateName, categoryIndex FROM live_category"),
              std::vector<std::string>({"Talk|NULL"}));
  }
}

// The file claims version 2 but already has categoryIndex, so adding that column in step 3 fails
// on the duplicate name. The version must stay at 2, otherwise the next open would take the step
// as done.
TEST_F(PublicStorageTest, FailingStepKeepsTheOlderVersion) {
  makeFile(path_, std::string(kVersion1) + kVersion2Additions +
                      "ALTER TABLE live_category ADD COLUMN categoryIndex int;");
  auto store = open();
  EXPECT_EQ(store->migrationReport().outcome, MigrationOutcome::StepFailed);
  EXPECT_TRUE(logged("add new index column to live_category failed: "));
  EXPECT_TRUE(logged("Failed to upgrade the public db storage to version 3"));
  store.reset();
  settle();
  EXPECT_EQ(fileVersion(path_), 2);
}

// The table's primary key is the uid, so a singer has room for one row. For singer 7, A goes in
// and B is refused, which is the logged error.
TEST_F(PublicStorageTest, SingerPhotosKeepOneAddressUntilTheyExpire) {
  auto store = open();
  store->saveChannelSingerPhotoes({{7, {"A", "B"}}, {8, {"C"}}, {9, {"D"}}}, 60);
  store->saveChannelSingerPhotoes({{9, {"E"}}}, 0);  // replaces 9's photo with one that is already expired
  auto [found, missing] = photos(*store, {7, 8, 9, 10});
  EXPECT_TRUE(logged("Failed to insert into SignerPhotoes for user:7, error:"));
  EXPECT_EQ(found, (PublicStorage::PhotoMap{{7, {"A"}}, {8, {"C"}}}));
  // An expired photo and an unknown singer are answered alike: 9 has run out, 10 was never saved,
  // and both come back as missing.
  EXPECT_EQ(missing, std::vector<uint32_t>({9, 10}));

  // The photo was saved for 60 seconds. At 59 it has one second left and is found; at 60 its end
  // equals the current time, and that already counts as expired.
  clock().advanceSeconds(59);
  EXPECT_EQ(photos(*store, {8}).first.size(), 1u);
  clock().advanceSeconds(1);
  EXPECT_EQ(photos(*store, {8}).second, std::vector<uint32_t>({8}));  // validity ends strictly before now
}

// Records are stored one by one: category 2 fails for want of a desc, yet 3 after it is still
// stored.
TEST_F(PublicStorageTest, CategoriesNeedEveryFieldAndAreNotReplacedWithoutAClear) {
  auto store = open();
  auto [stored, failed] = answer<CategoryList, CategoryList>([&](auto cb) {
    store->saveRecommendCategories({category(1), category(2, std::nullopt), category(3)}, cb);
  });
  EXPECT_EQ(ids(stored), std::vector<int32_t>({1, 3}));
  EXPECT_EQ(ids(failed), std::vector<int32_t>({2}));
  EXPECT_TRUE(logged("Failed to insert data to recommend_category_list, error:no value for :desc"));

  // Category 1 already has a row and the identifier is the primary key, so the second save lands
  // in the failed list. A caller refreshing the directory has to clear it first.
  auto again =
      answer<CategoryList, CategoryList>([&](auto cb) { store->saveRecommendCategories({category(1)}, cb); });
  EXPECT_TRUE(std::get<0>(again).empty());
  EXPECT_EQ(ids(std::get<1>(again)), std::vector<int32_t>({1}));

  CategoryList list =
      answer1<CategoryList>([&](auto cb) { store->queryRecommendCategoriesWithCallbackBlock(cb); });
  ASSERT_EQ(ids(list), std::vector<int32_t>({1, 3}));
  EXPECT_EQ(list[1]->description(), "identifier:3 name:c3 iconUrl:i3 desc:d count:30");
  EXPECT_TRUE(answer1<bool>([&](auto cb) { store->clearRecommendCategoriesWithCallbackBlock(cb); }));
  EXPECT_TRUE(
      answer1<CategoryList>([&](auto cb) { store->queryRecommendCategoriesWithCallbackBlock(cb); }).empty());
  // Absent numbers print as 0 and absent texts as (null), so an empty record can still be logged.
  EXPECT_EQ(RecommendCategoryInfo().description(),
            "identifier:0 name:(null) iconUrl:(null) desc:(null) count:0");
}

// Two different reasons for refusal are mixed with two good records. Channel 2 names category 5,
// which is not stored; the second record for channel 1 names a stored category, but sid is the
// primary key and 1 is already taken by category 3.
TEST_F(PublicStorageTest, RecommendedChannelsGoOnlyToStoredCategories) {
  auto store = open();
  answer<CategoryList, CategoryList>([&](auto cb) {
    store->saveRecommendCategories({category(3), category(4)}, cb);
  });
  auto [stored, failed] = answer<RecommendChannelList, RecommendChannelList>([&](auto cb) {
    store->saveRecommendCategoryDetail(
        {recommended(1, 3), recommended(2, 5), recommended(1, 4), recommended(6, 4)}, cb);
  });
  EXPECT_EQ(ids(stored), std::vector<int32_t>({1, 6}));
  EXPECT_EQ(ids(failed), std::vector<int32_t>({2, 1}));
  // The refused records have all their fields, so the log must not blame an absent value.
  EXPECT_FALSE(logged("recommend_channel_list, error:no value"));

  auto inThree = answer1<RecommendChannelList>([&](auto cb) { store->queryRecommendCategoryDetail(3, cb); });
  ASSERT_EQ(ids(inThree), std::vector<int32_t>({1}));
  EXPECT_EQ(inThree[0]->asid(), 1001);
  EXPECT_EQ(inThree[0]->nickName(), "n1");
  EXPECT_EQ(inThree[0]->categoryIdentifier(), 3);
  // Clearing works by category: channel 6 goes with category 4, while channel 1 in category 3
  // stays.
  EXPECT_TRUE(answer1<bool>([&](auto cb) { store->clearRecommendCategoriesDetail(4, cb); }));
  EXPECT_TRUE(
      answer1<RecommendChannelList>([&](auto cb) { store->queryRecommendCategoryDetail(4, cb); }).empty());
  EXPECT_EQ(ids(answer1<RecommendChannelList>([&](auto cb) { store->queryRecommendCategoryDetail(3, cb); })),
            std::vector<int32_t>({1}));
}

// Each category has its own entry in one dictionary, keyed by the id as decimal text.
TEST_F(PublicStorageTest, LastQueriedMarksLiveInTheUserDefaults) {
  auto store = open();
  EXPECT_EQ(store->getRecommendCategoryDetailLastQueried(1), std::nullopt);
  const auto d1 = platform::Date::dateWithTimeIntervalSince1970(1000.5);
  const auto d2 = platform::Date::dateWithTimeIntervalSince1970(2000);
  store->setRecommendCategoryDetailLastQueried(1, d1);
  // This id is above the largest signed 32-bit number, 2147483647. Were it turned into text as a
  // signed value, the key would read -294967296 and the check for "4000000000" below would fail.
  store->setRecommendCategoryDetailLastQueried(4000000000u, d2);
  EXPECT_EQ(store->getRecommendCategoryDetailLastQueried(1), d1);
  EXPECT_EQ(store->getRecommendCategoryDetailLastQueried(4000000000u), d2);
  EXPECT_TRUE(platform::UserDefaults::standard()
                  .objectForKey(kUserDefaultRecommendCategoryDetailLastQueriedDict)
                  ->has("4000000000"));
  // The mark for the category list is kept apart from the per-category marks: it is still absent
  // after two of those were set.
  EXPECT_EQ(store->getRecommendCategoryLastQueried(), std::nullopt);
  store->setRecommendCategoryLastQueried(platform::Value("Tue, 01 Jan 2030"));
  EXPECT_EQ(store->getRecommendCategoryLastQueried(), platform::Value("Tue, 01 Jan 2030"));
}

// A save states the user's whole guild list. Channel 2 is missing from the second save, so its row
// for user 7 stays but drops to role 0 and is_guild 0, while channel 1 moves from role 2 to 3.
TEST_F(PublicStorageTest, SavingAUsersGuildsAgainReplacesTheirFlags) {
  auto store = open();
  answer<ChannelList, ChannelList>([&](auto cb) {
    store->saveUserGuilds(7, {guild(1, 2), guild(2, 5)}, cb);
  });
  auto [given, failed] =
      answer<ChannelList, ChannelList>([&](auto cb) { store->saveUserGuilds(7, {guild(1, 3)}, cb); });
  EXPECT_EQ(ids(given), std::vector<int32_t>({1}));
  EXPECT_TRUE(failed.empty());
  // The same channel under another user checks that flags belong to the pair of uid and sid, and
  // that a uid above the signed 32-bit range is stored unchanged.
  answer<ChannelList, ChannelList>([&](auto cb) { store->saveUserGuilds(4000000000u, {guild(2, 1)}, cb); });
  settle();
  EXPECT_EQ(rows(path_, "SELECT uid, sid, role, is_guild FROM user_channels ORDER BY uid, sid"),
            std::vector<std::string>({"7|1|3|1", "7|2|0|0", "4000000000|2|1|1"}));

  // Channel 2 still has a row for user 7, but it is neither guild nor favourite, so the query
  // leaves it out.
  ChannelList seven = answer1<ChannelList>([&](auto cb) { store->queryUserChannelWithCallback(7, cb); });
  ASSERT_EQ(ids(seven), std::vector<int32_t>({1}));
  // user_channels has no desc column; the text comes from channel_info, which the save must
  // therefore fill as well.
  EXPECT_EQ(seven[0]->desc(), "g1");
  EXPECT_EQ(seven[0]->role(), 3);
  EXPECT_EQ(seven[0]->isFavorite(), 0);
  EXPECT_EQ(ids(answer1<ChannelList>([&](auto cb) { store->queryUserChannelWithCallback(4000000000u, cb); })),
            std::vector<int32_t>({2}));
  EXPECT_TRUE(answer1<ChannelList>([&](auto cb) { store->queryUserChannelWithCallback(8, cb); }).empty());
}

// The script brings the file to version 3 by hand, so no step is due and the row can be placed
// before the store opens. Channel 77 has no channel_info row; a query that demanded a match there
// would lose the channel. Its absent number reads as 0, its absent texts stay absent.
TEST_F(PublicStorageTest, UserChannelWithoutFactsStillComesBack) {
  makeFile(path_, std::string(kVersion1) + kVersion2Additions +
                      "ALTER TABLE live_category ADD COLUMN categoryIndex int; PRAGMA user_version = 3;"
                      "INSERT INTO user_channels(uid, sid, role, is_guild) VALUES (5, 77, 1, 1);");
  auto store = open();
  ChannelList list = answer1<ChannelList>([&](auto cb) { store->queryUserChannelWithCallback(5, cb); });
  ASSERT_EQ(ids(list), std::vector<int32_t>({77}));
  EXPECT_EQ(list[0]->asid(), 0);
  EXPECT_EQ(list[0]->desc(), std::nullopt);
  EXPECT_EQ(list[0]->iconUrl(), std::nullopt);
}

// Channel 10 already has facts, so the search result may only add its logo: asid 1010 and the name
// Ten must outlast 1 and Renamed. Channel 11 is new and is stored with what the search gave.
TEST_F(PublicStorageTest, ChannelFactsFromSearchAndLogos) {
  makeFile(path_, std::string(kVersion1) + kVersion2Additions);
  auto store = open();
  auto known = std::make_shared<ChannelSearchInfo>();
  known->setSid(10);
  known->setAsid(1);
  known->setName("Renamed");
  known->setUrl("logo10");
  auto fresh = std::make_shared<ChannelSearchInfo>();
  fresh->setSid(11);
  fresh->setAsid(1011);
  fresh->setName("Eleven");
  store->saveChannelInfoArrayBySearch({known, fresh});
  // The search result for 11 carried no address, so its logo arrives separately, once the search
  // save has been asked to make the row.
  store->saveChannelUrl("logo11", 11);
  // Neither save takes a callback, so the test has to let the queued work finish before reading
  // the rows.
  settle();
  EXPECT_EQ(rows(path_, "SELECT sid, asid, desc, iconurl FROM channel_info ORDER BY sid"),
            std::vector<std::string>({"10|1010|Ten|logo10", "11|1011|Eleven|logo11"}));
}

// The first call makes the store and later calls return the same object. The file name is joined
// straight onto the directory, so the directory text must end with its separator.
TEST_F(PublicStorageTest, SharedObjectIsMadeOnceOverThePublicFile) {
  PublicStorage& shared = PublicStorage::sharedObject();
  EXPECT_EQ(&PublicStorage::sharedObject(), &shared);
  EXPECT_EQ(shared.path(), FileUtils::getLocalDirectory(kLocalDirectoryDbs) + "public_to_changename.db");
  EXPECT_EQ(shared.liveStorage(), nullptr);
  EXPECT_EQ(shared.shareStorage(), nullptr);
  // Making the shared store also queued a migration; waiting here confirms that it succeeded.
  EXPECT_TRUE(waitForMigration(shared).succeeded());
}

}  // namespace
