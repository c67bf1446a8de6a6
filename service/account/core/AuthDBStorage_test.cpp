#include "service/account/core/AuthDBStorage.h"

#include <sys/stat.h>

#include <atomic>
#include <optional>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "utils/database/FMDatabase.h"
#include "testing/fixture/LogCapture.h"

namespace {

class AuthDBStorageTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    path_ = platform::Paths::join(home(), "public.db");
  }

  static std::shared_ptr<LoggedInAccount> account(uint32_t uid, const std::string& name, double lastLogin) {
    auto a = std::make_shared<LoggedInAccount>();
    a->setUid(uid);
    a->setUsername(name);
    a->setPassword(std::string(40, 'a'));
    a->setPassport(name + "-passport");
    a->setAutoLogin(true);
    a->setNeedSetPassword(false);
    a->setLastLoginTime(platform::Date::dateWithTimeIntervalSince1970(lastLogin));
    return a;
  }

  // Saves and waits for the store's answer on the main thread.
  bool save(AuthDBStorage& store, const std::shared_ptr<LoggedInAccount>& a) {
    std::optional<bool> answer;
    store.saveAccount(a, [&](bool ok) {
      EXPECT_TRUE(platform::RunLoop::isMainThread());
      answer = ok;
    });
    EXPECT_TRUE(runUntil([&] { return answer.has_value(); }));
    return answer.value_or(false);
  }
  bool remove(AuthDBStorage& store, const std::shared_ptr<LoggedInAccount>& a) {
    std::optional<bool> answer;
    store.deleteAccount(a, [&](bool ok) { answer = ok; });
    EXPECT_TRUE(runUntil([&] { return answer.has_value(); }));
    return answer.value_or(false);
  }

  // Writes rows straight into a version-1 file, as an earlier run left them.
  void seed(const std::vector<std::string>& inserts) {
    FMDatabase db(path_);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(AuthDBStorage::upgradeToVersion1(&db));
    ASSERT_TRUE(db.setUserVersion(1));
    for (const auto& sql : inserts) ASSERT_TRUE(db.executeUpdate(sql)) << sql;
  }

  kivotest::LogCapture log_;
  std::string path_;
};

