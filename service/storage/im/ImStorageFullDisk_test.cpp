// Messages saved while the file system under the IM database is full: a small tmpfs the test fills. The
// rows are kept, the user is told once, and they are stored, with the states they took meanwhile, as soon as
// there is room again, or when the store goes.
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "testing/fixture/SmallFileSystem.h"
#include "testing/support/service/storage/im/ImStorageTestSupport.h"

namespace {

class ImStorageFullDiskTest : public ImStorageTest {
 protected:
  void SetUp() override {
    ImStorageTest::SetUp();
    disk_ = std::make_unique<kivotest::SmallFileSystem>(512 * 1024);
    if (!disk_->mounted()) GTEST_SKIP() << disk_->error();
    path_ = disk_->path() + "/im.db";
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kImStorageFullNotification, [this](const platform::Notification&) { ++told_; });
    open();
    // One message stored while it is being sent, so the tables have their pages before the disk fills up.
    stored_ = message(7, 1, 1, 1000, 200);
    ASSERT_TRUE(saveMessages({stored_}));
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    closeStore();
    disk_.reset();
    ImStorageTest::TearDown();
  }
  int64_t storedMessages() { return count("SELECT COUNT(*) FROM ImMessages"); }
  std::vector<int64_t> storedStates() {
    std::vector<int64_t> states;
    for (auto& r : rows("SELECT msg_state FROM ImMessages ORDER BY msg_id"))
      states.push_back(r["msg_state"].asInt());
    return states;
  }
  // Fills the disk; the fixture's store writes nothing more until it is released.
  void fillDisk() { ASSERT_EQ(disk_->fill(), 0u); }

  bool updateState(const std::shared_ptr<ImMessage>& m, int32_t state) {
    m->setMsgStateDirectly(state);
    return awaitOne<bool>([&](auto cb) { store().updateImMessageState(m, cb); });
  }

  std::unique_ptr<kivotest::SmallFileSystem> disk_;
  std::shared_ptr<ImMessage> stored_;
  int told_ = 0;
};

TEST_F(ImStorageFullDiskTest, RowsThatFindNoRoomAreKeptAndStoredWithTheirLaterStatesOnceThereIsRoom) {
  fillDisk();
  auto sent = message(7, 2, 1, 2000, 200);
  auto received = message(7, 3, 2, 3000, 0);
  EXPECT_FALSE(saveMessages({sent}));
  EXPECT_FALSE(saveMessages({received}));
  EXPECT_TRUE(log().contains("Failed to insert data to ImMessages, error:database or disk is full"));
  EXPECT_EQ(store().keptMessageCount(), 2u);
  runFor(0.1);
  EXPECT_EQ(told_, 1) << "the user is told once";
  // A look-up of outgoing messages (as a receipt for a message no screen shows makes) answers the kept
  // message itself, and the stored one from the file.
  auto found = awaitOne<ImStorage::ImMessageList>([&](auto cb) {
    store().queryOutgoingMessages({message(7, 2, 1, 0), message(7, 1, 1, 0)}, cb);
  });
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], sent);
  EXPECT_EQ(found[1]->msgId(), 1u);
  // The front end's receipts while the disk is still full: the stored row's new state cannot be written and
  // is kept; the kept message takes its own with it.
  EXPECT_FALSE(updateState(stored_, 201));
  updateState(sent, 201);
  runFor(ImKeptMessages::kRetrySeconds);
  drain();
  EXPECT_EQ(storedMessages(), 1);
  EXPECT_EQ(storedStates(), std::vector<int64_t>{200});
  EXPECT_EQ(store().keptMessageCount(), 3u);

  disk_->release();
  runFor(ImKeptMessages::kRetrySeconds);
  ASSERT_TRUE(runUntil([&] { return store().keptMessageCount() == 0; }));
  EXPECT_EQ(storedStates(), (std::vector<int64_t>{201, 201, 0}));
  auto page = awaitOne<ImStorage::ImMessageList>(
      [&](auto cb) { store().queryImMessages(user(7), nullptr, 20, cb); });
  ASSERT_EQ(page.size(), 3u);
  EXPECT_EQ(page[1]->msgText(), "text 2");
  EXPECT_EQ(told_, 1);

  // A second time the disk fills up, the user is told again.
  fillDisk();
  EXPECT_FALSE(saveMessages({message(7, 4, 1, 4000, 200)}));
  runFor(0.1);
  EXPECT_EQ(told_, 2);
}

TEST_F(ImStorageFullDiskTest, KeptRowsGoFirstWithTheNextSaveThatFindsRoomUnlessTheyWereRemoved) {
  fillDisk();
  EXPECT_FALSE(saveMessages({message(7, 2, 1, 2000, 201)}));
  auto removed = message(7, 5, 1, 2500, 201);
  EXPECT_FALSE(saveMessages({removed, message(8, 6, 1, 2600, 201)}));
  store().removeImMessage(removed);
  store().removeAllImMessagesForUser(user(8));
  EXPECT_EQ(store().keptMessageCount(), 1u);
  disk_->release();
  EXPECT_TRUE(saveMessages({message(7, 3, 1, 3000, 201)}));
  EXPECT_EQ(store().keptMessageCount(), 0u);
  EXPECT_EQ(storedStates(), (std::vector<int64_t>{200, 201, 201}));
}

TEST_F(ImStorageFullDiskTest, AStoreThatGoesWritesWhatItKeptAndOtherFailuresAreNotKept) {
  // A message without its receive time is refused by the schema, not by the disk: not kept.
  auto incomplete = message(7, 9, 1, 9000, 201);
  incomplete->setRecvTime(std::nullopt);
  EXPECT_FALSE(saveMessages({incomplete}));
  EXPECT_EQ(store().keptMessageCount(), 0u);

  fillDisk();
  EXPECT_FALSE(saveMessages({message(7, 2, 1, 2000, 201), message(7, 3, 1, 3000, 201)}));
  disk_->release();
  closeStore();  // as at the end of the process, before any retry
  EXPECT_EQ(storedStates(), (std::vector<int64_t>{200, 201, 201}));
  runFor(0.1);
  EXPECT_EQ(told_, 1);
}

}  // namespace
