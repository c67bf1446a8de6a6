/*
 * Keeps the records a client needs to receive sub-streams from peers and pass them on. The parts
 * are linked by sequences and ticks: a publisher's progress gives the point to subscribe from, a
 * subscriber's starting sequences decide which packets it is relayed, and measured delays and
 * failures rank the candidates to subscribe from next. Callers pass in the current tick, and ages
 * are unsigned 32-bit differences. 0xFFFFFFFF stands for "no sequence", "no average" or "unusable
 * score", so it has to be tested before any arithmetic or comparison. Nothing here locks, so calls
 * on one object must not overlap.
 */
#include "media/p2p/P2PRecords.h"




#include <algorithm>
#include <cstdlib>

#include "media/base/MediaPlatform.h"
#include "media/p2p/PeerStaticsInfo.h"

// ---- JitterDelayState

void JitterDelayState::raise(uint32_t v) {
  // At the cap the delay stays the same, but a larger v still restarts the sample window.
  if (delay < v) {
    delay = std::min(v, maxDelay);
    // The first packet's play-out stamp moves with the delay. Samples taken against the old delay
    // are dropped.
    m_firstAddStamp = m_firstRecvStamp + delay;
    resetWindow();
  }
}

void JitterDelayState::lower(uint32_t v) {
  if (delay > v) {
    delay = std::max(v, minDelay);
    m_firstAddStamp = m_firstRecvStamp + delay;
    resetWindow();
  }
}

// The lateness limit of 500 is fixed and independent of the delay. With delay 200, a jitter of 280
// changes nothing, 350 raises the delay to 350 but is not late, and 900 is late and raises the
// delay as far as maxDelay allows.
bool JitterDelayState::lateTest(int32_t jitter) {
  if (int64_t(delay) < int64_t(jitter)) {
    const bool late = uint32_t(jitter) > 500;
    if (int64_t(jitter) > int64_t(delay) + 100) raise(uint32_t(jitter));
    return late;
  }
  return false;
}

// Moves the delay to the largest jitter of the window, within the two limits. A window without
// samples still holds -60000 and so falls back to minDelay, as does one in which every packet came
// early.
void JitterDelayState::adjustWindow() {
  const int32_t m = maxJitter;
  if (m < 0 || uint32_t(m) < minDelay)
    lower(minDelay);
  else if (uint32_t(m) < delay)
    lower(uint32_t(m));
  else if (uint32_t(m) > delay)
    raise(uint32_t(m));
  // raise() and lower() reset the window only when their condition holds, so this covers the case
  // where the delay already fits.
  resetWindow();
}

// ---- PublisherInfo

uint32_t PublisherInfo::getLastSeq(uint64_t streamId) const {
  auto it = lastSeqs.find(streamId);
  return it == lastSeqs.end() ? kNoSeq : it->second;
}

uint32_t PublisherInfo::getSavedSeq(uint64_t streamId) const {
  auto it = savedSeqs.find(streamId);
  return it == savedSeqs.end() ? kNoSeq : it->second;
}

// Returns true for a stream's first sequence and for each larger one. A duplicate or a smaller,
// reordered sequence leaves the entry alone and returns false.
bool PublisherInfo::updateLastSeq(uint64_t streamId, uint32_t seq) {
  auto [it, inserted] = lastSeqs.emplace(streamId, seq);
  if (inserted) return true;
  if (seq > it->second) {
    it->second = seq;
    return true;
  }
  return false;
}

void PublisherInfo::getSubscribeSeqs(P2PStreamSeqs& out) const {
  for (const auto& [id, last] : lastSeqs) {
    // kNoSeq is the largest uint32_t, so std::max would pick it over a real sequence; hence the
    // test. Streams that have only a saved sequence are not added to out.
    const uint32_t saved = getSavedSeq(id);
    out[id] = saved != kNoSeq ? std::max(last, saved) : last;
  }
}

void PublisherInfo::eraseStreams(const std::set<uint64_t>& ids) {
  for (uint64_t id : ids) lastSeqs.erase(id), savedSeqs.erase(id);
}

