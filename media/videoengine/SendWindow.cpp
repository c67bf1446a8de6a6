/*
 * Keeps a record for each video packet, in the order added, until it is acknowledged or given up.
 * getNextSendInfo hands out the first record that is unsent or timed out, but leaves its count and
 * send time alone; saveResend must follow to update them. Acknowledgements find data records
 * through pending_ and only mark them, and releaseAcked then takes marked records off the front.
 * Parity packets (frame type 0) await no acknowledgement and move to done_ when handed out.
 * Finished records pass through sendDone, which tells the listener and lets go of the packet.
 */
#include "media/videoengine/SendWindow.h"

#include <vector>

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/OnPacketSendDoneListener.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PPackVideoStreamDataAck.h"
#include "media/videoengine/RTOProvider.h"

namespace videosdk {

namespace {

int32_t nowMs() { return int32_t(kivomobile::MachClock::instance()->tick()); }

// Signed 32-bit time arithmetic that wraps like the engine clock.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

constexpr int32_t kMaxResends = 2;  // a fourth transmission is the last

}  // namespace

SendWindow::SendWindow(RTOProvider* rtoProvider, OnPacketSendDoneListener* sendDoneListener)
    : rtoProvider_(rtoProvider), sendDoneListener_(sendDoneListener) {}

SendWindow::~SendWindow() = default;

void SendWindow::addNewFrame(std::shared_ptr<PPackVideoStreamData> packet) {
  if (!packet) return;
  auto record = std::make_shared<SendInfo>();
  record->packet = packet;
  record->enqueueTime = nowMs();
  // Indexed before the record joins window_, so an acknowledgement can find any data packet that
  // could have been handed out. Parity packets are not looked up and stay out of the map.
  if (packet->getFrameType() != 0) {
    platform::MutexLock lock(mapLock_);
    pending_.emplace(packet->seq, record);  // an entry already there stays
  }
  {
    platform::MutexLock lock(listLock_);
    window_.push_back(record);
  }
  // A frame is counted once, at its last segment; sendDone takes it off again on the same flag.
  if (packet->isSegmentEnd()) {
    platform::MutexLock lock(frameCountLock_);
    ++frameCount_;
    KIVO_RT_LOG('D', "addNewFrame to sendWindow count=%d", frameCount_);
  }
}

std::shared_ptr<SendInfo> SendWindow::getNextSendInfo(int32_t) {
  releaseAcked();
  const int32_t t = nowMs();
  std::shared_ptr<SendInfo> taken;
  {
    platform::MutexLock lock(listLock_);
    // Oldest first: a timed-out packet goes ahead of newer unsent ones, and the first unsent
    // packet ends the search.
    for (auto it = window_.begin(); it != window_.end(); ++it) {
      const Record& r = *it;
      if (r->sendCount == 0) {
        taken = r;
        // Leaving the window here is what keeps parity from being resent. r refers into the list
        // node, so it is copied to taken and done_ before the erase.
        if (r->packet->getFrameType() == 0) {
          platform::MutexLock doneLock(doneLock_);
          done_.push_back(r);
          window_.erase(it);
        }
        break;
      }
      if (r->acked) continue;
      // The extra delay applies to the first resend only. With a time-out of 200, a delay of 30
      // and a last send at 1000, the packet is due from 1231.
      const int32_t delay = r->sendCount == 1 ? int32_t(r->packet->addDelay) : 0;
      const int32_t rto = rtoProvider_ ? rtoProvider_->rto() : 0;
      if (wrapAdd(wrapAdd(rto, r->lastSendTime), delay) - t < 0) {
        KIVO_RT_LOG('D', "resend seq %ld, addDelay delat %d frame type %d", long(r->packet->seq), delay,
                    int(r->packet->getFrameType()));
        taken = r;
        break;
      }
    }
  }
  if (taken) taken->sendStamp = t;
  return taken;
}

void SendWindow::saveResend(std::shared_ptr<SendInfo> info, int32_t stamp) {
  if (!info) return;
  // Counts 0, 1 and 2 pass and become 1, 2 and 3; a fourth call finds 3 and gives the packet up
  // instead of recording it.
  if (info->sendCount > kMaxResends) {
    const uint16_t seq = info->packet ? info->packet->seq : 0;
    KIVO_RT_LOG('D', "saveResend: excee send limit: seq=%ld", long(seq));
    ++giveUpCount_;
    removeUntilIFrame(seq);
    return;
  }
  info->sendCount += 1;
  info->lastSendTime = stamp;
}

int32_t SendWindow::onAck(PPackVideoStreamDataAck& ack) {
  const int32_t result = acknowledge(ack.seq, int32_t(ack.timestampWord));
  for (int i = 1; i <= 8; ++i) {
    // Bit i - 1 stands for the packet 2 * i before ack.seq: with seq 100 and history 5 (bits 0 and
    // 2), 98 and 94 are acknowledged. The cast wraps below 0, and stamp -1 keeps these from
    // yielding a result.
    if (ack.history & (1 << (i - 1))) acknowledge(uint16_t(ack.seq - 2 * i), -1);
  }
  return result;
}

int32_t SendWindow::acknowledge(uint16_t seq, int32_t stamp) {
  int32_t result = 0;
  {
    platform::MutexLock lock(mapLock_);
    auto it = pending_.find(seq);
    if (it != pending_.end()) {
      SendInfo& r = *it->second;
      // A stamp older than the last send means an earlier transmission was acknowledged. Sent at
      // 1000, resent at 1300 and acknowledged for 1000 at 1320, the result is 20 ms; otherwise it
      // is 0.
      if (stamp > 0 && r.lastSendTime - stamp > 0) result = nowMs() - r.lastSendTime;
      // A marked record behind an unacknowledged one stays in the window, and the resend search
      // skips it.
      r.acked = true;
    }
  }
  releaseAcked();
  return result;
}

// Stops at the first record still waiting, so data packets are released in window order. Each
// round drops the locks before sendDone, because the listener must not run under them.
void SendWindow::releaseAcked() {
  for (;;) {
    Record front;
    {
      platform::MutexLock lock(listLock_);
      if (window_.empty()) break;
      front = window_.front();
      // Handed-out parity packets have left this list for the done list; one still here was never sent
      // and waits for its hand-out like an unacknowledged data packet.
      if (front->packet->getFrameType() == 0 || !front->acked) break;
      {
        platform::MutexLock mapLock(mapLock_);
        auto it = pending_.find(front->packet->seq);
        // Another record with the same sequence number may own the entry, so only the record's own
        // entry is erased.
        if (it != pending_.end() && it->second == front) pending_.erase(it);
      }
      window_.pop_front();
    }
    sendDone(front);
  }
  std::list<Record> done;
  {
    platform::MutexLock lock(doneLock_);
    done.swap(done_);
  }
  for (const auto& r : done) sendDone(r);
}

void SendWindow::sendDone(const Record& record) {
  // An empty packet marks a record already released, so its frame isn't taken off the count again.
  if (!record->packet) return;
  if (record->packet->isSegmentEnd()) {
    platform::MutexLock lock(frameCountLock_);
    --frameCount_;
    KIVO_RT_LOG('D', "frame senddone count=%d", frameCount_);
  }
  if (sendDoneListener_) sendDoneListener_->onPacketSendDone(record->packet);
  record->packet.reset();
}

// Removes the given-up packet with everything from after the last key frame end before it up to
// the next key frame start. If key packets sit at 0, 1 and 5 and packet 3 is given up, k is 1 and
// n is 5, so 2, 3 and 4 go. With no such bounds the range reaches the window's ends.
void SendWindow::removeUntilIFrame(uint16_t seq) {
  std::vector<Record> removed;
  {
    platform::MutexLock lock(listLock_);
    int f = -1, k = -1, index = 0;
    for (const auto& r : window_) {
      if (r->packet->seq == seq) {
        f = index;
        break;
      }
      if (r->packet->getFrameType() == 1 && r->packet->isFrameEnd) k = index;
      ++index;
    }
    if (f < 0) {
      KIVO_RT_LOG('D', "removeUntilIFrame not found: seq=%ld", long(seq));
      return;
    }
    int n = int(window_.size());
    index = 0;
    for (const auto& r : window_) {
      if (index > f && r->packet->getFrameType() == 1 && r->packet->isFrameStart) {
        n = index;
        break;
      }
      ++index;
    }
    const int from = k >= 0 ? k + 1 : 0;
    auto it = window_.begin();
    std::advance(it, from);
    for (int i = from; i < n; ++i) {
      Record r = *it;
      it = window_.erase(it);
      if (r->packet->getFrameType() != 0) {
        platform::MutexLock mapLock(mapLock_);
        auto p = pending_.find(r->packet->seq);
        if (p != pending_.end() && p->second == r) pending_.erase(p);
      }
      removed.push_back(std::move(r));
    }
  }
  for (const auto& r : removed) sendDone(r);
  // The removal may have brought acknowledged records to the front.
  releaseAcked();
  KIVO_RT_LOG('D', "removeUntilIFrame: seq=%ld, removedCount=%d", long(seq), int(removed.size()));
}

// Drops everything without telling the listener. Packets are reset as well, so a record still held
// by a caller ends up empty.
void SendWindow::clear() {
  {
    platform::MutexLock lock(listLock_);
    for (auto& r : window_) r->packet.reset();
    window_.clear();
  }
  {
    platform::MutexLock lock(mapLock_);
    pending_.clear();
  }
  {
    platform::MutexLock lock(doneLock_);
    for (auto& r : done_) r->packet.reset();
    done_.clear();
  }
  platform::MutexLock lock(frameCountLock_);
  frameCount_ = 0;
}

int32_t SendWindow::getFreeFrameCount() {
  platform::MutexLock lock(frameCountLock_);
  // Can go below 0 when more frames are waiting than the limit allows.
  return frameCountLimit_ - frameCount_;
}

int32_t SendWindow::getPendingCount() {
  platform::MutexLock lock(mapLock_);
  return int32_t(pending_.size());
}

void SendWindow::setFrameCountLimit(int32_t limit) {
  platform::MutexLock lock(frameCountLock_);
  frameCountLimit_ = limit;
  KIVO_RT_LOG('D', "setFrameCountLimit=%d", limit);
}

int32_t SendWindow::getGiveUpCount() { return giveUpCount_; }

}  // namespace videosdk
