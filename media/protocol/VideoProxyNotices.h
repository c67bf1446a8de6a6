#pragma once
// The notices a video proxy sends on its own: new proxy addresses to connect to (or to look up again), an
// update of the video configuration, and the synchronisation of a speaker's time. Only received; the
// consumers read the fields directly.
#include <cstdint>
#include <map>
#include <vector>

#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/ProtocolBase.h"
#include "media/protocol/RecordProtocol.h"

namespace protocol::session {

struct PForceConnectVideoProxy3 : public sox::Marshallable {
  uint64_t userGroupId = 0;
  uint32_t m_reconnectTime = 0;
  std::vector<IpInfo> videoProxies;
  uint8_t reconnectStatus = 0;  // read only while body bytes remain
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PUpdateVideoConfig2 : public sox::Marshallable {
  uint32_t appId = 0;
  std::map<uint8_t, uint32_t> config;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PVideoSyncSpeakerTime3 : public sox::Marshallable {
  uint64_t userGroupId = 0;
  uint32_t speaker = 0;
  uint32_t syncTime1 = 0;
  uint32_t syncTime2 = 0;
  uint32_t valueE = 0;
  std::map<uint64_t, uint32_t> streamTimes;
  // Trailing fields, read only while body bytes remain.
  uint16_t codeRate = 0;
  uint32_t valueF = 0;
  std::map<uint8_t, uint32_t> mapG;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

}  // namespace protocol::session

// 10490|2.
class ProtocolForceConnectVideoProxy3
    : public RecordProtocol<ProtocolForceConnectVideoProxy3, protocol::session::PForceConnectVideoProxy3,
                            &protocol::session::PForceConnectVideoProxy3::userGroupId,
                            &protocol::session::PForceConnectVideoProxy3::m_reconnectTime,
                            &protocol::session::PForceConnectVideoProxy3::videoProxies,
                            &protocol::session::PForceConnectVideoProxy3::reconnectStatus> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10490);
  using RecordProtocol::RecordProtocol;
  ProtocolForceConnectVideoProxy3(uint32_t userGroupIdLow, uint32_t userGroupIdHigh, uint32_t reconnectTime,
                                  uint8_t reconnectStatus,
                                  const std::vector<protocol::session::IpInfo>& videoProxies)
      : RecordProtocol(JoinWords(userGroupIdLow, userGroupIdHigh), reconnectTime, videoProxies,
                       reconnectStatus) {}
};

// 10037|2.
class ProtocolUpdateVideoConfig2
    : public RecordProtocol<ProtocolUpdateVideoConfig2, protocol::session::PUpdateVideoConfig2,
                            &protocol::session::PUpdateVideoConfig2::appId,
                            &protocol::session::PUpdateVideoConfig2::config> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10037);
  using RecordProtocol::RecordProtocol;
};

// 10448|2.
class ProtocolVideoSyncSpeakerTime3
    : public RecordProtocol<ProtocolVideoSyncSpeakerTime3, protocol::session::PVideoSyncSpeakerTime3,
                            &protocol::session::PVideoSyncSpeakerTime3::userGroupId,
                            &protocol::session::PVideoSyncSpeakerTime3::speaker,
                            &protocol::session::PVideoSyncSpeakerTime3::syncTime1,
                            &protocol::session::PVideoSyncSpeakerTime3::syncTime2,
                            &protocol::session::PVideoSyncSpeakerTime3::valueE,
                            &protocol::session::PVideoSyncSpeakerTime3::streamTimes,
                            &protocol::session::PVideoSyncSpeakerTime3::codeRate,
                            &protocol::session::PVideoSyncSpeakerTime3::valueF,
                            &protocol::session::PVideoSyncSpeakerTime3::mapG> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10448);
  using RecordProtocol::RecordProtocol;
  ProtocolVideoSyncSpeakerTime3(uint32_t userGroupIdLow, uint32_t userGroupIdHigh, uint32_t speaker,
                                uint32_t syncTime1, uint32_t syncTime2, uint32_t valueE,
                                const std::map<uint64_t, uint32_t>& streamTimes, uint16_t codeRate,
                                uint32_t valueF, const std::map<uint8_t, uint32_t>& mapG)
      : RecordProtocol(JoinWords(userGroupIdLow, userGroupIdHigh), speaker, syncTime1, syncTime2, valueE,
                       streamTimes, codeRate, valueF, mapG) {}
};
