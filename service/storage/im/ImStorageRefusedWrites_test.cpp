// Messages saved while the IM store refuses to write for another reason than a full disk: a read-only file,
// a folder made read-only under an open store, a file locked by another connection. The rows are kept as
// for a full disk, the user is told once, and they are stored, once each and in order, as soon as the store
// takes writes again, in the same run or at the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "testing/fixture/ReadOnlyBind.h"
#include "testing/support/service/storage/im/ImStorageTestSupport.h"

namespace {

// What refuses the writes.
enum class Refusal {
  ReadOnlyFile,      // the file was read-only when the store opened it
  ReadOnlyFolder,    // the folder became read-only under the open store: no journal can be made
  LockedByAnother,   // another connection holds the file's lock
};

class ImStorageRefusedWritesTest : public ImStorageTest {
 protected:
  void SetUp() override {
    ImStorageTest::SetUp();
    // A folder of its own, so that making it read-only touches nothing else of the home.
    folder_ = home() + "/dbs";
    std::filesystem::create_directories(folder_);
    path_ = folder_ + "/im.db";
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kImStorageFullNotification, [this](const platform::Notification& n) {
          ++told_;
          const auto& info = n.userInfo.asDictionary();
          const auto onDisk = info.find(kImStorageFullKeptOnDiskKey);
          const auto full = info.find(kImStorageFullDiskFullKey);
          keptOnDisk_ = onDisk == info.end() ? std::nullopt : std::optional<bool>(onDisk->second.asBool());
          diskFull_ = full == info.end() ? std::nullopt : std::optional<bool>(full->second.asBool());
        });
    open();
    // Rows stored before anything is refused.
    stored_ = message(7, 1, 1, 1000, ImMessageStateSending);
    ASSERT_TRUE(saveMessages({stored_}));
    ASSERT_EQ(ids(saveQun({qunMessage(3, 1, 1000, QunMessageStateSending, 7, "before")})),
              std::vector<uint64_t>{1});
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    lift();
    closeStore();
    drain();
    ImStorageTest::TearDown();
  }

  // Starts refusing the store's writes.
  void refuse(Refusal refusal) {
    switch (refusal) {
      case Refusal::ReadOnlyFile:
        // The next start finds the file read-only.
        closeStore();
        drain();
        bind(path_);
        open();
        break;
      case Refusal::ReadOnlyFolder:
        bind(folder_);
        break;
      case Refusal::LockedByAnother:
        other_ = std::make_unique<FMDatabase>(path_);
        ASSERT_TRUE(other_->open());
        ASSERT_TRUE(other_->beginTransaction()) << other_->lastErrorMessage();
        break;
    }
  }
  void bind(const std::string& path) {
    bind_ = std::make_unique<kivotest::ReadOnlyBind>(path);
    if (!bind_->bound()) GTEST_SKIP() << bind_->error();
  }
  // The store may write again.
  void lift() {
    bind_.reset();
    if (other_) other_->rollback();
    other_.reset();
  }

  // What the user does while the store refuses: two texts, the second delivered, the stored one delivered
  // too, and a group text of her own. False when one was not kept as it should be.
  bool chatWhileRefused() {
    auto second = message(7, 2, 1, 2000, ImMessageStateSending);
    auto third = message(7, 3, 1, 3000, ImMessageStateSending);
    if (saveMessages({second}) || saveMessages({third})) return false;
    second->setMsgStateDirectly(ImMessageStateOnServer);
    awaitOne<bool>([&](auto cb) { store().updateImMessageState(second, cb); });
    stored_->setMsgStateDirectly(ImMessageStateOnServer);
    if (awaitOne<bool>([&](auto cb) { store().updateImMessageState(stored_, cb); })) return false;
    if (ids(saveQun({qunMessage(3, 2, 2000, QunMessageStateSending, 7, "mine")})) != std::vector<uint64_t>{2})
      return false;
    return store().keptMessageCount() == 4;
  }
  // Every row once, in the order the user made them, with the states they took.
  void expectEverythingStoredOnceInOrder() {
    EXPECT_EQ(store().keptMessageCount(), 0u);
    std::vector<std::tuple<int64_t, int64_t>> messages;
    for (auto& r : rows("SELECT msg_id, msg_state FROM ImMessages ORDER BY rowid"))
      messages.emplace_back(r["msg_id"].asInt(), r["msg_state"].asInt());
    EXPECT_EQ(messages, (std::vector<std::tuple<int64_t, int64_t>>{
                            {1, ImMessageStateOnServer}, {2, ImMessageStateOnServer}, {3, ImMessageStateSending}}));
    std::vector<std::string> qun;
    for (auto& r : rows("SELECT msg_text FROM QunMessages ORDER BY rowid")) qun.push_back(r["msg_text"].asString());
    EXPECT_EQ(qun, (std::vector<std::string>{"before", "mine"}));
  }

