/*
 * Moves a request's state under its lock, then announces each accepted change together with the
 * old state.
 */
#include "service/types/im/BuddyRequest.h"

#include "platform/foundation/NotificationCenter.h"
#include "service/types/im/ImNotifications.h"
#include "service/types/im/ImUserInfo.h"

std::optional<int32_t> BuddyRequest::state() const {
  platform::MutexLock lock(stateLock_);
  return state_;
}

void BuddyRequest::setState(int32_t newState) {
  std::optional<int32_t> old;
  {
    platform::MutexLock lock(stateLock_);
    old = state_;
    // Pending to Accepted passes; Pending to Pending or Accepted to Refused returns here and posts
    // nothing.
    if (old && !(*old == BuddyRequestStatePending && newState != BuddyRequestStatePending)) return;
    state_ = newState;
  }
  platform::Value info;
  // Null marks a first state, distinct from pending's 0.
  info.set(kOldStateKey, old ? platform::Value(*old) : platform::Value::null());
  platform::NotificationCenter::defaultCenter().post(kBuddyRequestStateChangeNotification,
                                                     weak_from_this().lock(), std::move(info));
}

bool BuddyRequest::isEqual(const BuddyRequest& other) const {
  // A missing peer on either side makes the requests unequal; a missing direction counts as 0.
  const auto mine = peerInfo(), theirs = other.peerInfo();
  return mine && theirs && mine->isEqual(*theirs) && direction().value_or(0) == other.direction().value_or(0);
}
