#include "media/p2p/P2PStaticsCollector.h"

#include <algorithm>

#include "media/base/MediaLog.h"
#include "media/protocol/QualityStatistics.h"

namespace {
constexpr int32_t kP2PModule = 100;
}

P2PStaticsCollector::P2PStaticsCollector(uint32_t appId, const P2PSessionIdentity& identity, P2PSessionHost* host)
    : appId_(appId), identity_(identity), host_(host) {}

void P2PStaticsCollector::addReceivedBytes(uint32_t n) {
  platform::MutexLock hold(lock_);
  receivedBytes_ += n;
  sessionReceivedBytes_ += n;
}

uint32_t P2PStaticsCollector::takeReceivedBytes() {
  platform::MutexLock hold(lock_);
  const uint32_t n = sessionReceivedBytes_;
  sessionReceivedBytes_ = 0;
  return n;
}

void P2PStaticsCollector::addVideoResend() {
  platform::MutexLock hold(lock_);
  ++videoResends_;
}

void P2PStaticsCollector::addUploadCount(uint32_t ssid, uint32_t n) {
  if (ssid >= kMaxSubStreams) return;
  platform::MutexLock hold(lock_);
  uploads_[ssid] += n;
}

void P2PStaticsCollector::setStreamSyncValue(uint64_t streamId, uint32_t v) {
  platform::MutexLock hold(lock_);
  syncValues_[streamId] = v;
}

void P2PStaticsCollector::setSubStreamDelay(uint64_t streamId, uint32_t ssid, uint32_t d) {
  platform::MutexLock hold(lock_);
  auto it = syncValues_.find(streamId);
  if (ssid < kMaxSubStreams && it != syncValues_.end() && uint32_t(d - it->second) < 600000) latestDelays_[ssid] = d;
}

void P2PStaticsCollector::addSubStreamDelay(uint32_t ssid, uint32_t d) {
  if (ssid >= kMaxSubStreams) return;
  platform::MutexLock hold(lock_);
  uint32_t& avg = status_[ssid].delay;
  avg = avg == 0 ? d : (avg + d) >> 1;
}

uint32_t P2PStaticsCollector::subStreamAverageDelay(uint32_t ssid) {
  platform::MutexLock hold(lock_);
  return ssid < kMaxSubStreams ? status_[ssid].delay : 0;
}

uint32_t P2PStaticsCollector::latestDelay(uint32_t ssid) {
  platform::MutexLock hold(lock_);
  return ssid < kMaxSubStreams ? latestDelays_[ssid] : 0;
}

void P2PStaticsCollector::resetStreams() {
  platform::MutexLock hold(lock_);
  syncValues_.clear();
  latestDelays_.fill(0);
  for (auto& s : status_) s.reset();
}

uint32_t P2PStaticsCollector::subStreamCount() {
  const uint32_t n = host_ ? host_->GetSubStreamCount(appId_) : 10;
  return std::min(n, kMaxSubStreams);
}

uint32_t P2PStaticsCollector::uploadUnevenness() {
  const uint32_t n = subStreamCount();
  std::array<uint32_t, kMaxSubStreams> uploads;
  {
    platform::MutexLock hold(lock_);
    uploads = uploads_;
  }
  uint32_t lo = 0xFFFFFFFFu, hi = 0;
  std::string text;
  for (uint32_t i = 0; i < n; ++i) {
    text += std::to_string(uploads[i]) + " ";
    lo = std::min(lo, uploads[i]);
    hi = std::max(hi, uploads[i]);
  }
  const uint32_t spread = hi - lo;
  text += std::to_string(spread);
  MediaLog(kMediaLogInfo, kP2PModule, "uploadTimes %s", text.c_str());
  return spread;
}

