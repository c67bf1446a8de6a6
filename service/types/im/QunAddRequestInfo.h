#pragma once
// A request of another user to join a group the user administers (group, requester, message, time, read),
// kept by the group model and its store and listed by the friend assistant screen.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "service/types/account/AtomicValue.h"

// A request of another user to join a group the user administers.
class QunAddRequestInfo : public platform::Object {
 public:
  std::string className() const override { return "QunAddRequestInfo"; }

  std::optional<uint32_t> qunId() const { return qunId_.get(); }
  void setQunId(std::optional<uint32_t> v) { qunId_.set(v); }
  // When the request arrived here, seconds since 1970.
  std::optional<int64_t> timestamp() const { return timestamp_.get(); }
  void setTimestamp(std::optional<int64_t> v) { timestamp_.set(v); }
  std::optional<uint32_t> requestorUid() const { return requestorUid_.get(); }
  void setRequestorUid(std::optional<uint32_t> v) { requestorUid_.set(v); }
  std::optional<std::string> msg() const { return msg_.get(); }
  void setMsg(std::optional<std::string> v) { msg_.set(std::move(v)); }
  // 0 new, 1 read.
  std::optional<int32_t> status() const { return status_.get(); }
  void setStatus(std::optional<int32_t> v) { status_.set(v); }

 private:
  AtomicValue<std::optional<uint32_t>> qunId_;
  AtomicValue<std::optional<int64_t>> timestamp_;
  AtomicValue<std::optional<uint32_t>> requestorUid_;
  AtomicValue<std::optional<std::string>> msg_;
  AtomicValue<std::optional<int32_t>> status_;
};