TEST_F(AuthDBStorageTest, AFreshFileIsMigratedAndPrivate) {
  AuthDBStorage store(path_);
  ASSERT_TRUE(store.isOpen());
  EXPECT_TRUE(store.loggedInAccoutList().empty());
  struct stat st {};
  ASSERT_EQ(0, ::stat(path_.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  FMDatabase db(path_);
  ASSERT_TRUE(db.open());
  EXPECT_EQ(1, db.userVersion());
}

TEST_F(AuthDBStorageTest, SavesReplaceByUidAndComeBackNewestFirst) {
  AuthDBStorage store(path_);
  EXPECT_TRUE(save(store, account(1, "old", 1000)));
  EXPECT_TRUE(save(store, account(2, "new", 3000)));
  EXPECT_TRUE(save(store, account(3, "middle", 2000)));
  auto replaced = account(1, "old-renamed", 1500);
  replaced->setAutoLogin(false);
  EXPECT_TRUE(save(store, replaced));

  auto list = store.loggedInAccoutList();
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ("new", list[0]->username());
  EXPECT_EQ("middle", list[1]->username());
  EXPECT_EQ("old-renamed", list[2]->username());
  EXPECT_EQ(false, list[2]->autoLogin());
  EXPECT_EQ(1500.0, list[2]->lastLoginTime()->timeIntervalSince1970());
  EXPECT_EQ(std::string(40, 'a'), list[0]->password());
  EXPECT_EQ("new-passport", list[0]->passport());
}

TEST_F(AuthDBStorageTest, EveryColumnRoundTrips) {
  AuthDBStorage store(path_);
  auto a = account(0xFFFFFFF0u, "full", 1234.5);
  auto portrait = std::make_shared<RemoteFile>();
  portrait->setRemoteUrl("http://img/p.jpg");
  portrait->setLocalFile("/not/stored");
  a->setPortrait(portrait);
  a->setGender(0);
  a->setNeedSetPassword(true);
  a->setIsPhoneRegister(false);
  a->setMobile("13900000000");
  ASSERT_TRUE(save(store, a));

  auto b = store.loggedInAccoutList().at(0);
  EXPECT_EQ(0xFFFFFFF0u, b->uid());  // read back unsigned
  ASSERT_TRUE(b->portrait());
  EXPECT_EQ("http://img/p.jpg", b->portrait()->remoteUrl());
  EXPECT_FALSE(b->portrait()->localFile());
  EXPECT_EQ(0, b->gender());
  EXPECT_EQ(true, b->needSetPassword());
  EXPECT_EQ(false, b->isPhoneRegister());
  EXPECT_EQ("13900000000", b->mobile());
  EXPECT_EQ(1234.5, b->lastLoginTime()->timeIntervalSince1970());
}

TEST_F(AuthDBStorageTest, StoredPhoneRegistrationsLoadInTheirStoredShape) {
  seed({
      "INSERT INTO Accounts (uid, username, password, passport, last_login_time) "
      "VALUES (1, '13800138000', 'd', '13800138000kivo', 20)",
      "INSERT INTO Accounts (uid, username, password, passport, last_login_time, is_phone_register) "
      "VALUES (2, '13900139000', 'd', '13900139000kivo', 10, 0)",
  });
  AuthDBStorage store(path_);
  auto list = store.loggedInAccoutList();
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ("13800138000kivo", list[0]->username());
  EXPECT_EQ("13800138000", list[0]->mobile());
  EXPECT_EQ(true, list[0]->isPhoneRegister());
  EXPECT_FALSE(list[0]->portrait());  // NULL portrait_url
  EXPECT_FALSE(list[0]->gender());    // NULL gender
  EXPECT_EQ(false, list[0]->autoLogin());
  // A stored mark overrides the rule's, but the name was already replaced.
  EXPECT_EQ("13900139000kivo", list[1]->username());
  EXPECT_EQ(false, list[1]->isPhoneRegister());
  EXPECT_EQ("13900139000", list[1]->mobile());
}

TEST_F(AuthDBStorageTest, ReopeningAVersionOneFileKeepsItsRows) {
  {
    AuthDBStorage store(path_);
    ASSERT_TRUE(save(store, account(5, "kept", 1)));
  }
  AuthDBStorage again(path_);
  auto list = again.loggedInAccoutList();
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ("kept", list[0]->username());
  EXPECT_FALSE(log_->contains("Failed to create table"));
}

TEST_F(AuthDBStorageTest, AFailedSaveRollsBackAndAnswersNo) {
  AuthDBStorage store(path_);
  ASSERT_TRUE(save(store, account(1, "one", 1)));
  auto noName = account(1, "x", 2);
  noName->setUsername(std::nullopt);
  EXPECT_FALSE(save(store, noName));
  auto noTime = account(2, "two", 0);
  noTime->setLastLoginTime(std::nullopt);
  EXPECT_FALSE(save(store, noTime));

  auto list = store.loggedInAccoutList();
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ("one", list[0]->username());
  EXPECT_TRUE(log_->contains("Failed to insert data to Accounts"));
  EXPECT_FALSE(log_->contains(std::string(40, 'a')));  // the digest never reaches the log
}

TEST_F(AuthDBStorageTest, DeletesByUid) {
  AuthDBStorage store(path_);
  ASSERT_TRUE(save(store, account(1, "one", 1)));
  ASSERT_TRUE(save(store, account(2, "two", 2)));
  auto other = std::make_shared<LoggedInAccount>();
  other->setUid(1);
  EXPECT_TRUE(remove(store, other));
  EXPECT_TRUE(remove(store, other));  // no row left: still succeeds
  auto list = store.loggedInAccoutList();
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(2u, list[0]->uid());
}

TEST_F(AuthDBStorageTest, AnUnopenableFileGivesAnEmptyStore) {
  AuthDBStorage store(platform::Paths::join(home(), "missing/dir/public.db"));
  EXPECT_FALSE(store.isOpen());
  EXPECT_TRUE(store.loggedInAccoutList().empty());
  bool called = false;
  store.saveAccount(account(1, "x", 1), [&](bool) { called = true; });
  runFor(1);
  EXPECT_FALSE(called);
}

}  // namespace
