// Messages saved while the file system under the IM database is full: a small tmpfs the test fills. The
// rows are kept, the user is told once, and they are stored, with the states they took meanwhile, as soon as
// there is room again, or when the store goes.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "testing/fixture/SmallFileSystem.h"
#include "testing/support/service/storage/im/ImStorageTestSupport.h"

extern char** environ;

namespace {

class ImStorageFullDiskTest : public ImStorageTest {
 protected:
  void SetUp() override {
    ImStorageTest::SetUp();
    // The session that is killed runs in a program of its own over the file the test filled (see below).
    if (const char* killed = std::getenv(kKilledSession)) {
      path_ = killed;
      observe();
      stored_ = message(7, 1, 1, 1000, 200);
      return;
    }
    disk_ = std::make_unique<kivotest::SmallFileSystem>(512 * 1024);
    if (!disk_->mounted()) GTEST_SKIP() << disk_->error();
    path_ = disk_->path() + "/im.db";
    observe();
    open();
    // One message stored while it is being sent, so the tables have their pages before the disk fills up.
    stored_ = message(7, 1, 1, 1000, 200);
    ASSERT_TRUE(saveMessages({stored_}));
  }
  // The database of the session to run and kill, in the environment of the program that runs it.
  static constexpr const char* kKilledSession = "KIVO_TEST_KILLED_SESSION_DB";
  void observe() {
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kImStorageFullNotification, [this](const platform::Notification& n) {
          ++told_;
          const auto& info = n.userInfo.asDictionary();
          const auto it = info.find(kImStorageFullKeptOnDiskKey);
          keptOnDisk_ = it == info.end() ? std::nullopt : std::optional<bool>(it->second.asBool());
        });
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
  // Group rows as (id, state, text), and the ids with bubble rows.
  std::vector<std::tuple<int64_t, int64_t, std::string>> storedQunRows() {
    std::vector<std::tuple<int64_t, int64_t, std::string>> out;
    for (auto& r : rows("SELECT msg_id, state, msg_text FROM QunMessages ORDER BY msg_id"))
      out.emplace_back(r["msg_id"].asInt(), r["state"].asInt(), r["msg_text"].asString());
    return out;
  }
  std::vector<int64_t> qunBubbleIds() {
    std::vector<int64_t> ids;
    for (auto& r : rows("SELECT msg_id FROM QunMsgBubbleData ORDER BY msg_id"))
      ids.push_back(r["msg_id"].asInt());
    return ids;
  }

