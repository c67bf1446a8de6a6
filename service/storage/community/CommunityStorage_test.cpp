/*
 * Runs the community store against a real database file. The fixture makes the directory, opens
 * the store, waits for its migration and turns the callback query into a plain return value. As
 * the writes are queued and return nothing, the tests check them through a later list query and
 * find refused ones in the log.
 */
#include "service/storage/community/CommunityStorage.h"

#include "testing/support/service/storage/base/StorageTestSupport.h"
#include "utils/files/FileUtils.h"

namespace {

using MessageList = CommunityStorage::MessageList;

// Sets every number, so none is stored as NULL; reserve3 alone stays absent. notice(5, 10) gives
// title "t5", content "c5", time 10, unread.
CommunityMessage notice(int32_t id, int32_t time, int32_t read = 0) {
  CommunityMessage m;
  m.setMessageid(id);
  m.setTitle("t" + std::to_string(id));
  m.setContent("c" + std::to_string(id));
  m.setTime(time);
  m.setRead_status(read);
  m.setDeal_status(0);
  m.setReserve1(0);
  m.setReserve2(0);
  m.setMessage_type(0);
  m.setMessage_flag(0);
  return m;
}

class CommunityStorageTest : public storagetest::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // SQLite creates a missing file but not a missing directory, so the directory has to be there
    // before the first open.
    ASSERT_TRUE(platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryDbs)));
    path_ = FileUtils::getCommunityDatabaseName();
  }
  std::shared_ptr<CommunityStorage> open() {
    auto store = CommunityStorage::storageWithPath(path_);
    EXPECT_TRUE(store);
    // The tests read the migration report right after this, so the migration has to be over by
    // then.
    if (store) waitForMigration(*store);
    return store;
  }
  std::pair<MessageList, int32_t> list(const CommunityStorage& s) {
    auto [messages, unread] =
        answer<MessageList, int32_t>([&](auto cb) { s.queryCommunityMessageListWithCallbackBlock(cb); });
    return {messages, unread};
  }
  static std::vector<int32_t> ids(const MessageList& messages) {
    std::vector<int32_t> out;
    // -1 stands for an absent id and keeps it apart from 0, the id of the welcome notice.
    for (const auto& m : messages) out.push_back(m->messageid().value_or(-1));
    return out;
  }

  std::string path_;
};

TEST_F(CommunityStorageTest, EmptyFileGetsItsTableOnceAndAnEmptyList) {
  auto store = open();
  EXPECT_EQ(store->migrationReport().stepsRun, std::vector<int>({1}));
  EXPECT_EQ(fileVersion(path_), 1);
  EXPECT_EQ(tables(path_), std::set<std::string>({"community_message"}));
  auto [messages, unread] = list(*store);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(unread, 0);
  store.reset();
  settle();

  // The file carries version 1 by now, so the second store has no step left to run.
  auto again = open();
  EXPECT_EQ(again->migrationReport().outcome, MigrationOutcome::Current);
  EXPECT_TRUE(again->migrationReport().stepsRun.empty());
}

// The table exists while the file still says version 0, so step 1 runs and its CREATE TABLE fails.
// The version has to stay 0, or the incomplete table would pass for a finished one.
TEST_F(CommunityStorageTest, FailingCreationLeavesVersionZero) {
  makeFile(path_, "CREATE TABLE community_message(id INTEGER PRIMARY KEY);");  // left without a version
  auto store = open();
  EXPECT_EQ(store->migrationReport().outcome, MigrationOutcome::StepFailed);
  EXPECT_TRUE(logged("Failed to create table community_message, error:"));
  EXPECT_TRUE(logged("Failed to upgrade the public db storage to version 1"));
  store.reset();
  settle();
  EXPECT_EQ(fileVersion(path_), 0);
}

TEST_F(CommunityStorageTest, NoticesListOldestFirstWithTheUnreadCount) {
  auto store = open();
  store->addCommunityMessage(notice(1, 30));
  store->addCommunityMessage(notice(2, 10, 1));
  auto welcome = notice(0, 20);
  welcome.setReserve3("logo.png");
  welcome.setTitle(std::nullopt);
  store->addCommunityMessage(welcome);
  auto [messages, unread] = list(*store);
  // Times 10, 20 and 30 belong to ids 2, 0 and 1. Notice 2 was added as read, which leaves two
  // unread.
  EXPECT_EQ(ids(messages), std::vector<int32_t>({2, 0, 1}));
  EXPECT_EQ(unread, 2);
  EXPECT_EQ(messages[1]->reserve3(), "logo.png");
  EXPECT_EQ(messages[1]->title(), std::nullopt);
  EXPECT_EQ(messages[0]->reserve3(), std::nullopt);
  EXPECT_EQ(messages[0]->read_status(), 1);

  store->setCommunityMessageRead();
  EXPECT_EQ(list(*store).second, 0);
}

// The second notice has the same primary key, 5, so its INSERT fails and the title stays "t5".
TEST_F(CommunityStorageTest, StoredIdIsNotReplaced) {
  auto store = open();
  store->addCommunityMessage(notice(5, 10));
  auto other = notice(5, 99);
  other.setTitle("other");
  store->addCommunityMessage(other);
  auto messages = list(*store).first;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]->title(), "t5");
  EXPECT_TRUE(logged("Failed to insert data to community_message, error:"));
}

TEST_F(CommunityStorageTest, AbsentNumbersReadAsZeroAndDeleteAndClearRemoveRows) {
  auto store = open();
  CommunityMessage bare;
  bare.setMessageid(3);
  store->addCommunityMessage(bare);  // absent values are stored as NULL, not as the column defaults
  store->addCommunityMessage(notice(4, 40));
  store->addCommunityMessage(notice(6, 60));
  auto [messages, unread] = list(*store);
  // Notice 3 has a NULL time and therefore sorts ahead of times 40 and 60.
  ASSERT_EQ(ids(messages), std::vector<int32_t>({3, 4, 6}));
  EXPECT_EQ(messages[0]->time(), 0);
  EXPECT_EQ(messages[0]->read_status(), 0);
  EXPECT_EQ(unread, 2);  // a NULL read status is not 0 to the unread query
  // The time differs from the stored 40 on purpose: the id alone selects the row.
  store->deleteCommunityMessage(notice(4, 0));
  EXPECT_EQ(ids(list(*store).first), std::vector<int32_t>({3, 6}));
  store->clearCommunityMessage();
  EXPECT_TRUE(list(*store).first.empty());
}

TEST_F(CommunityStorageTest, UnopenableFileGivesNoStore) {
  EXPECT_EQ(CommunityStorage::storageWithPath(home() + "/missing/dir/Community.db"), nullptr);
}

}  // namespace