void PublisherInfo::clampRequestSeqs(P2PStreamSeqs& requested) const {
  for (auto& [id, seq] : requested) {
    const uint32_t mine = getLastSeq(id);
    // Pulls back a request that runs more than 100000 ahead of what was received. With mine at
    // 500, a request for 200000 becomes 500, while 100500 is kept. Testing seq > mine first keeps
    // the subtraction from wrapping.
    if (mine != kNoSeq && seq != kNoSeq && seq > mine && seq - mine > 100000) seq = mine;
  }
}

bool PublisherInfo::isDue(uint32_t period, uint32_t now) const {
  // A subscribeTime later than now would make the difference wrap to a huge age, so it is ruled
  // out before subtracting.
  return state == 2 && !isBiggerUint32(subscribeTime, now) && now - subscribeTime >= period;
}

// ---- StreamInfo

bool StreamInfo::addAccepted(uint32_t uid, const std::vector<uint32_t>& downstream, const P2PStreamSeqs& seqs) {
  // A second accept of the same uid changes nothing; replaceDownstream() is the way to change its
  // list.
  if (accepted_.count(uid)) return false;
  Tree tree{downstream, seqs};
  // The subscriber itself always lies below this client, whatever list it sent.
  if (std::find(tree.downstream.begin(), tree.downstream.end(), uid) == tree.downstream.end())
    tree.downstream.push_back(uid);
  // Counts every mention, including repeats within one list. remove() walks the same stored list,
  // so the counts balance.
  for (uint32_t member : tree.downstream) ++members_[member];
  subscribing_.erase(uid);
  accepted_.emplace(uid, std::move(tree));
  return true;
}

bool StreamInfo::addSubscriberNew(uint32_t uid) {
  auto it = subscribing_.find(uid);
  if (it == subscribing_.end() || accepted_.count(uid)) return false;
  // The sequences are moved out before the erase destroys their entry.
  P2PStreamSeqs seqs = std::move(it->second);
  subscribing_.erase(it);
  return addAccepted(uid, {uid}, seqs);
}

// Drops a pending request too, but returns true only if the uid had been accepted. A member
// becomes a leaver when the last list naming it goes; one still named by another tree stays a
// member.
bool StreamInfo::remove(uint32_t uid, uint32_t now) {
  subscribing_.erase(uid);
  auto it = accepted_.find(uid);
  if (it == accepted_.end()) return false;
  for (uint32_t member : it->second.downstream) {
    auto m = members_.find(member);
    if (m != members_.end() && --m->second == 0) {
      members_.erase(m);
      leavers_[member] = now;
    }
  }
  accepted_.erase(it);
  return true;
}

// Leaves out untouched when the uid is neither accepted nor pending.
void StreamInfo::copySeqs(uint32_t uid, P2PStreamSeqs& out) const {
  if (auto it = accepted_.find(uid); it != accepted_.end())
    out = it->second.seqs;
  else if (auto s = subscribing_.find(uid); s != subscribing_.end())
    out = s->second;
}

bool StreamInfo::replaceDownstream(uint32_t uid, const std::vector<uint32_t>& downstream, uint32_t now) {
  auto it = accepted_.find(uid);
  if (it == accepted_.end()) return false;
  // Copied because remove() destroys the tree that holds them. Members that no other tree names
  // are stamped as leavers by that call, even if the new list names them again.
  P2PStreamSeqs seqs = it->second.seqs;
  remove(uid, now);
  return addAccepted(uid, downstream, seqs);
}

// A member that left at 5000 is kept at 24999 and dropped at 25000.
void StreamInfo::expire(uint32_t now) {
  for (auto it = leavers_.begin(); it != leavers_.end();)
    it = now - it->second >= 20000 ? leavers_.erase(it) : std::next(it);
}

// Adds to out without clearing it, so exclusions from several sources can be gathered in one set.
void StreamInfo::collectExcluded(std::set<uint32_t>& out) const {
  for (const auto& m : members_) out.insert(m.first);
  for (const auto& l : leavers_) out.insert(l.first);
}

std::vector<uint32_t> StreamInfo::treeMembers() const {
  std::vector<uint32_t> out;
  for (const auto& m : members_) out.push_back(m.first);
  return out;
}

std::vector<uint32_t> StreamInfo::acceptedUids() const {
  std::vector<uint32_t> out;
  for (const auto& a : accepted_) out.push_back(a.first);
  return out;
}

