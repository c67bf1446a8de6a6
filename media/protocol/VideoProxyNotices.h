#pragma once
// The notices a video proxy sends on its own: new proxy addresses to connect to (or to look up again), an
// update of the video configuration, and the synchronisation of a speaker's time. Only received; the
// consumers read the fields directly.
#include <cstdint>
#include <map>
#include <vector>

#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/ProtocolBase.h"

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
class ProtocolForceConnectVideoProxy3 : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10490);
  ProtocolForceConnectVideoProxy3(uint32_t userGroupIdLow, uint32_t userGroupIdHigh, uint32_t reconnectTime,
                                  uint8_t reconnectStatus,
                                  const std::vector<protocol::session::IpInfo>& videoProxies);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint64_t userGroupId;
  uint32_t m_reconnectTime;
  uint8_t reconnectStatus;
  std::vector<protocol::session::IpInfo> videoProxies;
};

// 10037|2.
class ProtocolUpdateVideoConfig2 : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10037);
  ProtocolUpdateVideoConfig2(uint32_t appId, const std::map<uint8_t, uint32_t>& config);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t appId;
  std::map<uint8_t, uint32_t> config;
};

// 10448|2.
class ProtocolVideoSyncSpeakerTime3 : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10448);
  ProtocolVideoSyncSpeakerTime3(uint32_t userGroupIdLow, uint32_t userGroupIdHigh, uint32_t speaker,
                                uint32_t syncTime1, uint32_t syncTime2, uint32_t valueE,
                                const std::map<uint64_t, uint32_t>& streamTimes, uint16_t codeRate,
                                uint32_t valueF, const std::map<uint8_t, uint32_t>& mapG);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t userGroupIdLow, userGroupIdHigh;
  uint32_t speaker, syncTime1, syncTime2, valueE;
  std::map<uint64_t, uint32_t> streamTimes;
  uint16_t codeRate;
  uint32_t valueF;
  std::map<uint8_t, uint32_t> mapG;
};
