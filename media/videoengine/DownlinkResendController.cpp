/*
 * Each tick has two halves: handleSummary() updates the pending list from what arrived, then
 * resendPass() requests or gives up what is left. mPending stays ordered newest first, and both
 * the early break in markEarlierPacket() and the trimming from the back rely on that. Sequence
 * distances are taken modulo 65536, and one above kFarJump is read as lying in the other
 * direction. The mutex covers just mIncoming, so the rest of a tick runs without it.
 */
#include "media/videoengine/DownlinkResendController.h"

#include <algorithm>

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/IRTOProvider.h"

namespace videosdk {

namespace {
int32_t clockNow() { return int32_t(kivomobile::MachClock::instance()->tick()); }
// From 65534 to 4 this gives 6; from 4 to 65534 it gives 65530, far above kFarJump.
int32_t distance16(int32_t to, int32_t from) { return (to - from) & 0xFFFF; }
// Bit k - 1 stands for the packet 2k before the one carrying the status, with k at least 1; k = 12
// falls back to bit 7.
bool bitOf(uint8_t status, int32_t k) { return (status >> (k <= 8 ? k - 1 : 7)) & 1; }
}  // namespace

DownlinkResendController::DownlinkResendController(IResendVideoDataSender* connector, IRTOProvider* connectorRto,
                                                   ILastPlaySeqProvider* player)
    : mConnector(connector), mConnectorRto(connectorRto), mPlayer(player) {
  mTimer.addTimer(this);
  mTimer.start();
}

DownlinkResendController::~DownlinkResendController() {
  // The timer goes first, because a tick walks mPending and uses the pointers cleared below.
  mTimer.removeTimer(this);
  mTimer.stop();
  mPending.clear();
  mConnector = nullptr;
  mPlayer = nullptr;
}

void DownlinkResendController::start() {
  mTimer.addTimer(this);
  mTimer.start();
}

// Pending entries, counters and mLastSeq survive, and packets still queue up, so a later start()
// carries on from them.
void DownlinkResendController::stop() {
  mTimer.removeTimer(this);
  mTimer.stop();
}

void DownlinkResendController::onVideoPacket(const PPackVideoStreamData& packet) {
  if (packet.isResendPack())
    KIVO_RT_LOG('I', "[downlink]recv resend pack seq:%d, frame seq:%u", int(packet.seq),
                unsigned(packet.frameSeq));
  platform::MutexLock lock(mMutex);
  mIncoming.emplace_front(packet);
}

int32_t DownlinkResendController::connectorRto() { return mConnectorRto ? mConnectorRto->rto() : 0; }

void DownlinkResendController::onTimer() {
  std::list<PPackVideoStreamDataInfo> summaries;
  {
    platform::MutexLock lock(mMutex);
    summaries.swap(mIncoming);
  }
  // Packets were pushed at the front, so the backward walk restores arrival order; otherwise an
  // ordinary run would look like late packets.
  for (auto it = summaries.rbegin(); it != summaries.rend(); ++it) handleSummary(*it);
  resendPass();
}

void DownlinkResendController::handleSummary(const PPackVideoStreamDataInfo& info) {
  const int32_t s = info.seq;
  const int32_t f = int32_t(info.frameSeq);
  if (mLastSeq == -1) {
    mLastSeq = s;
    mLastFrameSeq = f;
    return;
  }
  const int32_t back = distance16(mLastSeq, s);
  const int32_t ahead = distance16(s, mLastSeq);
  if (back <= kFarJump) {  // late, resent or repeated
    markEarlierPacket(s, info.status);
    return;
  }
  if (ahead <= kFarJump) {
    // Entries over 1000 behind must go before the marking below, which would take them for packets
    // after s.
    while (!mPending.empty() && distance16(s, mPending.back()->seq) > kFarJump) {
      KIVO_RT_LOG('I', "DownlinkResendController remove lastseq %d, curseq %d", mPending.back()->seq, s);
      mPending.pop_back();
      ++mPacketLossNum;
    }
    markEarlierPacket(s, info.status);
    // Sequence numbers step by 2, so ahead = 6 means 2 missing and ahead = 2 none. A wider gap
    // adds no entries, yet mLastSeq still moves on.
    if (ahead <= kMaxGap) addEntries((ahead - 1) / 2, info);
    mLastSeq = s;
    mLastFrameSeq = f;
    return;
  }
  mPending.clear();  // re-based: not counted as lost
  KIVO_RT_LOG('I', "clear queue");
  mLastSeq = s;
  mLastFrameSeq = f;
}

void DownlinkResendController::addEntries(int32_t n, const PPackVideoStreamDataInfo& info) {
  const int32_t now = clockNow();
  int32_t next = mLastSeq;
  // With mLastSeq 102 and s = 108, n is 2: first 104 with k = 2, then 106 with k = 1.
  for (int32_t i = 1; i <= n; ++i) {
    next = (next + 2) & 0xFFFF;
    const int32_t k = n - i + 1;  // the packet s - 2k
    auto entry = std::make_unique<DownlinkResendEntry>();
    entry->seq = next;
    // The lost packet's own frame is not known here, so the frame of the packet that revealed the
    // gap stands in.
    entry->frameSeq = int32_t(info.frameSeq);
    entry->fromUid = info.fromUid;
    entry->inServer = bitOf(info.status, k);
    entry->lastSendTime = now;
    // The first request raises this to 0, so a limit of 3 allows four requests and a limit of 5
    // allows six.
    entry->sendCount = -1;
    if (!entry->inServer)
      KIVO_RT_LOG('I', "downlink resend seq=%d , sendCount=%d not in server", entry->seq, entry->sendCount);
    if (mPending.size() > kMaxPending) {
      mPending.pop_back();
      ++mPacketLossNum;
    }
    mPending.push_front(std::move(entry));
  }
}

void DownlinkResendController::markEarlierPacket(int32_t seq, uint8_t status) {
  std::list<int32_t> arrived;
  for (auto& e : mPending) {
    const int32_t d = distance16(seq, e->seq);
    if (d > kFarJump) continue;  // the entry lies after seq
    const int32_t k = d / 2;
    // Later entries are older still, so their k can only grow.
    if (k > 8) break;
    if (k == 0) {
      KIVO_RT_LOG('I', "DownlinkResendController markEarlierPacket:remove packet from queue seq %d", e->seq);
      arrived.push_back(e->seq);
    } else if (bitOf(status, k) && !e->inServer) {
      e->inServer = true;
      // Restarting at 0 selects the short wait and would let the entry reach count 1 twice; the
      // flag keeps sendRequest() from counting it again.
      if (e->sendCount > 0) e->switched = true;
      e->sendCount = 0;
    }
  }
  // Erasing inside the loop above would invalidate its iterator. Arrived packets do not count as
  // lost.
  removeScheduled(arrived, true);
}

void DownlinkResendController::removeScheduled(const std::list<int32_t>& seqs, bool logDeletion) {
  if (seqs.empty()) return;
  for (auto it = mPending.begin(); it != mPending.end();) {
    if (std::find(seqs.begin(), seqs.end(), (*it)->seq) != seqs.end()) {
      if (logDeletion) KIVO_RT_LOG('I', "DownlinkResendController deleteUnusedDownlinkResendEntry seq %d", (*it)->seq);
      it = mPending.erase(it);
    } else {
      ++it;
    }
  }
}

void DownlinkResendController::resendPass() {
  const int32_t now = clockNow();
  const int32_t played = mPlayer ? mPlayer->lastPlaySeq() : -1;
  // Without a playing position nothing is requested or given up, though entries keep their ages.
  if (played == -1) return;
  std::list<int32_t> givenUp;
  for (auto& e : mPending) {
    if (e->frameSeq <= played || (e->inServer && e->sendCount == kHeldMaxSends) ||
        (!e->inServer && e->sendCount == kNotHeldMaxSends)) {
      givenUp.push_back(e->seq);
      ++mPacketLossNum;
      KIVO_RT_LOG('I', "remove resend packet seq %d , nextFrameSeq %d , resendTimes %d , curFrameSeq %d , in server %d ",
                  e->seq, e->frameSeq, e->sendCount, played, int(e->inServer));
      continue;
    }
    int64_t wait;
    if (!e->inServer) {
      // Loaded once, so the null test and the call use the same pointer even if another thread
      // replaces it.
      IRTOProvider* peer = mPeerRto.load();
      wait = int64_t(connectorRto()) + (peer ? peer->rto() : 0);
    } else {
      // The first request waits a full RTO from detection, the second 50 ms, later ones an RTO
      // again.
      wait = e->sendCount == 0 ? kHeldWaitMs : connectorRto();
    }
    // The clock wraps every 2^32 ms: compare the time since the last request, not the instants.
    if (int64_t(int32_t(uint32_t(now) - uint32_t(e->lastSendTime))) >= wait) {
      ++e->sendCount;
      e->lastSendTime = now;
      sendRequest(*e, now);
    }
  }
  removeScheduled(givenUp, true);
}

void DownlinkResendController::sendRequest(DownlinkResendEntry& entry, int32_t now) {
  if (!mConnector) return;
  mRequest.uid = entry.fromUid;
  mRequest.seq = uint16_t(entry.seq);
  mRequest.timestamp = uint32_t(now);
  kivomobile::sox::PackBuffer buffer;
  kivomobile::sox::Pack pack(buffer);
  mRequest.marshal(pack);
  mConnector->pushResendVideoData(reinterpret_cast<const uint8_t*>(pack.data()), pack.size());
  ++mResendNum;
  // Count 1 is the second request, so an entry asked for once does not add here.
  if (entry.sendCount == 1 && !entry.switched) ++mResendNoDupNum;
  KIVO_RT_LOG('I', "downlink resend seq=%d, sendCount=%d, , rto=%d", entry.seq, entry.sendCount, connectorRto());
}

}  // namespace videosdk
