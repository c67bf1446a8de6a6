#pragma once
// One automatic friend search through the address book, chained on the phone-book model's progress events:
// read, upload new numbers, search, so that matching contacts become friend recommendations.
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

// One automatic friend search through the address book: the phone-book model reads it, uploads the
// numbers that are new and searches in automatic mode, so that up to five contacts become friend
// recommendations. The stages are chained on the model's progress events; the watch ends with the search
// answer, a failure, or 60 s after the start. The object never restarts: a new search needs a new object.
// Every step reaches the model of the signed-in user through PhoneBookModel::sharedObject. Main thread.
class AutoSearchNewFriendByPhone : public platform::Object {
 public:
  static constexpr double kTimeoutSeconds = 60.0;

  // Starts the search.
  AutoSearchNewFriendByPhone();
  ~AutoSearchNewFriendByPhone() override;
  AutoSearchNewFriendByPhone(const AutoSearchNewFriendByPhone&) = delete;
  AutoSearchNewFriendByPhone& operator=(const AutoSearchNewFriendByPhone&) = delete;
  std::string className() const override { return "AutoSearchNewFriendByPhone"; }

  void onPhoneBookProgressNotification(const platform::Notification& notification);
  // Stops following the events.
  void timeout();
  // Whether the events are still followed.
  bool isWatching() const { return watching_; }

 private:
  void finish();

  bool watching_ = false;
};
