#include "media/protocol/VoicePacketCounters.h"

namespace protocol::session {

void PNotifyVoicePkgNum::marshal(sox::Pack& p) const { p << sendCount << counter2; }
void PNotifyVoicePkgNum::unmarshal(const sox::Unpack& p) { p >> sendCount >> counter2; }

void PNotifyVoicePkgLoss::marshal(sox::Pack& p) const { p << sentSinceLast << received << clockMs << uid; }
void PNotifyVoicePkgLoss::unmarshal(const sox::Unpack& p) {
  p >> sentSinceLast >> received >> clockMs >> uid;
}

void PNotifyVoicePkgNum2::marshal(sox::Pack& p) const {
  p << sentProtocols << uid << received << lost << sent;
}
void PNotifyVoicePkgNum2::unmarshal(const sox::Unpack& p) {
  p >> sentProtocols >> uid >> received >> lost >> sent;
}

void PNotifyVoicePkgNum3::marshal(sox::Pack& p) const {
  PNotifyVoicePkgNum2::marshal(p);
  p << framesPlayed << framesLost << framesDiscarded;
}
void PNotifyVoicePkgNum3::unmarshal(const sox::Unpack& p) {
  PNotifyVoicePkgNum2::unmarshal(p);
  p >> framesPlayed >> framesLost >> framesDiscarded;
}

void PNotifyVoicePkgNum4::marshal(sox::Pack& p) const {
  PNotifyVoicePkgNum2::marshal(p);
  p << flag;
}
void PNotifyVoicePkgNum4::unmarshal(const sox::Unpack& p) {
  PNotifyVoicePkgNum2::unmarshal(p);
  p >> flag;
}

void PNotifyVoicePkgNum5::marshal(sox::Pack& p) const {
  PNotifyVoicePkgNum3::marshal(p);
  p << flag;
}
void PNotifyVoicePkgNum5::unmarshal(const sox::Unpack& p) {
  PNotifyVoicePkgNum3::unmarshal(p);
  p >> flag;
}

}  // namespace protocol::session