  // The room the reserve file beside the database takes on the disk.
  int64_t reservedBytes() {
    struct stat st {};
    if (::stat(ImStorage::keptMessagesPath(path_).c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_blocks) * 512;
  }

  // What the user saw while the disk was full, all of it kept: a message sent and then delivered, with a
  // picture and a bubble; the stored message delivered; in a group, the user's own message, accepted, and
  // one received; last, a received message read. False when something was not kept as it should be.
  bool chatWhileTheDiskIsFull() {
    auto sent = message(7, 2, 1, 2000, ImMessageStateSending);
    sent->setBubbleData("bubble");
    attachment(sent, ImMsgAttachmentTypeImage, "http://127.0.0.1/p.jpg");
    auto received = message(7, 3, -1, 3000, ImMessageStateUnread);
    if (saveMessages({sent}) || saveMessages({received})) return false;
    sent->setMsgState(ImMessageStateOnServer);
    updateState(sent, ImMessageStateOnServer);
    if (updateState(stored_, ImMessageStateOnServer)) return false;
    if (ids(saveQun({qunMessage(3, 2, 2000, QunMessageStateSending, 7, "mine"),
                     qunMessage(3, 3, 3000, QunMessageStateReceived, 9, "theirs")})) !=
        std::vector<uint64_t>{2, 3})
      return false;
    awaitOne<bool>([&](auto cb) { store().updateQunMessage(2, 3, QunMessageStateAccepted, cb); });
    // Last, the user opens the chat.
    updateState(received, ImMessageStateRead);
    return store().keptMessageCount() == 5;
  }
  // The next start, with room: everything the user saw is stored, once, with the states it took.
  void expectEverythingSeenStoredOnce() {
    EXPECT_EQ(store().keptMessageCount(), 0u);
    EXPECT_EQ(storedMessages(), 3);
    EXPECT_EQ(storedStates(), (std::vector<int64_t>{ImMessageStateOnServer, ImMessageStateOnServer,
                                                    ImMessageStateRead}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM ImMsgAttachments WHERE msg_id = 2"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ImMsgBubbleData WHERE msg_id = 2"), 1);
    using Row = std::tuple<int64_t, int64_t, std::string>;
    EXPECT_EQ(storedQunRows(),
              (std::vector<Row>{{2, QunMessageStateAccepted, "mine"}, {3, QunMessageStateReceived, "theirs"}}));
  }

  std::unique_ptr<kivotest::SmallFileSystem> disk_;
  std::shared_ptr<ImMessage> stored_;
  int told_ = 0;
  std::optional<bool> keptOnDisk_;
};

// How the process that kept the messages ended while the disk was still full.
enum class Ending { Quit, Kill };

class ImStorageFullDiskEndingTest : public ImStorageFullDiskTest, public testing::WithParamInterface<Ending> {};

TEST_P(ImStorageFullDiskEndingTest, WhatWasKeptWhileTheDiskWasFullIsStoredOnceByTheNextStartWithRoom) {
  if (std::getenv(kKilledSession)) {
    open();
    if (!chatWhileTheDiskIsFull()) ::_exit(3);
    ::raise(SIGKILL);
    ::_exit(4);
  }
  closeStore();
  drain();
  fillDisk();
  if (GetParam() == Ending::Quit) {
    open();
    ASSERT_TRUE(chatWhileTheDiskIsFull());
    runFor(0.1);
    EXPECT_EQ(told_, 1);
    EXPECT_EQ(keptOnDisk_, true) << "the notice says a quit loses nothing";
    closeStore();
  } else {
    // The whole session runs in another program that is killed: nothing of its own ending runs. This test's
    // program again, started afresh (a fork of a process with threads would inherit their locks, not them).
    const std::string filter =
        std::string("--gtest_filter=") + testing::UnitTest::GetInstance()->current_test_suite()->name() + "." +
        testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string database = std::string(kKilledSession) + "=" + path_;
    std::vector<char*> argv{const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()), nullptr};
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(const_cast<char*>(database.c_str()));
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the session failed, exit " << WEXITSTATUS(status);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
  }
  disk_->release();
  open();
  drain();
  expectEverythingSeenStoredOnce();
  EXPECT_EQ(reservedBytes(), static_cast<int64_t>(ImKeptMessagesFile::kDefaultBytes));

  // Stored once for good: a later change stays, and nothing is stored again at the start after.
  closeStore();
  exec("UPDATE ImMessages SET msg_state = 203 WHERE msg_id = 2");
  const int told = told_;
  open();
  drain();
  EXPECT_EQ(storedStates(),
            (std::vector<int64_t>{ImMessageStateOnServer, ImMessageStateReadByPeer, ImMessageStateRead}));
  EXPECT_EQ(storedQunRows().size(), 2u);
  runFor(0.1);
  EXPECT_EQ(told_, told);
}

INSTANTIATE_TEST_SUITE_P(Endings, ImStorageFullDiskEndingTest, testing::Values(Ending::Quit, Ending::Kill),
                         [](const auto& info) { return info.param == Ending::Quit ? "Quit" : "Kill"; });

TEST_F(ImStorageFullDiskTest, TheReserveIsMadeAgainOnceThereIsRoomAndTheNoticeSaysWhetherAQuitLosesMessages) {
  // The disk filled up while no store was open and no reserve was set aside.
  closeStore();
  drain();
  ::unlink(ImStorage::keptMessagesPath(path_).c_str());
  fillDisk();
  open();
  drain();
  EXPECT_LT(reservedBytes(), static_cast<int64_t>(ImKeptMessagesFile::kDefaultBytes));
  EXPECT_FALSE(saveMessages({message(7, 2, 1, 2000, ImMessageStateSending)}));
  runFor(0.1);
  EXPECT_EQ(told_, 1);
  EXPECT_EQ(keptOnDisk_, false) << "the notice says a quit loses the message";

  disk_->release();
  runFor(ImKeptMessages::kRetrySeconds);
  ASSERT_TRUE(runUntil([&] { return store().keptMessageCount() == 0; }));
  drain();
  EXPECT_EQ(reservedBytes(), static_cast<int64_t>(ImKeptMessagesFile::kDefaultBytes));

  // The next time the disk fills up, the reserve holds what is kept.
  fillDisk();
  EXPECT_FALSE(saveMessages({message(7, 3, 1, 3000, ImMessageStateSending)}));
  runFor(0.1);
  EXPECT_EQ(told_, 2);
  EXPECT_EQ(keptOnDisk_, true);
  closeStore();
  disk_->release();
  open();
  drain();
  EXPECT_EQ(storedStates(), (std::vector<int64_t>{200, 200, 200}));
}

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
  // The peer's text in the same second shares the removed one's id and stays.
  EXPECT_FALSE(saveMessages({removed, message(7, 5, -1, 2500, 100), message(8, 6, 1, 2600, 201)}));
  store().removeImMessage(removed);
  store().removeAllImMessagesForUser(user(8));
  EXPECT_EQ(store().keptMessageCount(), 2u);
  disk_->release();
  EXPECT_TRUE(saveMessages({message(7, 3, 1, 3000, 201)}));
  EXPECT_EQ(store().keptMessageCount(), 0u);
  EXPECT_EQ(storedStates(), (std::vector<int64_t>{200, 201, 201, 100}));
}

