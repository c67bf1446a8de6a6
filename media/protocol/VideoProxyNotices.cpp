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