ProtocolPP2PStaticsPkg3* P2PStaticsCollector::PP2PStatics(bool send) {
  protocol::session::StatisticsMap first, second;
  const uint32_t n = subStreamCount();
  {
    platform::MutexLock hold(lock_);
    first[0] = duplicated_;
    first[1] = peerStreamBytes_;
    first[2] = peerVideoBytes_;
    first[3] = ownStreamBytes_;
    first[4] = serverVideoBytes_;
    first[5] = sentBytes_;
    first[6] = receivedBytes_;
    first[7] = videoResends_;
    first[8] = realUplinkSum_;
    first[9] = maxUplinkSum_;
    first[10] = publishersLost_;
    first[11] = subscribeFailures_;
    first[12] = subscribeSuccesses_;
    first[13] = invalid_;
    first[14] = daj_;
    first[16] = ssuf_;
    first[17] = proxySentBytes_;
    first[18] = proxyStreamBytes_;
    first[20] = issu_ ? 1 : 0;
    first[21] = isWanIp_ ? 1 : 0;
    first[22] = nodeCount_;
    first[23] = activeCount_;
    first[24] = passiveCount_;
    first[25] = passiveCount_ == 0 ? 1 : 0;
    first[26] = oddCount_;
    first[27] = ten_;
    first[28] = cen_;
    first[29] = punchesStarted_;
    first[30] = punchesGivenUp_;
    first[31] = linkLoggedIn_ ? 1 : 0;
    uint32_t smd = 0, smdp = 0;
    for (uint32_t i = 0; i < n; ++i) smd = std::max(smd, status_[i].delay), smdp = std::max(smdp, latestDelays_[i]);
    first[50] = smd;
    first[51] = alf_;
    first[52] = smdp;
    second[80] = spl_;
    second[81] = lpc_;
    second[82] = wd_;
    second[83] = jitterDelay_.getDelay();
    second[84] = transportDelay_.getDelay();
    second[85] = uplinkSent_;
    second[86] = uplinkReceived_;
  }
  second[87] = first[5] > 160000 ? 1 : 0;
  second[88] = first[6] > 160000 ? 1 : 0;
  second[89] = uploadUnevenness();
  auto* message = NewProtocolPP2PStaticsPkg3(appId_, identity_.subSid, identity_.uid, first, second, std::string());
  if (send) {
    auto f = [&](uint32_t k) { return first[k]; };
    auto s = [&](uint32_t k) { return second[k]; };
    MediaLog(kMediaLogInfo, kP2PModule,
             "PP2PStatics: sid %u, subSid %u, uid %u, seqRdd %u, ipn %u, ptsf %u, pvsf %u, stsf %u, svsf %u, "
             "suf %u, sdf %u, varc %u, russ %u, muss %u, issu %u, iwi %u, tpn %u, apn %u, ppn %u, iopo %u, "
             "wnpn %u, ten %u, cen %u, trypn %u, pfn %u, udp:%u, smd: %u, smdp:%u, alf: %u, stot %u, sft %u, "
             "sst %u, daj %u, spl %u, lpc %u, wd %u, vj %u, td %u, sc %u, rc %u, und %u, spsuf %u, spsdf %u, "
             "ssuf %u",
             identity_.topSid, identity_.subSid, identity_.uid, f(0), f(13), f(1), f(2), f(3), f(4), f(5), f(6),
             f(7), f(8), f(9), f(20), f(21), f(22), f(23), f(24), f(25), f(26), f(27), f(28), f(29), f(30), f(31),
             f(50), f(52), f(51), f(10), f(11), f(12), f(14), s(80), s(81), s(82), s(83), s(84), s(85), s(86),
             s(89), f(17), f(18), f(16));
  }
  resetCycle();
  return message;
}

void P2PStaticsCollector::resetCycle() {
  platform::MutexLock hold(lock_);
  duplicated_ = invalid_ = peerStreamBytes_ = peerVideoBytes_ = ownStreamBytes_ = serverVideoBytes_ = 0;
  sentBytes_ = receivedBytes_ = videoResends_ = realUplinkSum_ = maxUplinkSum_ = 0;
  publishersLost_ = subscribeFailures_ = subscribeSuccesses_ = 0;
  cen_ = wd_ = ssuf_ = proxySentBytes_ = proxyStreamBytes_ = 0;
  linkLoggedIn_ = false;
  uplinkSent_ = uplinkReceived_ = 0;
  uploads_.fill(0);
  latestDelays_.fill(0);
  for (auto& s : status_) s.delay = 0;
  lpc_ = alf_ = spl_ = daj_ = 0;
  jitterDelay_.reset();
  transportDelay_.reset();
}