// Adds direct subscribers only, not the members below them. An uplink resend goes to all of them;
// otherwise a subscriber gets the packet if it gave no start for the stream or if seq lies beyond
// that start.
void StreamInfo::relayTargets(uint64_t streamId, uint32_t seq, bool uplinkResend,
                              std::set<uint32_t>& targets) const {
  for (const auto& [uid, tree] : accepted_) {
    if (targets.count(uid)) continue;
    if (uplinkResend) {
      targets.insert(uid);
      continue;
    }
    auto it = tree.seqs.find(streamId);
    if (it == tree.seqs.end() || it->second == kNoSeq || isBiggerUint32(seq, it->second)) targets.insert(uid);
  }
}

void StreamInfo::clearLists() {
  leavers_.clear();
  members_.clear();
  // Subscribers and their sequences survive. Their lists must be emptied together with members_,
  // or a later remove() would take off counts that these lists no longer hold.
  for (auto& [uid, tree] : accepted_) tree.downstream.clear();
}

// ---- SubscriberInfo

bool SubscriberInfo::isSubscribing(uint8_t ssid) const {
  auto it = entries.find(ssid);
  return it != entries.end() && it->second.first == 1;
}

// Only entries in state 1 time out; entries in other states stay until removed by ssid.
void SubscriberInfo::expire(uint32_t now) {
  for (auto it = entries.begin(); it != entries.end();)
    it = it->second.first == 1 && now - it->second.second >= kTimeoutMs ? entries.erase(it) : std::next(it);
}

// Prefers the lowest ssid still in state 1, then the entry with the smallest tick, where a tie
// goes to the lower ssid. 0xFF means there are no entries.
uint8_t SubscriberInfo::pickSsid() const {
  if (entries.empty()) return 0xFF;
  for (const auto& [ssid, e] : entries)
    if (e.first == 1) return ssid;
  auto oldest = entries.begin();
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (it->second.second < oldest->second.second) oldest = it;
  return oldest->first;
}

// ---- PacketSeqSegment

void PacketSeqSegment::record(uint32_t uid, const P2PStreamSeqs& from, const P2PStreamSeqs& to,
                              uint32_t subStreamNum, uint32_t now) {
  std::map<uint64_t, std::pair<uint32_t, uint32_t>> ranges;
  for (const auto& [id, toSeq] : to) {
    if (toSeq == kNoSeq) continue;
    auto f = from.find(id);
    // Without a known start the range reaches back ten rounds of the sub-streams: toSeq 120 with
    // 10 sub-streams starts at 20, which covers 21 to 120.
    const uint32_t fromSeq = f == from.end() || f->second == kNoSeq ? toSeq - 10 * subStreamNum : f->second;
    if (isBiggerUint32(toSeq, fromSeq)) ranges[id] = {fromSeq, toSeq};
  }
  // The tick in the upper half sorts the records by time, which expire() relies on. A second
  // record for the same uid in the same tick replaces the first.
  if (!ranges.empty()) records_[uint64_t(now) << 32 | uid] = std::move(ranges);
}

void PacketSeqSegment::targets(uint64_t streamId, uint32_t seq, std::set<uint32_t>& out) const {
  for (const auto& [key, ranges] : records_) {
    const uint32_t uid = uint32_t(key);
    if (out.count(uid)) continue;
    auto it = ranges.find(streamId);
    // The range excludes its start, which the peer already has, and includes its end.
    if (it != ranges.end() && isBiggerUint32(seq, it->second.first) && isEqualOrBiggerUint32(it->second.second, seq))
      out.insert(uid);
  }
}

void PacketSeqSegment::expire(uint32_t now) {
  // The oldest record comes first, so the loop can stop at the first one still young enough.
  while (!records_.empty() && now - uint32_t(records_.begin()->first >> 32) >= kLifetimeMs)
    records_.erase(records_.begin());
}

// ---- StreamTransportDelay

void StreamTransportDelay::push(std::deque<uint32_t>& w, uint64_t& sum, uint32_t v) {
  // Keeps sum equal to the total of the window, so an average needs no walk over the samples.
  w.push_back(v);
  sum += v;
  if (w.size() > kWindow) {
    sum -= w.front();
    w.pop_front();
  }
}

