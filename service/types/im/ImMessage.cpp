/*
 * Decides which state changes a message accepts, stores and announces the accepted ones, and
 * defines when two messages are equal and how they sort. setMsgState picks the rule by message
 * type, checks and stores under stateLock_, and posts the old state after that lock is released.
 * The other fields are read one by one under a separate lock.
 */
#include "service/types/im/ImMessage.h"

#include "platform/core/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/types/im/ImNotifications.h"

namespace {

platform::Value stateValue(const std::optional<int32_t>& state) {
  return state ? platform::Value(*state) : platform::Value::null();
}

bool isIncomingState(int32_t state) { return state >= 100 && state <= 199; }

}  // namespace

ImMessage::ImMessage() { fields_.recvTime = platform::Date::now(); }

std::optional<int32_t> ImMessage::msgState() const {
  platform::MutexLock lock(stateLock_);
  return msgState_;
}

void ImMessage::setMsgStateDirectly(std::optional<int32_t> state) {
  platform::MutexLock lock(stateLock_);
  msgState_ = state;
}

bool ImMessage::canChangeMessageWithNewState(int32_t newState) const {
  platform::MutexLock lock(stateLock_);
  return canChangeMessageWithNewStateLocked(newState);
}

// The caller holds stateLock_, and msgDirection() takes fieldsLock_ inside it, so code holding
// fieldsLock_ must not go on to take stateLock_. An absent state counts as 0, which lets a first
// state of 200 or 100 pass the upward test.
bool ImMessage::canChangeMessageWithNewStateLocked(int32_t newState) const {
  const int32_t old = msgState_.value_or(0);
  const auto direction = msgDirection();
  if (direction == ImMessageDirectionOutgoing) {
    if (newState < ImMessageStateSending) {
      logError("ImMessage::canChangeMessageWithNewState", "Invalid state(%d) for an outgoing message",
               newState);
      return false;
    }
    // The upward test below would refuse 204 to 200, and a failed message could then not return to
    // sending.
    if (newState == ImMessageStateSending && old == ImMessageStateFailed) return true;  // a resend
    return old < newState;
  }
  if (direction == ImMessageDirectionIncoming) {
    if (!isIncomingState(newState)) {
      logError("ImMessage::canChangeMessageWithNewState", "Invalid state(%d) for an incoming message",
               newState);
      return false;
    }
    return old < newState;
  }
  return false;
}

bool ImMessage::canChangeLog(std::optional<int32_t> subType, std::optional<int32_t> direction,
                             std::optional<int32_t> oldState, int32_t newState) {
  if (subType != ImMessageSubTypeCallLog || direction != ImMessageDirectionIncoming) return false;
  if (!isIncomingState(newState)) {
    logError("ImMessage::canChangeLog", "Invalid state(%d) for an incoming call log", newState);
    return false;
  }
  return oldState.value_or(0) < newState;
}

void ImMessage::setMsgState(int32_t newState) {
  std::optional<int32_t> old;
  {
    // One lock spans check and store, so two threads cannot both pass the check against the same
    // old state.
    platform::MutexLock lock(stateLock_);
    const auto type = msgType();
    bool accepted;
    if (type == ImMessageTypeChat || type == ImMessageTypeChatOwnRequest) {
      accepted = canChangeMessageWithNewStateLocked(newState);
    } else if (type == ImMessageTypeCallLog) {
      accepted = canChangeLog(msgSubType(), msgDirection(), msgState_, newState);
    } else {
      // Other types, an absent one included, refuse incoming changes here without a log line; an
      // absent direction gets past this test but is refused by the chat rule.
      accepted = msgDirection() != ImMessageDirectionIncoming && canChangeMessageWithNewStateLocked(newState);
    }
    if (!accepted) return;
    old = msgState_;
    msgState_ = newState;
  }
  platform::Value info;
  info.set(kOldStateKey, stateValue(old));
  // The sender is null for a message that no shared_ptr owns.
  platform::NotificationCenter::defaultCenter().post(kImMessageStateChangeNotification,
                                                     weak_from_this().lock(), std::move(info));
}

bool ImMessage::isEqual(const ImMessage& other) const {
  // Without a peer or an id a message equals nothing, not even itself; absent directions count as
  // 0 and match each other.
  const auto peer = peerId(), id = msgId();
  return peer && id && peer == other.peerId() && id == other.msgId() &&
         msgDirection().value_or(0) == other.msgDirection().value_or(0);
}

std::weak_ordering ImMessage::compare(const ImMessage& other) const {
  const auto taken = takenOrder(), otherTaken = other.takenOrder();
  // false sorts before true, so a message without a place precedes one that has it.
  if (auto c = taken.has_value() <=> otherTaken.has_value(); c != 0) return c;
  if (auto c = taken.value_or(0) <=> otherTaken.value_or(0); c != 0) return c;
  const platform::Date epoch;
  if (auto c = recvTime().value_or(epoch) <=> other.recvTime().value_or(epoch); c != 0) return c;
  if (auto c = sendTime().value_or(epoch) <=> other.sendTime().value_or(epoch); c != 0) return c;
  return msgId().value_or(0) <=> other.msgId().value_or(0);
}
