#pragma once
// One community notice the service pushed (or the local welcome notice): title, body, time and read mark,
// kept in the community store and shown on the community notices screen.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// One community notice: a system message the service pushed to the user (or the local welcome notice).
// Numbers are signed 32-bit values; absent values are stored as NULL and a NULL number reads back as 0.
class CommunityMessage : public platform::Object {
 public:
  std::string className() const override { return "CommunityMessage"; }

  // Heading of the notice.
  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> v) { title_ = std::move(v); }
  // Body of the notice (chat markup; may hold picture tags).
  const std::optional<std::string>& content() const { return content_; }
  void setContent(std::optional<std::string> v) { content_ = std::move(v); }
  // 0 for every notice the client creates.
  std::optional<int32_t> message_flag() const { return message_flag_; }
  void setMessage_flag(std::optional<int32_t> v) { message_flag_ = v; }
  // When the notice arrived on this device, seconds since 1970.
  std::optional<int32_t> time() const { return time_; }
  void setTime(std::optional<int32_t> v) { time_ = v; }
  // 0 for every notice the client creates.
  std::optional<int32_t> message_type() const { return message_type_; }
  void setMessage_type(std::optional<int32_t> v) { message_type_ = v; }
  // 0 unread, 1 read.
  std::optional<int32_t> read_status() const { return read_status_; }
  void setRead_status(std::optional<int32_t> v) { read_status_ = v; }
  // The service's id of the notice (0 for the welcome notice); the row's key.
  std::optional<int32_t> messageid() const { return messageid_; }
  void setMessageid(std::optional<int32_t> v) { messageid_ = v; }
  // Handling status; 0 for every notice the client creates.
  std::optional<int32_t> deal_status() const { return deal_status_; }
  void setDeal_status(std::optional<int32_t> v) { deal_status_ = v; }
  std::optional<int32_t> reserve1() const { return reserve1_; }
  void setReserve1(std::optional<int32_t> v) { reserve1_ = v; }
  std::optional<int32_t> reserve2() const { return reserve2_; }
  void setReserve2(std::optional<int32_t> v) { reserve2_ = v; }
  // Address of the notice's logo picture, when the service sends one.
  const std::optional<std::string>& reserve3() const { return reserve3_; }
  void setReserve3(std::optional<std::string> v) { reserve3_ = std::move(v); }

 private:
  std::optional<std::string> title_;
  std::optional<std::string> content_;
  std::optional<int32_t> message_flag_;
  std::optional<int32_t> time_;
  std::optional<int32_t> message_type_;
  std::optional<int32_t> read_status_;
  std::optional<int32_t> messageid_;
  std::optional<int32_t> deal_status_;
  std::optional<int32_t> reserve1_;
  std::optional<int32_t> reserve2_;
  std::optional<std::string> reserve3_;
};
