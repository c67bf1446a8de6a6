#include "media/protocol/VideoProxyNotices.h"

#include <iterator>

namespace protocol::session {

void PForceConnectVideoProxy3::marshal(sox::Pack& p) const {
  p << userGroupId << m_reconnectTime;
  sox::marshal_container(p, videoProxies);
  p << reconnectStatus;
}
void PForceConnectVideoProxy3::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> m_reconnectTime;
  sox::unmarshal_container(p, std::back_inserter(videoProxies));
  if (!p.empty()) p >> reconnectStatus;
}

void PUpdateVideoConfig2::marshal(sox::Pack& p) const {
  p << appId;
  sox::marshal_container(p, config);
}
void PUpdateVideoConfig2::unmarshal(const sox::Unpack& p) {
  p >> appId;
  sox::unmarshal_container(p, std::inserter(config, config.end()));
}

void PVideoSyncSpeakerTime3::marshal(sox::Pack& p) const {
  p << userGroupId << speaker << syncTime1 << syncTime2 << valueE;
  sox::marshal_container(p, streamTimes);
  p << codeRate << valueF;
  sox::marshal_container(p, mapG);
}
void PVideoSyncSpeakerTime3::unmarshal(const sox::Unpack& p) {
  p >> userGroupId >> speaker >> syncTime1 >> syncTime2 >> valueE;
  sox::unmarshal_container(p, std::inserter(streamTimes, streamTimes.end()));
  if (!p.empty()) p >> codeRate >> valueF;
  if (!p.empty()) sox::unmarshal_container(p, std::inserter(mapG, mapG.end()));
}

}  // namespace protocol::session

using namespace protocol::session;

namespace {

uint32_t forceConnectSize(const std::vector<IpInfo>& proxies) {
  uint64_t size = kProtocolHeaderSize + 8 + 4 + 4 + 1;
  for (const IpInfo& info : proxies) size += info.marshalledSize();
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size);
}

}  // namespace

// ---- ProtocolForceConnectVideoProxy3

ProtocolForceConnectVideoProxy3::ProtocolForceConnectVideoProxy3(uint32_t userGroupIdLow,
                                                                 uint32_t userGroupIdHigh,
                                                                 uint32_t reconnectTime,
                                                                 uint8_t reconnectStatus,
                                                                 const std::vector<IpInfo>& videoProxies)
    : ProtocolBase(kUri, forceConnectSize(videoProxies)),
      userGroupId(JoinWords(userGroupIdLow, userGroupIdHigh)),
      m_reconnectTime(reconnectTime),
      reconnectStatus(reconnectStatus),
      videoProxies(videoProxies) {}

uint32_t ProtocolForceConnectVideoProxy3::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PForceConnectVideoProxy3 record;
  record.userGroupId = userGroupId;
  record.m_reconnectTime = m_reconnectTime;
  record.videoProxies = videoProxies;
  record.reconnectStatus = reconnectStatus;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolForceConnectVideoProxy3::Clone() {
  return NewHeapProtocol<ProtocolForceConnectVideoProxy3>(LowWord(userGroupId), HighWord(userGroupId),
                                                          m_reconnectTime, reconnectStatus, videoProxies);
}

ProtocolBase* ProtocolForceConnectVideoProxy3::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PForceConnectVideoProxy3 record;
  record.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolForceConnectVideoProxy3>(
      LowWord(record.userGroupId), HighWord(record.userGroupId), record.m_reconnectTime,
      record.reconnectStatus, record.videoProxies);
}

// ---- ProtocolUpdateVideoConfig2: never sent by the client; its size is what its record would marshal to.

ProtocolUpdateVideoConfig2::ProtocolUpdateVideoConfig2(uint32_t appId,
                                                       const std::map<uint8_t, uint32_t>& config)
    : ProtocolBase(kUri, uint32_t(kProtocolHeaderSize + 8 + 5 * config.size())),
      appId(appId),
      config(config) {}

uint32_t ProtocolUpdateVideoConfig2::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PUpdateVideoConfig2 record;
  record.appId = appId;
  record.config = config;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolUpdateVideoConfig2::Clone() {
  return NewHeapProtocol<ProtocolUpdateVideoConfig2>(appId, config);
}

ProtocolBase* ProtocolUpdateVideoConfig2::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PUpdateVideoConfig2 record;
  record.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolUpdateVideoConfig2>(record.appId, record.config);
}

// ---- ProtocolVideoSyncSpeakerTime3: never sent by the client; its size is what its record would marshal to.

ProtocolVideoSyncSpeakerTime3::ProtocolVideoSyncSpeakerTime3(
    uint32_t userGroupIdLow, uint32_t userGroupIdHigh, uint32_t speaker, uint32_t syncTime1,
    uint32_t syncTime2, uint32_t valueE, const std::map<uint64_t, uint32_t>& streamTimes, uint16_t codeRate,
    uint32_t valueF, const std::map<uint8_t, uint32_t>& mapG)
    : ProtocolBase(kUri, uint32_t(kProtocolHeaderSize + 38 + 12 * streamTimes.size() + 5 * mapG.size())),
      userGroupIdLow(userGroupIdLow),
      userGroupIdHigh(userGroupIdHigh),
      speaker(speaker),
      syncTime1(syncTime1),
      syncTime2(syncTime2),
      valueE(valueE),
      streamTimes(streamTimes),
      codeRate(codeRate),
      valueF(valueF),
      mapG(mapG) {}

uint32_t ProtocolVideoSyncSpeakerTime3::Serialize(void* buffer, uint32_t capacity) {
  if (!CanSerializeInto(buffer, capacity)) return 0;
  PVideoSyncSpeakerTime3 record;
  record.userGroupId = JoinWords(userGroupIdLow, userGroupIdHigh);
  record.speaker = speaker;
  record.syncTime1 = syncTime1;
  record.syncTime2 = syncTime2;
  record.valueE = valueE;
  record.streamTimes = streamTimes;
  record.codeRate = codeRate;
  record.valueF = valueF;
  record.mapG = mapG;
  return SerializeRecord(record, GetUri(), buffer, capacity);
}

ProtocolBase* ProtocolVideoSyncSpeakerTime3::Clone() {
  return NewHeapProtocol<ProtocolVideoSyncSpeakerTime3>(userGroupIdLow, userGroupIdHigh, speaker, syncTime1,
                                                        syncTime2, valueE, streamTimes, codeRate, valueF,
                                                        mapG);
}

ProtocolBase* ProtocolVideoSyncSpeakerTime3::ParseFrom(const char* data, uint32_t length) {
  if (ParseProtocolHeader(data, length, nullptr) != kProtocolResOk) return nullptr;
  PVideoSyncSpeakerTime3 record;
  record.unmarshal(ProtocolBody(data, length));
  return NewHeapProtocol<ProtocolVideoSyncSpeakerTime3>(
      LowWord(record.userGroupId), HighWord(record.userGroupId), record.speaker, record.syncTime1,
      record.syncTime2, record.valueE, record.streamTimes, record.codeRate, record.valueF, record.mapG);
}
