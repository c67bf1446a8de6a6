/*
 * Keeps consecutively numbered records in a circular array, so that a sequence number is turned
 * into a slot by its distance from the oldest record, with no search.
 */
#include "media/videoengine/LinkPacketRingBuffer.h"

#include "media/runtime/RuntimeLog.h"

namespace videosdk {

void LinkPacketRingBuffer::push(const std::shared_ptr<LinkSendInfo>& record) {
  // The 16-bit difference lets 0 follow 65535 without a restart.
  if (head_ != tail_ && uint16_t(record->linkSeq - uint16_t(lastSeq_)) != 1) {
    tail_ = head_;
    lastSeq_ = 0;
  }
  slots_[size_t(tail_)] = record;
  tail_ = (tail_ + 1) % kSlots;
  lastSeq_ = int16_t(record->linkSeq);
  // Equal indexes mean empty, so a full ring gives up its oldest record and holds at most kSlots -
  // 1.
  if (tail_ == head_) {
    slots_[size_t(head_)].reset();
    head_ = (head_ + 1) % kSlots;
  }
}

int32_t LinkPacketRingBuffer::offsetOf(int32_t seq) const {
  if (head_ == tail_) return -1;
  // Modulo 65536: with 65534 at the head, seq 2 gives 4; a seq older than the head gives a large
  // distance, which the count check rejects.
  const int32_t d = uint16_t(seq - slots_[size_t(head_)]->linkSeq);
  return d < count() ? d : -1;
}

std::shared_ptr<LinkSendInfo> LinkPacketRingBuffer::get(int32_t seq) const {
  const int32_t d = offsetOf(seq);
  return d < 0 ? nullptr : slots_[size_t((head_ + d) % kSlots)];
}

std::shared_ptr<LinkSendInfo> LinkPacketRingBuffer::newest() const {
  return head_ == tail_ ? nullptr : slots_[size_t((tail_ + kSlots - 1) % kSlots)];
}

bool LinkPacketRingBuffer::isSendInFullSpeed(int32_t beginSeq, int32_t endSeq) const {
  const int32_t b = offsetOf(beginSeq), e = offsetOf(endSeq);
  if (b < 0 || e < 0) return false;
  if (e < b) {
    KIVO_RT_LOG('E', "isSendInFullSpeed error order beginSeq=%d,endSeq=%d", beginSeq, endSeq);
    return false;
  }
  int64_t sum = 0;
  // Both ends count: three records of interval 10 sent at 0, 12 and 28 give 30 >= 28, so true.
  for (int32_t i = b; i <= e; ++i) sum += slots_[size_t((head_ + i) % kSlots)]->interval;
  const auto& first = *slots_[size_t((head_ + b) % kSlots)];
  const auto& last = *slots_[size_t((head_ + e) % kSlots)];
  return sum >= int64_t(last.sendTime) - first.sendTime;
}

}  // namespace videosdk