TEST_F(ImStorageFullDiskTest, AStoredMessageThatArrivesAgainWhileTheDiskIsFullKeepsTheStateItWasStoredWith) {
  ASSERT_TRUE(saveMessages({message(7, 5, -1, 5000, ImMessageStateRead)}));
  fillDisk();
  // The service hands the read message over again, unread, with a new one.
  EXPECT_FALSE(saveMessages(
      {message(7, 5, -1, 5000, ImMessageStateUnread), message(7, 6, -1, 6000, ImMessageStateUnread)}));
  EXPECT_EQ(store().keptMessageCount(), 2u);
  disk_->release();
  runFor(ImKeptMessages::kRetrySeconds);
  ASSERT_TRUE(runUntil([&] { return store().keptMessageCount() == 0; }));
  EXPECT_EQ(storedStates(),
            (std::vector<int64_t>{ImMessageStateSending, ImMessageStateRead, ImMessageStateUnread}));
}

// Flips a byte of the newest whole copy in the reserve file (its checksum), as a write cut short by a kill
// or a damaged sector leaves it.
void damageNewestCopy(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  platform::Bytes bytes((std::istreambuf_iterator<char>(file)), {});
  ASSERT_EQ(bytes.size(), ImKeptMessagesFile::kDefaultBytes);
  const auto newest = ImKeptMessagesFile::parse(bytes, bytes.size());
  ASSERT_TRUE(newest);
  const size_t at = (newest->generation % 2) * (bytes.size() / 2) + 20;
  file.seekp(static_cast<std::streamoff>(at));
  file.put(static_cast<char>(bytes[at] ^ 0x41));
}

// What left the reserve after it was kept, before the newest copy was damaged and the store opened again.
enum class Gone { StoredThenDeleted, RemovedWhileKept, Nothing };

class ImStorageFullDiskDamageTest : public ImStorageFullDiskTest, public testing::WithParamInterface<Gone> {};

TEST_P(ImStorageFullDiskDamageTest, ADamagedNewestCopyBringsBackOnlyWhatWasStillKept) {
  fillDisk();
  auto second = message(7, 2, 1, 2000, 201);
  auto third = message(7, 3, 1, 3000, 201);
  EXPECT_FALSE(saveMessages({second}));
  EXPECT_FALSE(saveMessages({third}));
  std::vector<int64_t> want;
  switch (GetParam()) {
    case Gone::StoredThenDeleted:
      // Stored once there was room, then deleted by the user.
      disk_->release();
      runFor(ImKeptMessages::kRetrySeconds);
      ASSERT_TRUE(runUntil([&] { return store().keptMessageCount() == 0; }));
      store().removeImMessage(second);
      store().removeImMessage(third);
      want = {1};
      break;
    case Gone::RemovedWhileKept:
      store().removeImMessage(third);
      want = {1, 2};
      break;
    case Gone::Nothing:
      // The newest copy, damaged before it was stored, leaves the one before it.
      want = {1, 2};
      break;
  }
  drain();
  closeStore();
  disk_->release();
  damageNewestCopy(ImStorage::keptMessagesPath(path_));
  open();
  drain();
  std::vector<int64_t> stored;
  for (auto& r : rows("SELECT msg_id FROM ImMessages ORDER BY msg_id")) stored.push_back(r["msg_id"].asInt());
  EXPECT_EQ(stored, want);
}

INSTANTIATE_TEST_SUITE_P(Gone, ImStorageFullDiskDamageTest,
                         testing::Values(Gone::StoredThenDeleted, Gone::RemovedWhileKept, Gone::Nothing),
                         [](const auto& info) {
                           switch (info.param) {
                             case Gone::StoredThenDeleted: return "StoredThenDeleted";
                             case Gone::RemovedWhileKept: return "RemovedWhileKept";
                             default: return "Nothing";
                           }
                         });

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