void StreamTransportDelay::add(uint32_t d) {
  if (d >= kMaxDelay) return;
  push(raw_, rawSum_, d);
  push(effective_, effectiveSum_, d);
}

void StreamTransportDelay::addResendPenalty() {
  // Only the effective window takes the penalty. With 20 samples of 100 in both, one penalty
  // pushes 1100 in place of a 100 and lifts the effective average to 150, while the raw one stays
  // at 100.
  if (!raw_.empty()) push(effective_, effectiveSum_, rawAverage() + 1000);
}

// ---- PublisherCandidateTable

namespace {
void pushWindow(std::deque<uint32_t>& w, uint32_t v) {
  w.push_back(v);
  if (w.size() > PublisherCandidateTable::kWindow) w.pop_front();
}
// An empty window gives 0xFFFFFFFF, which score() tells apart from a real delay of 0.
uint32_t windowAverage(const std::deque<uint32_t>& w) {
  if (w.empty()) return 0xFFFFFFFFu;
  uint64_t sum = 0;
  for (uint32_t v : w) sum += v;
  return uint32_t(sum / w.size());
}
// Delays of received packets carry an offset of 10000 ms (so that a clock step back stays positive).
uint32_t withoutOffset(uint32_t d) { return d == 0xFFFFFFFFu ? d : d > 10000 ? d - 10000 : 0; }
}  // namespace

// The table keeps the stats pointer without owning it and reads it in later calls, so the record
// must outlive the candidate. Adding a known uid keeps its old pointer and history.
void PublisherCandidateTable::add(uint32_t uid, const PeerStaticsInfo* stats) {
  if (candidates_.count(uid)) return;
  PublisherCandidate c;
  c.uid = uid;
  c.stats = stats;
  if (isProxyUid(uid)) {
    c.subscribeLatency = 0;
    c.peerDelays.push_back(0);
  }
  candidates_.emplace(uid, std::move(c));
}

void PublisherCandidateTable::reset() {
  for (auto it = candidates_.begin(); it != candidates_.end();)
    it = isProxyUid(it->first) ? std::next(it) : candidates_.erase(it);
}

// A tick of 0 reports success, any other tick a failure at that time. A success takes back one
// failure, and the candidate stays blocked until the count reaches 0.
void PublisherCandidateTable::recordResult(uint32_t uid, uint32_t tick) {
  auto it = candidates_.find(uid);
  if (it == candidates_.end()) return;
  PublisherCandidate& c = it->second;
  if (tick == 0) {
    if (c.failureCount > 0) --c.failureCount;
    if (c.failureCount == 0) c.failureTime = 0;
  } else {
    c.failureTime = tick;
    c.failureCount = std::min<uint32_t>(c.failureCount + 1, 3);
  }
}

void PublisherCandidateTable::addSubscribeLatency(uint32_t uid, uint32_t ms) {
  // Each sample weighs half: from the initial 1000, two samples of 200 give 600 and then 400.
  if (auto it = candidates_.find(uid); it != candidates_.end())
    it->second.subscribeLatency = (it->second.subscribeLatency + ms) / 2;
}

void PublisherCandidateTable::addStreamDelay(uint32_t uid, uint32_t d) {
  auto it = candidates_.find(uid);
  if (it == candidates_.end() || isProxyUid(uid) || d >= 0xFFFF) return;
  pushWindow(it->second.streamDelays, d);
}

void PublisherCandidateTable::addPeerDelay(uint32_t uid, uint32_t d) {
  auto it = candidates_.find(uid);
  if (it == candidates_.end() || isProxyUid(uid) || d >= 0xFFFF) return;
  // The reported delay ends at the peer, so half the round trip is added for the way to this
  // client.
  const uint32_t halfRtt = it->second.stats ? it->second.stats->averageRtt() / 2 : 0;
  pushWindow(it->second.peerDelays, d + halfRtt);
}

void PublisherCandidateTable::periodic(uint32_t now) {
  for (auto& [uid, c] : candidates_) {
    // Each counted failure blocks for 30 s, up to 90 s for three. Afterwards the latency starts
    // again from its initial value.
    if (c.failureTime != 0 && now - c.failureTime > c.failureCount * 30000) {
      c.failureTime = 0;
      c.failureCount = 0;
      c.subscribeLatency = 1000;
    }
  }
}

