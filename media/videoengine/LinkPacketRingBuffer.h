#pragma once
// The recent transmissions of the modified TCP-friendly window, by link sequence number, telling at each
// feedback whether the window was sending at full speed since the previous one.
#include <array>
#include <cstdint>
#include <memory>

#include "media/videoengine/SendWindowTcpFriendly.h"

namespace videosdk {

class LinkPacketRingBuffer {
 public:
  static constexpr int32_t kSlots = 10000;

  // A record that does not directly follow the newest one restarts the ring; a full ring drops its oldest.
  void push(const std::shared_ptr<LinkSendInfo>& record);
  std::shared_ptr<LinkSendInfo> get(int32_t seq) const;
  // True when the nominal send intervals from beginSeq to endSeq cover the time between their transmissions.
  bool isSendInFullSpeed(int32_t beginSeq, int32_t endSeq) const;
  // The newest record, or empty.
  std::shared_ptr<LinkSendInfo> newest() const;
  int32_t count() const { return (tail_ - head_ + kSlots) % kSlots; }

 private:
  // Offset from head of seq, or -1.
  int32_t offsetOf(int32_t seq) const;

  std::array<std::shared_ptr<LinkSendInfo>, kSlots> slots_;
  int32_t head_ = 0;
  int32_t tail_ = 0;
  int16_t lastSeq_ = 0;
};

}  // namespace videosdk