  std::string folder_;
  std::shared_ptr<ImMessage> stored_;
  std::unique_ptr<kivotest::ReadOnlyBind> bind_;
  std::unique_ptr<FMDatabase> other_;
  int told_ = 0;
  std::optional<bool> keptOnDisk_;
  std::optional<bool> diskFull_;
};

class ImStorageRefusalTest : public ImStorageRefusedWritesTest, public testing::WithParamInterface<Refusal> {};

TEST_P(ImStorageRefusalTest, TextsTheStoreRefusesAreKeptToldAndStoredOnceInOrderWhenItTakesWritesAgain) {
  ASSERT_NO_FATAL_FAILURE(refuse(GetParam()));
  if (IsSkipped()) return;
  ASSERT_TRUE(chatWhileRefused());
  runFor(0.1);
  EXPECT_EQ(told_, 1) << "the user is told once";
  EXPECT_EQ(keptOnDisk_, true) << "the reserve beside the store holds them";
  EXPECT_EQ(diskFull_, false) << "told it is not a full disk";
  // A retry while it still refuses keeps them all.
  runFor(ImKeptMessages::kRetrySeconds);
  drain();
  EXPECT_EQ(store().keptMessageCount(), 4u);

  lift();
  runFor(ImKeptMessages::kRetrySeconds);
  ASSERT_TRUE(runUntil([&] { return store().keptMessageCount() == 0; }));
  drain();
  expectEverythingStoredOnceInOrder();
  // The next text goes straight in, after them.
  EXPECT_TRUE(saveMessages({message(7, 4, 1, 4000, ImMessageStateSending)}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages"), 4);
  EXPECT_EQ(told_, 1);
}

INSTANTIATE_TEST_SUITE_P(Refusals, ImStorageRefusalTest,
                         testing::Values(Refusal::ReadOnlyFile, Refusal::ReadOnlyFolder, Refusal::LockedByAnother),
                         [](const auto& info) {
                           switch (info.param) {
                             case Refusal::ReadOnlyFile: return "ReadOnlyFile";
                             case Refusal::ReadOnlyFolder: return "ReadOnlyFolder";
                             default: return "LockedByAnother";
                           }
                         });

TEST_F(ImStorageRefusedWritesTest, TextsKeptWhileTheFileWasReadOnlyAreStoredOnceByTheNextStartThatCanWrite) {
  ASSERT_NO_FATAL_FAILURE(refuse(Refusal::ReadOnlyFile));
  if (IsSkipped()) return;
  ASSERT_TRUE(chatWhileRefused());
  // The user quits while the file is still read-only; it is writable at the next start.
  closeStore();
  drain();
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages"), 1);
  lift();
  open();
  drain();
  expectEverythingStoredOnceInOrder();

  // Stored for good: a start after it stores nothing again.
  closeStore();
  drain();
  exec("UPDATE ImMessages SET msg_state = 203 WHERE msg_id = 2");
  open();
  drain();
  EXPECT_EQ(count("SELECT msg_state FROM ImMessages WHERE msg_id = 2"), ImMessageStateReadByPeer);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ImMessages"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM QunMessages"), 2);
}

TEST_F(ImStorageRefusedWritesTest, WhenTheReserveCannotBeWrittenEitherTheNoticeSaysAQuitLosesTheTexts) {
  // The folder is read-only at the start: neither the store nor its reserve can be written.
  closeStore();
  drain();
  ASSERT_NO_FATAL_FAILURE(bind(folder_));
  if (IsSkipped()) return;
  open();
  ASSERT_TRUE(chatWhileRefused());
  runFor(0.1);
  EXPECT_EQ(told_, 1);
  EXPECT_EQ(keptOnDisk_, false) << "nothing shows as kept on disk that is not";
  EXPECT_EQ(diskFull_, false);

  // They are held for the run and stored once the folder is writable again.
  lift();
  runFor(ImKeptMessages::kRetrySeconds);
  ASSERT_TRUE(runUntil([&] { return store().keptMessageCount() == 0; }));
  drain();
  expectEverythingStoredOnceInOrder();
}

}  // namespace
