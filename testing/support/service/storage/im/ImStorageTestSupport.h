#pragma once
// The fixture of the IM store's tests: a store over a file in the test's home, answers awaited on the main
// loop (and checked to arrive on the main thread), and direct looks at the file.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "service/storage/im/ImStorage.h"
#include "testing/fixture/KivoTest.h"
#include "utils/database/FMDatabase.h"
#include "utils/database/FMResultSet.h"

class ImStorageTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    log_ = std::make_shared<platform::MemoryLogWriter>();
    platform::Logger::addWriter(log_);
    path_ = home() + "/im.db";
  }
  void TearDown() override {
    store_.reset();
    platform::Logger::removeAllWriters();
    KivoTest::TearDown();
  }

  // Opens the store over the test's file and waits for its opening block.
  ImStorage& open() {
    store_ = std::make_shared<ImStorage>(path_);
    EXPECT_TRUE(runUntil([&] { return store_->migrationReport().outcome != MigrationOutcome::Pending; }));
    return *store_;
  }
  ImStorage& store() { return *store_; }
  // Lets the store go (what it does on going happens now).
  void closeStore() { store_.reset(); }

  // Calls `op` with a callback and waits for the answer, which must come on the main thread. The callback
  // keeps what it writes, so that an answer coming after the wait gave up lands there.
  template <class... Args, class Op>
  std::tuple<Args...> await(Op op) {
    struct Answer {
      std::optional<std::tuple<Args...>> got;
      bool onMain = false;
    };
    auto answer = std::make_shared<Answer>();
    op([answer](Args... args) {
      answer->onMain = platform::RunLoop::isMainThread();
      answer->got.emplace(std::move(args)...);
    });
    EXPECT_TRUE(runUntil([&] { return answer->got.has_value(); })) << "no answer";
    EXPECT_TRUE(answer->onMain) << "answer off the main thread";
    return answer->got ? std::move(*answer->got) : std::tuple<Args...>{};
  }
  template <class T, class Op>
  T awaitOne(Op op) {
    return std::get<0>(await<T>(std::move(op)));
  }
  // Waits until every queued block of the store has run.
  void drain() { platform::DispatchQueue::drainAll(); }

  // Direct access to the file, beside the store.
  void exec(const std::string& sql, const std::vector<platform::Value>& arguments = {}) {
    FMDatabase db(path_);
    ASSERT_TRUE(db.open());
    // One transaction for a whole script: each commit of a file costs a disk flush.
    ASSERT_TRUE(arguments.empty() ? db.executeStatements("BEGIN;" + sql + ";COMMIT;")
                                  : db.executeUpdate(sql, arguments))
        << db.lastErrorMessage() << " in " << sql;
  }
  std::vector<platform::Value::Dictionary> rows(const std::string& sql,
                                                const std::vector<platform::Value>& arguments = {}) {
    std::vector<platform::Value::Dictionary> out;
    FMDatabase db(path_);
    EXPECT_TRUE(db.open());
    auto rs = db.executeQuery(sql, arguments);
    EXPECT_TRUE(rs) << db.lastErrorMessage() << " in " << sql;
    while (rs && rs->next()) out.push_back(rs->resultDictionary());
    return out;
  }
  int64_t count(const std::string& sql, const std::vector<platform::Value>& arguments = {}) {
    auto r = rows(sql, arguments);
    return r.empty() ? -1 : r.front().begin()->second.asInt();
  }
  int fileVersion() {
    FMDatabase db(path_);
    EXPECT_TRUE(db.open());
    return db.userVersion();
  }
  std::vector<std::string> tables() {
    std::vector<std::string> names;
    for (auto& r : rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"))
      names.push_back(r["name"].asString());
    return names;
  }

  platform::MemoryLogWriter& log() { return *log_; }

  // Records.
  static std::shared_ptr<ImUserInfo> user(uint32_t uid) {
    auto base = std::make_shared<UserInfo>();
    base->setUid(uid);
    auto info = std::make_shared<ImUserInfo>();
    info->setBaseInfo(base);
    return info;
  }
  static std::shared_ptr<ImMessage> message(uint32_t peer, uint32_t id, int32_t direction, double sendTime,
                                            std::optional<int32_t> state = std::nullopt, int32_t type = 1,
                                            int32_t subType = 100) {
    auto m = std::make_shared<ImMessage>();
    m->setPeerId(peer);
    m->setMsgId(id);
    m->setMsgDirection(direction);
    m->setMsgType(type);
    m->setMsgSubType(subType);
    m->setMsgText("text " + std::to_string(id));
    m->setSendTime(platform::Date::dateWithTimeIntervalSince1970(sendTime));
    m->setRecvTime(platform::Date::dateWithTimeIntervalSince1970(sendTime + 1));
    m->setMsgStateDirectly(state);
    return m;
  }
  static std::shared_ptr<ImMsgAttachment> attachment(const std::shared_ptr<ImMessage>& owner, int32_t type,
                                                     std::optional<std::string> url,
                                                     std::optional<std::string> localFile = std::nullopt,
                                                     int32_t state = 103) {
    auto a = std::make_shared<ImMsgAttachment>();
    a->setMessage(owner);
    a->setType(type);
    a->setRangeInMessage({2, 30});
    a->setState(state);
    auto file = std::make_shared<RemoteFile>();
    file->setRemoteUrl(std::move(url));
    file->setLocalFile(std::move(localFile));
    a->setAttachment(file);
    auto list = owner->attachmentList();
    list.push_back(a);
    owner->setAttachmentList(list);
    return a;
  }
  bool saveMessages(const ImStorage::ImMessageList& messages) {
    return awaitOne<bool>([&](auto cb) { store().saveImMessages(messages, cb); });
  }
  static std::shared_ptr<QunMessage> qunMessage(uint32_t qun, uint64_t id, uint32_t sendTime,
                                                int32_t state = QunMessageStateReceived, uint32_t sender = 9,
                                                std::string text = "hi") {
    auto m = std::make_shared<QunMessage>();
    m->setQunId(qun);
    m->setMsgId(id);
    m->setSendTime(sendTime);
    m->setState(state);
    m->setSenderUid(sender);
    m->setSenderName("sender");
    m->setText(std::move(text));
    return m;
  }
  // Saves group messages and answers what the store reported as new (nullopt when it did not call back).
  std::optional<ImStorage::QunMessageList> saveQun(const ImStorage::QunMessageList& messages) {
    // Kept by the callback too: drain() gives up after a while, and a later answer lands here.
    auto answer = std::make_shared<std::optional<ImStorage::QunMessageList>>();
    store().saveQunMessages(messages, [answer](ImStorage::QunMessageList fresh) { *answer = std::move(fresh); });
    drain();
    return *answer;
  }

  // The ids of the group messages a save answered as new.
  static std::vector<uint64_t> ids(const std::optional<ImStorage::QunMessageList>& messages) {
    std::vector<uint64_t> out;
    if (messages)
      for (const auto& m : *messages) out.push_back(m->msgId().value_or(0));
    return out;
  }

  std::string path_;

 private:
  std::shared_ptr<ImStorage> store_;
  std::shared_ptr<platform::MemoryLogWriter> log_;
};
