#pragma once
// The saved-accounts store: the "Accounts" table of its own SQLite file, which the account model reads for
// the accounts that signed in on this device and writes on every sign-in and removal.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/account/core/LoggedInAccount.h"

class FMDatabase;
class FMDatabaseAsyncQueue;

// The saved accounts: table "Accounts" of a SQLite file of their own, run on the file's database queue.
// The file holds password digests, so it is made readable by its owner only. Saves and deletes are queued
// and return at once; the list query blocks its caller until the queue has run it (never call it from the
// queue itself). When the file cannot be opened the store has no queue: the list is empty and saves and
// deletes do nothing.
class AuthDBStorage {
 public:
  using Completion = std::function<void(bool succeeded)>;
  using AccountList = std::vector<std::shared_ptr<LoggedInAccount>>;

  explicit AuthDBStorage(const std::string& path);
  ~AuthDBStorage();

  bool isOpen() const { return queue_ != nullptr; }

  // Every saved account, most recent sign-in first.
  AccountList loggedInAccoutList();
  // Inserts the account or replaces the row of its uid; a given completion is called on the main queue.
  void saveAccount(const std::shared_ptr<LoggedInAccount>& account, Completion completion = nullptr);
  // Deletes the row of the account's uid (a uid without a row succeeds).
  void deleteAccount(const std::shared_ptr<LoggedInAccount>& account, Completion completion = nullptr);

  // Creates the table at schema version 1.
  static bool upgradeToVersion1(FMDatabase* db);

 private:
  void migrate();

  std::shared_ptr<FMDatabaseAsyncQueue> queue_;
};