TEST_F(ImStorageFullDiskTest, GroupMessagesThatFindNoRoomAreAnsweredAsNewAndStoredWithTheirLaterStates) {
  auto before = qunMessage(3, 1, 1000, QunMessageStateSending);
  ASSERT_EQ(ids(saveQun({before})), std::vector<uint64_t>{1});
  fillDisk();
  // The user's own message and one from the group: new, so the model shows and sends them, and kept.
  auto sent = qunMessage(3, 2, 2000, QunMessageStateSending, 7, "mine");
  sent->setBubbleData("bubble");
  auto received = qunMessage(3, 3, 3000, QunMessageStateReceived, 9, "theirs");
  EXPECT_EQ(ids(saveQun({sent, received})), (std::vector<uint64_t>{2, 3}));
  EXPECT_TRUE(log().contains("Failed to insert data to QunMessages, error:database or disk is full"));
  EXPECT_EQ(store().keptMessageCount(), 2u);
  runFor(0.1);
  EXPECT_EQ(told_, 1) << "the user is told once";
  // The service sends the group's message again, and one stored before: neither is new.
  EXPECT_EQ(saveQun({qunMessage(3, 3, 3000), qunMessage(3, 1, 1000)}), std::nullopt);
  EXPECT_EQ(store().keptMessageCount(), 2u);

  // The send results while the disk is still full: the kept message takes its state, the stored row's
  // state is kept beside it.
  EXPECT_FALSE(awaitOne<bool>([&](auto cb) { store().updateQunMessage(1, 3, QunMessageStateFailed, cb); }));
  store().updateQunMessage(2, 3, QunMessageStateAccepted);
  runFor(ImKeptMessages::kRetrySeconds);
  drain();
  EXPECT_EQ(storedQunRows().size(), 1u);
  EXPECT_EQ(store().keptMessageCount(), 3u);
  EXPECT_EQ(told_, 1);

  disk_->release();
  runFor(ImKeptMessages::kRetrySeconds);
  ASSERT_TRUE(runUntil([&] { return store().keptMessageCount() == 0; }));
  using Row = std::tuple<int64_t, int64_t, std::string>;
  EXPECT_EQ(storedQunRows(), (std::vector<Row>{{1, QunMessageStateFailed, "hi"},
                                               {2, QunMessageStateAccepted, "mine"},
                                               {3, QunMessageStateReceived, "theirs"}}));
  EXPECT_EQ(qunBubbleIds(), (std::vector<int64_t>{1, 2, 3}));
  auto conversation = std::make_shared<QunConversation>(std::make_shared<QunInfo>());
  conversation->qunInfo()->setQunId(3);
  EXPECT_TRUE(std::get<0>(
      await<bool, bool>([&](auto cb) { store().loadMessagesForConversation(conversation, 20, cb); })));
  ASSERT_EQ(conversation->messageList().size(), 3u);
  EXPECT_EQ(conversation->messageList()[1]->bubbleData(), "bubble");
}

TEST_F(ImStorageFullDiskTest, KeptGroupRowsGoFirstWithTheNextSaveOrWhenTheStoreGoes) {
  fillDisk();
  EXPECT_EQ(ids(saveQun({qunMessage(3, 2, 2000)})), std::vector<uint64_t>{2});
  disk_->release();
  EXPECT_EQ(ids(saveQun({qunMessage(3, 4, 4000)})), std::vector<uint64_t>{4});
  EXPECT_EQ(store().keptMessageCount(), 0u);
  EXPECT_EQ(storedQunRows().size(), 2u);

  fillDisk();
  auto pictured = qunMessage(3, 5, 5000);
  auto picture = std::make_shared<QunMsgAttachment>();
  picture->setRangeInMessage({0, 4});
  picture->setState(QunMsgAttachmentStateNotDownloaded);
  picture->setRemoteUrl("http://127.0.0.1/p.jpg");
  pictured->setAttachmentList({picture});
  EXPECT_EQ(ids(saveQun({pictured, qunMessage(3, 6, 6000)})), (std::vector<uint64_t>{5, 6}));
  EXPECT_EQ(store().keptMessageCount(), 2u);
  disk_->release();
  closeStore();  // as at the end of the process, before any retry
  EXPECT_EQ(storedQunRows().size(), 4u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM QunMsgAttachments WHERE msg_id = 5"), 1);
}

}  // namespace
