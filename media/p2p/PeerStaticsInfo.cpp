/*
 * Keeps a peer's round trips and send/receive reports in bounded windows and turns them into the
 * orders peers are ranked by. Each sum changes in step with its deque, so averages and scores need
 * no walk over the entries. The proxy's retry pause is timed here too.
 */
#include "media/p2p/PeerStaticsInfo.h"

#include <algorithm>

#include "media/base/MediaPlatform.h"

uint32_t PeerStaticsInfo::averageRtt() const {
  return rtts.empty() ? 0 : rttSum / static_cast<uint32_t>(rtts.size());
}

void PeerStaticsInfo::addRtt(uint32_t ms) {
  rtts.push_back(ms);
  rttSum += ms;
  if (rtts.size() > kPeerRttWindow) {
    rttSum -= rtts.front();
    rtts.pop_front();
  }
}

void PeerStaticsInfo::addSendRecvCount(uint32_t sent, uint32_t received) {
  if (sends.empty()) received = sent;
  sends.push_back(sent);
  sendSum += sent;
  recvs.push_back(received);
  recvSum += received;
  if (sends.size() > kPeerCountWindow) {
    sendSum -= sends.front();
    sends.pop_front();
  }
  if (recvs.size() > kPeerCountWindow) {
    recvSum -= recvs.front();
    recvs.pop_front();
  }
}

uint32_t PeerLossScore(uint32_t sent, uint32_t received) {
  // Clamping keeps the unsigned subtraction from wrapping. The +1 and +2 rank a peer without
  // reports last: 0 of 0 gives 1/2, 500 per mille, the worst score.
  const float lost = static_cast<float>(sent - std::min(received, sent));
  const float perMille = (lost + 1.0f) / (static_cast<float>(sent) + 2.0f) * 1000.0f;
  const uint32_t l = static_cast<uint32_t>(perMille);
  if (l < 20) return 5 * l;
  if (l < 50) return 100 + 50 * (l - 20);
  if (l < 200) return 1600 + 500 * (l - 50);
  return 1000000;
}

bool ComparePeerStaticsInfoByLossRate::operator()(const PeerStaticsInfo* a, const PeerStaticsInfo* b) const {
  return PeerLossScore(a->sendSum, a->recvSum) < PeerLossScore(b->sendSum, b->recvSum);
}

bool ComparePeerStaticsInfoByRtt::operator()(const PeerStaticsInfo* a, const PeerStaticsInfo* b) const {
  return a->averageRtt() < b->averageRtt();
}

bool ServerNode::available() const {
  // Unsigned subtraction keeps the elapsed time right when the tick wraps.
  return failedTime_ == 0 || PlatTickCountMs() - failedTime_ > kServerNodeRetryMs;
}
