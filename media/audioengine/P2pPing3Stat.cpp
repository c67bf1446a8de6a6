/*
 * Gathers the round-trip times of peer pings and reports on the path that does best. onPing3()
 * turns a ping into an element, updateLinkType() names its path by the number of hops, and the
 * element goes into the map for that path under its seq. getP2pRttStat() picks the path with the
 * lowest mean, fills in its figures and empties the maps. One mutex guards the maps: the public
 * methods take it, while bestLinkType(), mapOf() and clearMaps() expect it to be held.
 */
#include "media/audioengine/P2pPing3Stat.h"

#include "media/runtime/RuntimeLog.h"

namespace audiosdk {

// Legs the path does not have stay 0. Hops of 30, 20 and 40 give TYPE_MS_MS with clientToMs 30,
// msToMs 20 and msToClient 40, and both relay legs 0.
void P2pPing3DataElem::updateLinkType() {
  auto hop = [this](size_t i) { return hops[i].rtt; };
  clientToMs = msToMs = msToRelay = relayToMs = msToClient = 0;
  switch (hops.size()) {
    case 2:
      linkType = TYPE_DIRECT;
      clientToMs = hop(0);
      msToClient = hop(1);
      KIVO_RT_LOG('D', "## p2p ping type=TYPE_DIRECT, A->MS:%d, MS->B:%d", clientToMs, msToClient);
      break;
    case 3:
      linkType = TYPE_MS_MS;
      clientToMs = hop(0);
      msToMs = hop(1);
      msToClient = hop(2);
      KIVO_RT_LOG('D', "## p2p ping type=TYPE_MS_MS, A->MS:%d, MS->MS:%d, MS->B:%d", clientToMs, msToMs, msToClient);
      break;
    case 4:
      linkType = TYPE_MS_RELAY_MS;
      clientToMs = hop(0);
      msToRelay = hop(1);
      relayToMs = hop(2);
      msToClient = hop(3);
      KIVO_RT_LOG('D', "## p2p ping type=TYPE_MS_RELAY_MS, A->MS:%d, MS->Relay:%d, Relay->MS:%d, MS->B:%d",
                  clientToMs, msToRelay, relayToMs, msToClient);
      break;
    default:
      linkType = TYPE_UNKNOWN;
      KIVO_RT_LOG('E', "## p2p ping type=UNKNOWN");
      break;
  }
}

void P2pPing3Stat::onPing3(const PP2pPing3& ping, uint32_t lastHopRtt) {
  platform::MutexLock lock(mutex_);
  P2pPing3DataElem elem;
  elem.hops.reserve(ping.measures.size());
  for (size_t i = 0; i < ping.measures.size(); ++i) {
    const auto& m = ping.measures[i];
    // The last hop's time comes from the caller, not from the packet. Measures with type 30, 20
    // and 0 and a lastHopRtt of 40 give hops of 30, 20 and 40, and a total of 90.
    const uint32_t rtt = i + 1 == ping.measures.size() ? lastHopRtt : m.type;
    elem.totalRtt += rtt;
    elem.hops.push_back({rtt, m.value});
  }
  elem.updateLinkType();
  std::map<uint32_t, P2pPing3DataElem>* target = nullptr;
  switch (elem.linkType) {
    case TYPE_DIRECT:
      target = &directMap_;
      break;
    case TYPE_MS_MS:
      target = &msMsMap_;
      break;
    case TYPE_MS_RELAY_MS:
      target = &relayMap_;
      break;
    default:
      KIVO_RT_LOG('E', "ignore invalid p2p ping3 type, total rtt:%d, hop count:%ld", elem.totalRtt,
                  long(elem.hops.size()));
      return;
  }
  // When the map is full, a new seq pushes out the lowest one, which comes first in the ordered
  // map. A seq already present replaces its own entry, so nothing needs to go.
  if (target->size() >= kMaxPingsPerType && !target->count(ping.seq)) target->erase(target->begin());
  (*target)[ping.seq] = std::move(elem);
}

const std::map<uint32_t, P2pPing3DataElem>* P2pPing3Stat::mapOf(uint32_t type) const {
  switch (type) {
    case TYPE_DIRECT:
      return &directMap_;
    case TYPE_MS_MS:
      return &msMsMap_;
    case TYPE_MS_RELAY_MS:
      return &relayMap_;
    default:
      return nullptr;
  }
}

uint32_t P2pPing3Stat::getBestLinkType() const {
  platform::MutexLock lock(mutex_);
  return bestLinkType();
}

uint32_t P2pPing3Stat::bestLinkType() const {
  // A mean of 65536 or more never wins, so the result can be TYPE_UNKNOWN even with pings stored.
  // The strict comparison gives a tie to the path tried first, the one with fewer hops: means of
  // 80, 80 and 60 choose the relay path, but 80, 80 and 80 the direct one.
  uint64_t best = 65536;
  uint32_t bestType = TYPE_UNKNOWN;
  for (uint32_t type : {TYPE_DIRECT, TYPE_MS_MS, TYPE_MS_RELAY_MS}) {
    const auto& map = *mapOf(type);
    if (map.empty()) continue;
    uint64_t sum = 0;
    for (const auto& [seq, e] : map) sum += e.totalRtt;
    const uint64_t mean = sum / map.size();
    if (mean < best) {
      best = mean;
      bestType = type;
    }
  }
  return bestType;
}

void P2pPing3Stat::getP2pRttStat(P2pRttResult& result) {
  platform::MutexLock lock(mutex_);
  result.reset();
  const uint32_t best = bestLinkType();
  // This return leaves the maps as they are; only a finished report clears them.
  if (best == TYPE_UNKNOWN) return;
  const P2pPing3DataElem* maxElem = nullptr;
  const P2pPing3DataElem* minElem = nullptr;
  // The best mean is below 65536, so at least one total is too and minElem is found. If every
  // total is 0, maxElem stays null and the first six figures stay as reset() left them.
  uint32_t maxTotal = 0, minTotal = 65536;
  uint64_t sums[6] = {};
  uint32_t count = 0;
  for (const auto& [seq, e] : *mapOf(best)) {
    if (e.linkType == TYPE_UNKNOWN) {
      KIVO_RT_LOG('E', "ignore unknown p2p ping:%d", e.totalRtt);
      continue;
    }
    ++count;
    if (e.totalRtt > maxTotal) {
      maxTotal = e.totalRtt;
      maxElem = &e;
    }
    if (e.totalRtt < minTotal) {
      minTotal = e.totalRtt;
      minElem = &e;
    }
    const uint32_t figures[6] = {e.totalRtt, e.clientToMs, e.msToMs, e.msToRelay, e.relayToMs, e.msToClient};
    for (int i = 0; i < 6; ++i) sums[i] += figures[i];
  }
  // The 18 values are three groups of six: the slowest ping, the fastest ping, then the averages.
  // The first two groups each come from a single ping, so their legs add up to the total. The
  // averages are rounded down one by one and may not: legs of 50 and 41, then 51 and 40, average
  // to 50 and 40, but the totals to 91.
  uint32_t* v = result.values;
  if (count > 0)
    for (int i = 0; i < 6; ++i) v[12 + i] = uint32_t(sums[i] / count);
  auto put = [](uint32_t* at, const P2pPing3DataElem& e) {
    const uint32_t figures[6] = {e.totalRtt, e.clientToMs, e.msToMs, e.msToRelay, e.relayToMs, e.msToClient};
    for (int i = 0; i < 6; ++i) at[i] = figures[i];
  };
  if (maxElem) put(v, *maxElem);
  if (minElem) put(v + 6, *minElem);
  KIVO_RT_LOG('D', "---------- dump p2p ping stat ----------");
  KIVO_RT_LOG('D', "max rtt:%d", int(v[0]));
  KIVO_RT_LOG('D', "max rtt client to Ms:%d", int(v[1]));
  KIVO_RT_LOG('D', "max rtt Ms to MS:%d", int(v[2]));
  KIVO_RT_LOG('D', "max rtt Ms to Relay:%d", int(v[3]));
  KIVO_RT_LOG('D', "max rtt Relay to MS:%d", int(v[4]));
  KIVO_RT_LOG('D', "max rtt Ms to Client:%d", int(v[5]));
  KIVO_RT_LOG('D', "min rtt:%d", int(v[6]));
  KIVO_RT_LOG('D', "min rtt client to Ms:%d", int(v[7]));
  KIVO_RT_LOG('D', "min rtt Ms to Ms:%d", int(v[8]));
  KIVO_RT_LOG('D', "min rtt Ms to Relay:%d", int(v[9]));
  KIVO_RT_LOG('D', "min rtt Relay to Ms:%d", int(v[10]));
  KIVO_RT_LOG('D', "min rtt Ms to Client:%d", int(v[11]));
  KIVO_RT_LOG('D', "avg rtt:%d", int(v[12]));
  KIVO_RT_LOG('D', "avg rtt client to Ms:%d", int(v[13]));
  KIVO_RT_LOG('D', "avg rtt Ms to Ms:%d", int(v[14]));
  KIVO_RT_LOG('D', "avg rtt Ms to Relay:%d", int(v[15]));
  KIVO_RT_LOG('D', "avg rtt Relay to Ms:%d", int(v[16]));
  KIVO_RT_LOG('D', "avg rtt Ms to client:%d", int(v[17]));
  KIVO_RT_LOG('D', "-------- dump p2p ping stat done --------");
  // This has to come last, as maxElem and minElem point into a map. All three maps are emptied, so
  // the pings of the paths not chosen are dropped as well and the next report starts afresh.
  clearMaps();
}

void P2pPing3Stat::clear() {
  platform::MutexLock lock(mutex_);
  clearMaps();
}

void P2pPing3Stat::clearMaps() {
  directMap_.clear();
  msMsMap_.clear();
  relayMap_.clear();
}

size_t P2pPing3Stat::size() const {
  platform::MutexLock lock(mutex_);
  return directMap_.size() + msMsMap_.size() + relayMap_.size();
}

}  // namespace audiosdk
