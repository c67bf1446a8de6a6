#pragma once
// The periodic quality reports the client sends: the receiver's video quality report (one statistics record
// per received stream) and the peer-to-peer distribution report. Also the small statistics records shared
// with other messages and the play-out counters the quality report takes its figures from.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/protocol/ProtocolBase.h"
#include "media/protocol/RecordProtocol.h"

namespace protocol::session {

using StatisticsMap = std::map<uint32_t, uint32_t>;

struct QualityStatistics : public sox::Marshallable {
  StatisticsMap statistics;
  StatisticsMap statistics2;
  std::string extraInfo;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
  uint64_t marshalledSize() const {
    return 12 + 8 * uint64_t(statistics.size() + statistics2.size()) + extraInfo.size();
  }
  bool operator==(const QualityStatistics& o) const {
    return statistics == o.statistics && statistics2 == o.statistics2 && extraInfo == o.extraInfo;
  }
};

struct PVideoQualityStatistics : public sox::Marshallable {
  uint64_t userGroupId = 0;
  uint32_t appid = 0;
  uint32_t uid = 0;
  bool p2pAllowed = false;
  std::map<uint64_t, QualityStatistics> streams;
  StatisticsMap statistics;  // read only while body bytes remain
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PP2PStaticsPkg3 : public sox::Marshallable {
  uint64_t userGroupId = 0;
  uint32_t uid = 0;
  StatisticsMap statistics;
  std::string extraInfo;
  StatisticsMap statistics2;  // read only while body bytes remain
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

// An identifier with a measured value.
struct MeasureValueType : public sox::Marshallable {
  MeasureValueType() = default;
  MeasureValueType(uint64_t id, uint32_t value) : id(id), value(value) {}
  uint64_t id = 0;
  uint32_t value = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

// The status of one sub-stream of the peer-to-peer statistics; only the smoothed delay is used.
struct SubStreamStatus : public sox::Marshallable {
  uint16_t first = 0;
  uint32_t second = 0;
  std::vector<uint32_t> values;
  uint32_t delay = 0;
  uint16_t last = 0;
  void reset() { *this = SubStreamStatus(); }
  // A new sample replaces a delay of 0, else the delay becomes the mean of the two (rounded down).
  void addDelaySample(uint32_t sample) {
    delay = delay == 0 ? sample : uint32_t((uint64_t(delay) + sample) / 2);
  }
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

}  // namespace protocol::session

// Play-out counters of a received stream over one report interval: frames counted and frames skipped.
struct ProxyPlayLoss {
  ProxyPlayLoss() { reset(); }
  void reset() {
    total = 0;
    lost = 0;
  }
  // A frame handed on for decoding.
  void addPlayed() { ++total; }
  // A skip over n frames: counted, and lost.
  void addSkipped(uint32_t n) {
    total += n;
    lost += n;
  }
  uint32_t total;
  uint32_t lost;
};

// 10124|2.
class ProtocolPVideoQualityStatistics
    : public RecordProtocol<ProtocolPVideoQualityStatistics, protocol::session::PVideoQualityStatistics,
                            &protocol::session::PVideoQualityStatistics::userGroupId,
                            &protocol::session::PVideoQualityStatistics::appid,
                            &protocol::session::PVideoQualityStatistics::uid,
                            &protocol::session::PVideoQualityStatistics::p2pAllowed,
                            &protocol::session::PVideoQualityStatistics::streams,
                            &protocol::session::PVideoQualityStatistics::statistics> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10124);
  using Streams = std::map<uint64_t, protocol::session::QualityStatistics>;
  using RecordProtocol::RecordProtocol;
};

// 10449|2 (the arguments take the second map before the text that precedes it on the wire).
class ProtocolPP2PStaticsPkg3
    : public RecordProtocol<
          ProtocolPP2PStaticsPkg3, protocol::session::PP2PStaticsPkg3,
          &protocol::session::PP2PStaticsPkg3::userGroupId, &protocol::session::PP2PStaticsPkg3::uid,
          &protocol::session::PP2PStaticsPkg3::statistics, &protocol::session::PP2PStaticsPkg3::statistics2,
          &protocol::session::PP2PStaticsPkg3::extraInfo> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10449);
  using RecordProtocol::RecordProtocol;
};

inline ProtocolPVideoQualityStatistics* NewProtocolPVideoQualityStatistics(
    uint64_t userGroupId, uint32_t appid, uint32_t uid, bool p2pAllowed,
    const ProtocolPVideoQualityStatistics::Streams& streams,
    const protocol::session::StatisticsMap& statistics) {
  return ProtocolPVideoQualityStatistics::New(userGroupId, appid, uid, p2pAllowed, streams, statistics);
}
// The same with the user group id as application id and sub-channel id.
inline ProtocolPVideoQualityStatistics* NewProtocolPVideoQualityStatistics(
    uint32_t groupAppId, uint32_t subSid, uint32_t appid, uint32_t uid, bool p2pAllowed,
    const ProtocolPVideoQualityStatistics::Streams& streams,
    const protocol::session::StatisticsMap& statistics) {
  return ProtocolPVideoQualityStatistics::New(JoinWords(groupAppId, subSid), appid, uid, p2pAllowed, streams,
                                              statistics);
}
inline ProtocolPP2PStaticsPkg3* NewProtocolPP2PStaticsPkg3(
    uint64_t userGroupId, uint32_t uid, const protocol::session::StatisticsMap& statistics,
    const protocol::session::StatisticsMap& statistics2, const std::string& extraInfo) {
  return ProtocolPP2PStaticsPkg3::New(userGroupId, uid, statistics, statistics2, extraInfo);
}
inline ProtocolPP2PStaticsPkg3* NewProtocolPP2PStaticsPkg3(
    uint32_t appId, uint32_t subSid, uint32_t uid, const protocol::session::StatisticsMap& statistics,
    const protocol::session::StatisticsMap& statistics2, const std::string& extraInfo) {
  return ProtocolPP2PStaticsPkg3::New(JoinWords(appId, subSid), uid, statistics, statistics2, extraInfo);
}
