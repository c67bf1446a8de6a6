#include "media/runtime/SharedRecords.h"

#include "media/runtime/PacketHeader.h"

using kivomobile::sox::Pack;
using kivomobile::sox::Unpack;

void PMediaTransmissionData::marshal(Pack& p) const {
  p << sid << uid << extra;
  if (payload)
    p << *payload;
  else
    p.push(rawData.data(), uint32_t(rawData.size()));
}

void PMediaTransmissionData::unmarshal(const Unpack& p) { p >> sid >> uid >> extra; }

void PeerP2pCloseCmd::marshal(Pack& p) const {
  p.push_uint32(kivomobile::kPacketHeaderLength).push_uint32(uri).push_uint16(kivomobile::kResCodeSuccess);
}

void PeerP2pCloseCmd::unmarshal(const Unpack& p) {
  p.pop_uint32();
  p.pop_uint32();
  p.pop_uint16();
}

void PP2PPunchReq::marshal(Pack& p) const { p << sid << uid << extra << localIp << localPort; }

void PP2PPunchReq::unmarshal(const Unpack& p) { p >> sid >> uid >> extra >> localIp >> localPort; }

void PP2PPunchReqForward::marshal(Pack& p) const {
  p << sid << uid << extra << localIp << localPort << otherIp << otherPort;
}

void PP2PPunchReqForward::unmarshal(const Unpack& p) {
  p >> sid >> uid >> extra >> localIp >> localPort >> otherIp >> otherPort;
}

void PTryPunch::marshal(Pack& p) const { p << uid << seq; }

void PTryPunch::unmarshal(const Unpack& p) { p >> uid >> seq; }

void PTryPunchAck::marshal(Pack& p) const { p << tryUid << seq << uid; }

void PTryPunchAck::unmarshal(const Unpack& p) { p >> tryUid >> seq >> uid; }

StatToMS::~StatToMS() {
  if (owns_)
    for (MSStat* s : stats_) delete s;
}

void StatToMS::addStat(MSStat* stat) {
  if (!stat) return;
  stats_.push_back(stat);
  count_ += stat->count();
}

void StatToMS::marshal(Pack& p) const {
  p.push_uint16(kLeadKey).push_uint32(kLeadValue);
  for (const MSStat* s : stats_) s->marshal(p);
}

void StatToMS::unmarshal(const Unpack&) {}

namespace kivomobile::protocol::session {

void MeasureValueType::marshal(Pack& p) const { p << value << type; }

void MeasureValueType::unmarshal(const Unpack& p) { p >> value >> type; }

}  // namespace kivomobile::protocol::session
