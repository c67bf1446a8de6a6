#pragma once
// One scheduled programme of the live-show service (id, channel, status, reservations, start), kept in the
// live cache and shown by the programme and subscription screens.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One scheduled programme of the live-show service.
class ProgramInfo : public platform::Object {
 public:
  std::string className() const override { return "ProgramInfo"; }

  // How many users reserved the programme.
  std::optional<int64_t> reserveCount() const { return reserveCount_; }
  void setReserveCount(std::optional<int64_t> v) { reserveCount_ = v; }
  const std::optional<std::string>& info() const { return info_; }
  void setInfo(std::optional<std::string> v) { info_ = std::move(v); }
  std::optional<int64_t> status() const { return status_; }
  void setStatus(std::optional<int64_t> v) { status_ = v; }
  // The programme's id.
  std::optional<int64_t> aid() const { return aid_; }
  void setAid(std::optional<int64_t> v) { aid_ = v; }
  // Top channel of the programme.
  std::optional<int64_t> sid() const { return sid_; }
  void setSid(std::optional<int64_t> v) { sid_ = v; }
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> v) { name_ = std::move(v); }
  // Viewer count.
  std::optional<int64_t> users() const { return users_; }
  void setUsers(std::optional<int64_t> v) { users_ = v; }
  // Start time.
  std::optional<int64_t> start() const { return start_; }
  void setStart(std::optional<int64_t> v) { start_ = v; }
  std::optional<int64_t> subSid() const { return subSid_; }
  void setSubSid(std::optional<int64_t> v) { subSid_ = v; }
  // Whether the user has reserved it.
  std::optional<int64_t> reserved() const { return reserved_; }
  void setReserved(std::optional<int64_t> v) { reserved_ = v; }
  // Address of the programme's picture.
  const std::optional<std::string>& thumb() const { return thumb_; }
  void setThumb(std::optional<std::string> v) { thumb_ = std::move(v); }

 private:
  std::optional<int64_t> reserveCount_;
  std::optional<std::string> info_;
  std::optional<int64_t> status_;
  std::optional<int64_t> aid_;
  std::optional<int64_t> sid_;
  std::optional<std::string> name_;
  std::optional<int64_t> users_;
  std::optional<int64_t> start_;
  std::optional<int64_t> subSid_;
  std::optional<int64_t> reserved_;
  std::optional<std::string> thumb_;
};
