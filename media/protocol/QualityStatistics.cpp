#include "media/protocol/QualityStatistics.h"

#include <algorithm>
#include <iterator>

namespace protocol::session {

void QualityStatistics::marshal(sox::Pack& p) const {
  sox::marshal_container(p, statistics);
  sox::marshal_container(p, statistics2);
  p.push_varstr32(extraInfo);
}
void QualityStatistics::unmarshal(const sox::Unpack& p) {
  sox::unmarshal_container(p, std::inserter(statistics, statistics.end()));
  sox::unmarshal_container(p, std::inserter(statistics2, statistics2.end()));
  extraInfo = p.pop_varstr32();
}

void PVideoQualityStatistics::marshal(sox::Pack& p) const {
  p << userGroupId << appid << uid << p2pAllowed;
  sox::marshal_container(p, streams);
  sox::marshal_container(p, statistics);
}
void PVideoQualityStatistics::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> appid >> uid >> p2pAllowed;
  sox::unmarshal_container(p, std::inserter(streams, streams.end()));
  if (!p.empty()) sox::unmarshal_container(p, std::inserter(statistics, statistics.end()));
}

void PP2PStaticsPkg3::marshal(sox::Pack& p) const {
  p << userGroupId << uid;
  sox::marshal_container(p, statistics);
  p.push_varstr32(extraInfo);
  sox::marshal_container(p, statistics2);
}
void PP2PStaticsPkg3::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> uid;
  sox::unmarshal_container(p, std::inserter(statistics, statistics.end()));
  extraInfo = p.pop_varstr32();
  if (!p.empty()) sox::unmarshal_container(p, std::inserter(statistics2, statistics2.end()));
}

void MeasureValueType::marshal(sox::Pack& p) const { p << id << value; }
void MeasureValueType::unmarshal(const sox::Unpack& p) { p >> id >> value; }

void SubStreamStatus::marshal(sox::Pack& p) const {
  p << first << second;
  sox::marshal_container(p, values);
  p << delay << last;
}
void SubStreamStatus::unmarshal(const sox::Unpack& p) {
  p >> first >> second;
  sox::unmarshal_container(p, std::back_inserter(values));
  p >> delay >> last;
}

}  // namespace protocol::session

using namespace protocol::session;

namespace {

uint32_t clampSize(uint64_t size) { return uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu)); }

uint32_t qualitySize(const ProtocolPVideoQualityStatistics::Streams& streams,
                     const StatisticsMap& statistics) {
  uint64_t size = 35 + 8 * uint64_t(statistics.size()) + 8 * uint64_t(streams.size());
  for (const auto& [id, stream] : streams) size += stream.marshalledSize();
  return clampSize(size);
}

}  // namespace

// ---- ProtocolPVideoQualityStatistics

ProtocolPVideoQualityStatistics::ProtocolPVideoQualityStatistics(uint64_t userGroupId, uint32_t appid,
                                                                 uint32_t uid, bool p2pAllowed,
                                                                 const Streams& streams,
                                                                 const StatisticsMap& statistics)
    : ProtocolBase(kUri, qualitySize(streams, statistics)),
      userGroupId(userGroupId),
      appid(appid),
      uid(uid),
      p2pAllowed(p2pAllowed),
      streams(streams),
      statistics(statistics) {}

uint32_t ProtocolPVideoQualityStatistics::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PVideoQualityStatistics record;
  record.userGroupId = userGroupId;
  record.appid = appid;
  record.uid = uid;
  record.p2pAllowed = p2pAllowed;
  record.streams = streams;
  record.statistics = statistics;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolPVideoQualityStatistics::Clone() {
  return NewHeapProtocol<ProtocolPVideoQualityStatistics>(userGroupId, appid, uid, p2pAllowed, streams,
                                                          statistics);
}

ProtocolPVideoQualityStatistics* NewProtocolPVideoQualityStatistics(
    uint64_t userGroupId, uint32_t appid, uint32_t uid, bool p2pAllowed,
    const ProtocolPVideoQualityStatistics::Streams& streams, const StatisticsMap& statistics) {
  return NewHeapProtocol<ProtocolPVideoQualityStatistics>(userGroupId, appid, uid, p2pAllowed, streams,
                                                          statistics);
}

ProtocolPVideoQualityStatistics* NewProtocolPVideoQualityStatistics(
    uint32_t groupAppId, uint32_t subSid, uint32_t appid, uint32_t uid, bool p2pAllowed,
    const ProtocolPVideoQualityStatistics::Streams& streams, const StatisticsMap& statistics) {
  return NewProtocolPVideoQualityStatistics(JoinWords(groupAppId, subSid), appid, uid, p2pAllowed, streams,
                                            statistics);
}

// ---- ProtocolPP2PStaticsPkg3

ProtocolPP2PStaticsPkg3::ProtocolPP2PStaticsPkg3(uint64_t userGroupId, uint32_t uid,
                                                 const StatisticsMap& statistics,
                                                 const StatisticsMap& statistics2,
                                                 const std::string& extraInfo)
    : ProtocolBase(kUri, clampSize(34 + uint64_t(extraInfo.size()) +
                                   8 * uint64_t(statistics.size() + statistics2.size()))),
      userGroupId(userGroupId),
      uid(uid),
      statistics(statistics),
      statistics2(statistics2),
      extraInfo(extraInfo) {}

uint32_t ProtocolPP2PStaticsPkg3::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PP2PStaticsPkg3 record;
  record.userGroupId = userGroupId;
  record.uid = uid;
  record.statistics = statistics;
  record.extraInfo = extraInfo;
  record.statistics2 = statistics2;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolPP2PStaticsPkg3::Clone() {
  return NewHeapProtocol<ProtocolPP2PStaticsPkg3>(userGroupId, uid, statistics, statistics2, extraInfo);
}

ProtocolPP2PStaticsPkg3* NewProtocolPP2PStaticsPkg3(uint64_t userGroupId, uint32_t uid,
                                                    const StatisticsMap& statistics,
                                                    const StatisticsMap& statistics2,
                                                    const std::string& extraInfo) {
  return NewHeapProtocol<ProtocolPP2PStaticsPkg3>(userGroupId, uid, statistics, statistics2, extraInfo);
}

ProtocolPP2PStaticsPkg3* NewProtocolPP2PStaticsPkg3(uint32_t appId, uint32_t subSid, uint32_t uid,
                                                    const StatisticsMap& statistics,
                                                    const StatisticsMap& statistics2,
                                                    const std::string& extraInfo) {
  return NewProtocolPP2PStaticsPkg3(JoinWords(appId, subSid), uid, statistics, statistics2, extraInfo);
}
