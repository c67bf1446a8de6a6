#pragma once
// One buddy request, sent or received (peer, direction, state, kind, verification message, time, read mark),
// kept by the IM model and its store and listed by the friend assistant screen.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"

class ImUserInfo;

enum BuddyRequestDirection : int32_t {
  BuddyRequestDirectionSent = 1,
  BuddyRequestDirectionReceived = -1,
};

enum BuddyRequestState : int32_t {
  BuddyRequestStatePending = 0,
  BuddyRequestStateAccepted = 1,
  BuddyRequestStateRefused = 2,
  BuddyRequestStateIgnored = 3,
};

// One request to become buddies, sent or received. It leaves the pending state once and never changes again;
// accepted changes are posted as "BuddyRequestStateChangeNotification".
class BuddyRequest : public platform::Object {
 public:
  std::string className() const override { return "BuddyRequest"; }

  std::shared_ptr<ImUserInfo> peerInfo() const { return peerInfo_.get(); }
  void setPeerInfo(std::shared_ptr<ImUserInfo> v) { peerInfo_.set(std::move(v)); }
  std::optional<int32_t> direction() const { return direction_.get(); }
  void setDirection(std::optional<int32_t> v) { direction_.set(v); }
  std::optional<int32_t> state() const;
  // The checked change: any first state; from pending any other state; nothing after that.
  void setState(int32_t newState);
  // 0 ordinary, 1 made from the phone book.
  std::optional<int32_t> type() const { return type_.get(); }
  void setType(std::optional<int32_t> v) { type_.set(v); }
  std::optional<std::string> verificationMsg() const { return verificationMsg_.get(); }
  void setVerificationMsg(std::optional<std::string> v) { verificationMsg_.set(std::move(v)); }
  std::optional<std::string> invitationCode() const { return invitationCode_.get(); }
  void setInvitationCode(std::optional<std::string> v) { invitationCode_.set(std::move(v)); }
  std::optional<platform::Date> requestTime() const { return requestTime_.get(); }
  void setRequestTime(std::optional<platform::Date> v) { requestTime_.set(v); }
  // 0 not yet seen, 1 seen.
  std::optional<int32_t> readStatus() const { return readStatus_.get(); }
  void setReadStatus(std::optional<int32_t> v) { readStatus_.set(v); }

  // One user has at most one request in each direction.
  bool isEqual(const BuddyRequest& other) const;

 private:
  // Taken alone: observers of the state notification, posted after it is let go, read the state again.
  mutable platform::Mutex stateLock_;
  std::optional<int32_t> state_ GUARDED_BY(stateLock_);
  AtomicValue<std::shared_ptr<ImUserInfo>> peerInfo_;
  AtomicValue<std::optional<int32_t>> direction_;
  AtomicValue<std::optional<int32_t>> type_;
  AtomicValue<std::optional<std::string>> verificationMsg_;
  AtomicValue<std::optional<std::string>> invitationCode_;
  AtomicValue<std::optional<platform::Date>> requestTime_;
  AtomicValue<std::optional<int32_t>> readStatus_;
};
