#include "service/account/core/AuthDBStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "utils/database/FMDatabase.h"
#include "utils/database/FMDatabaseAsyncQueue.h"

namespace {

constexpr int kSchemaVersion = 1;

constexpr const char* kCreateAccountsTable =
    "CREATE TABLE Accounts ("
    "uid INTEGER NOT NULL PRIMARY KEY, "
    "username TEXT NOT NULL, "
    "password TEXT NOT NULL, "
    "passport TEXT NULL, "
    "portrait_url TEXT NULL, "
    "gender INTEGER NULL, "
    "auto_login INTEGER DEFAULT '0' NOT NULL, "
    "need_set_pwd INTEGER DEFAULT '0' NOT NULL, "
    "last_login_time TIMESTAMP NOT NULL, "
    "is_phone_register INTEGER NULL, "
    "mobile TEXT NULL)";

constexpr const char* kSelectAccounts =
    "SELECT uid, username, password, passport, portrait_url, gender, auto_login, need_set_pwd, "
    "last_login_time, "
    "is_phone_register, mobile FROM Accounts ORDER BY last_login_time DESC";

constexpr const char* kSaveAccount =
    "INSERT OR REPLACE INTO Accounts (uid, username, password, passport, portrait_url, gender, auto_login, "
    "need_set_pwd, last_login_time, is_phone_register, mobile) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

constexpr const char* kDeleteAccount = "DELETE FROM Accounts WHERE uid = ?";

template <class T>
platform::Value valueOf(const std::optional<T>& v) {
  if (!v) return platform::Value();
  if constexpr (std::is_same_v<T, bool>)
    return platform::Value(static_cast<int64_t>(*v ? 1 : 0));
  else
    return platform::Value(*v);
}

std::optional<std::string> textColumn(FMResultSet& rs, int index) {
  if (rs.columnIndexIsNull(index)) return std::nullopt;
  return rs.stringForColumnIndex(index);
}

std::shared_ptr<LoggedInAccount> accountFromRow(FMResultSet& rs) {
  auto account = std::make_shared<LoggedInAccount>();
  account->setUid(static_cast<uint32_t>(rs.longLongIntForColumnIndex(0)));
  // Through the setters, so a phone-registered account takes its stored shape.
  account->setUsername(textColumn(rs, 1));
  account->setPassword(textColumn(rs, 2));
  account->setPassport(textColumn(rs, 3));
  if (auto url = textColumn(rs, 4)) {
    auto portrait = std::make_shared<RemoteFile>();
    portrait->setRemoteUrl(std::move(url));
    account->setPortrait(portrait);
  }
  if (!rs.columnIndexIsNull(5)) account->setGender(rs.intForColumnIndex(5));
  account->setAutoLogin(rs.longLongIntForColumnIndex(6) != 0);
  account->setNeedSetPassword(rs.longLongIntForColumnIndex(7) != 0);
  account->setLastLoginTime(platform::Date::dateWithTimeIntervalSince1970(rs.doubleForColumnIndex(8)));
  // A stored mark and mobile override what the rule made of the name.
  if (!rs.columnIndexIsNull(9)) account->setIsPhoneRegister(rs.longLongIntForColumnIndex(9) != 0);
  if (auto mobile = textColumn(rs, 10)) account->setMobile(std::move(mobile));
  return account;
}

// The file keeps password digests: readable and writable by its owner only, from its creation on.
void makePrivateFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  if (::chmod(path.c_str(), 0600) != 0) {
    logError("AuthDBStorage::initWithPath", "Failed to restrict the access of the account store");
  }
}

void answerOnMain(const AuthDBStorage::Completion& completion, bool succeeded) {
  if (completion) platform::dispatchAsyncMain([completion, succeeded] { completion(succeeded); });
}

}  // namespace

AuthDBStorage::AuthDBStorage(const std::string& path) {
  makePrivateFile(path);
  queue_ = FMDatabaseAsyncQueue::databaseQueueWithPath(path);
  if (queue_) migrate();
}

AuthDBStorage::~AuthDBStorage() = default;