// A peer reporting 10040 with the initial latency scores 40 + 1000 / 4 = 290, before loss and
// resends. An average stream delay of 10100 then makes it (290 + 100) / 2 = 195.
uint32_t PublisherCandidateTable::score(const PublisherCandidate& c, const PublisherSelectorParas* paras) const {
  if (c.failureTime != 0) return 0xFFFFFFFFu;
  if (isProxyUid(c.uid)) {
    // The proxy may be taken when it is preferred, at a cost that peers closer to the stream beat; otherwise
    // only when no peer can publish. The origin behind it ranks just after it.
    const uint32_t base = paras && paras->preferServer ? kServerCost : 4 * kServerCost;
    return base + (c.uid == 0 ? 1 : 0);
  }
  // A peer publishes the sub-stream only when it reports a delay for it and has room for this client.
  const uint32_t peerDelay = withoutOffset(windowAverage(c.peerDelays));
  if (peerDelay == 0xFFFFFFFFu) return 0xFFFFFFFFu;
  if (!c.stats) return 0xFFFFFFFFu;
  const uint32_t ownBw = paras ? paras->uplinkBandwidth : 0;
  // A minimum of 0 sets no limit. Without paras the own bandwidth counts as 0, so any other
  // minimum rules the peer out.
  if (c.stats->subscriberMinBw != 0 && !(c.stats->subscriberMinBw < ownBw)) return 0xFFFFFFFFu;
  const uint32_t streamDelay = withoutOffset(windowAverage(c.streamDelays));
  uint64_t s = peerDelay + c.subscribeLatency / 4;
  if (streamDelay != 0xFFFFFFFFu) s = (s + streamDelay) / 2;
  // Loss counts once the peer has reported on enough packets to tell.
  if (c.stats->sendSum >= 20) s += PeerLossScore(c.stats->sendSum, c.stats->recvSum) / 10;
  if (paras && paras->currentPublisher == c.uid) s += 50ull * paras->downlinkResendCount;
  // Stays one below 0xFFFFFFFF, so a very bad score is not mistaken for an unusable candidate.
  return uint32_t(std::min<uint64_t>(s, 0xFFFFFFFEull));
}

// Equal scores go to the lowest uid, since the map is ordered and only a smaller score replaces
// the best. When nothing qualifies, *uid is left as it was.
bool PublisherCandidateTable::choose(const PublisherSelectorParas& paras, const std::set<uint32_t>& excluded,
                                     uint32_t* uid, const std::map<uint32_t, uint8_t>* load) const {
  uint64_t best = 0;
  bool found = false;
  for (const auto& [id, c] : candidates_) {
    if (excluded.count(id)) continue;
    const uint32_t base = score(c, &paras);
    if (base == 0xFFFFFFFFu) continue;
    uint64_t s = base;
    if (load && !isProxyUid(id))
      if (auto l = load->find(id); l != load->end() && id != paras.currentPublisher) s += uint64_t(kLoadCost) * l->second;
    if (!found || s < best) best = s, *uid = id, found = true;
  }
  return found;
}

// Against a current score of 600, a new one of 290 wins, but 510 does not, because 610 is not
// below 600. A current publisher that is unknown or unusable loses to any usable one.
bool PublisherCandidateTable::isBetter(uint32_t newUid, uint32_t curUid, const PublisherSelectorParas& paras) const {
  auto n = candidates_.find(newUid);
  if (n == candidates_.end()) return false;
  const uint32_t ns = score(n->second, &paras);
  if (ns == 0xFFFFFFFFu) return false;
  auto c = candidates_.find(curUid);
  if (c == candidates_.end()) return true;
  const uint32_t cs = score(c->second, &paras);
  return cs == 0xFFFFFFFFu || uint64_t(ns) + kSwitchMargin < cs;
}

// The pointer leads into the table and holds until that candidate is removed or reset.
const PublisherCandidate* PublisherCandidateTable::find(uint32_t uid) const {
  auto it = candidates_.find(uid);
  return it == candidates_.end() ? nullptr : &it->second;
}