void AuthDBStorage::migrate() {
  queue_->inTransaction([](FMDatabase* db, bool* rollback) {
    if (!db) return;
    auto rs = db->executeQuery("PRAGMA user_version");
    if (!rs || !rs->next()) {
      logError("AuthDBStorage::initWithPath", "Failed to query the public db storage version");
      return;
    }
    int version = rs->intForColumnIndex(0);
    rs->close();
    if (version >= kSchemaVersion) return;
    *rollback = true;
    if (!upgradeToVersion1(db)) {
      logError("AuthDBStorage::initWithPath", "Failed to upgrade the public db storage to version %d", 1);
      return;
    }
    if (db->executeUpdate("PRAGMA user_version = " + std::to_string(kSchemaVersion))) {
      *rollback = false;
    } else {
      logError("AuthDBStorage::initWithPath",
               "Failed to update the public db storage version to %d, error:%s", kSchemaVersion,
               db->lastErrorMessage().c_str());
    }
  });
}

bool AuthDBStorage::upgradeToVersion1(FMDatabase* db) {
  if (!db->executeUpdate(kCreateAccountsTable)) {
    logError("AuthDBStorage::upgradeToVersion1", "Failed to create table Accounts, error:%s",
             db->lastErrorMessage().c_str());
    return false;
  }
  return true;
}

AuthDBStorage::AccountList AuthDBStorage::loggedInAccoutList() {
  if (!queue_) return {};
  std::promise<AccountList> promise;
  auto answer = promise.get_future();
  queue_->inDatabase([&promise](FMDatabase* db) {
    AccountList list;
    if (db) {
      if (auto rs = db->executeQuery(kSelectAccounts)) {
        while (rs->next()) list.push_back(accountFromRow(*rs));
        rs->close();
      }
    }
    promise.set_value(std::move(list));
  });
  return answer.get();
}

void AuthDBStorage::saveAccount(const std::shared_ptr<LoggedInAccount>& account, Completion completion) {
  if (!queue_ || !account) return;
  std::optional<std::string> portraitUrl;
  if (auto portrait = account->portrait()) portraitUrl = portrait->remoteUrl();
  std::optional<double> lastLogin;
  if (auto when = account->lastLoginTime()) lastLogin = when->timeIntervalSince1970();
  std::optional<int64_t> uid;
  if (auto u = account->uid()) uid = *u;
  std::vector<platform::Value> arguments = {
      valueOf(uid),
      valueOf(account->username()),
      valueOf(account->password()),
      valueOf(account->passport()),
      valueOf(portraitUrl),
      valueOf(account->gender()),
      valueOf(account->autoLogin()),
      valueOf(account->needSetPassword()),
      valueOf(lastLogin),
      valueOf(account->isPhoneRegister()),
      valueOf(account->mobile()),
  };
  auto ok = std::make_shared<bool>(false);
  queue_->inTransaction(
      [arguments = std::move(arguments), ok](FMDatabase* db, bool* rollback) {
        *ok = db && db->executeUpdate(kSaveAccount, arguments);
        if (!*ok) {
          logError("AuthDBStorage::saveAccount", "Failed to insert data to Accounts, error:%s",
                   db ? db->lastErrorMessage().c_str() : "no database");
          *rollback = true;
        }
      },
      [ok, completion](const std::optional<DatabaseError>& error) {
        answerOnMain(completion, *ok && !error);
      });
}

void AuthDBStorage::deleteAccount(const std::shared_ptr<LoggedInAccount>& account, Completion completion) {
  if (!queue_ || !account) return;
  auto uid = account->uid();
  platform::Value uidValue = uid ? platform::Value(static_cast<int64_t>(*uid)) : platform::Value();
  auto ok = std::make_shared<bool>(false);
  queue_->inTransaction(
      [uidValue, uid, ok](FMDatabase* db, bool* rollback) {
        *ok = db && db->executeUpdate(kDeleteAccount, {uidValue});
        if (!*ok) {
          logError("AuthDBStorage::deleteAccount", "Failed to delete data from Accounts, uid:%s, error:%s",
                   uid ? std::to_string(*uid).c_str() : "(null)",
                   db ? db->lastErrorMessage().c_str() : "no database");
          *rollback = true;
        }
      },
      [ok, completion](const std::optional<DatabaseError>& error) {
        answerOnMain(completion, *ok && !error);
      });
}
