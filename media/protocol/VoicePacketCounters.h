#pragma once
// The voice packet counters the media proxy and the client compare: the proxy's count of packets sent, the
// client's loss report in answer, and the client's own counter reports.
#include <cstdint>

#include "media/protocol/ProtocolBase.h"
#include "media/protocol/RecordProtocol.h"

namespace protocol::session {

struct PNotifyVoicePkgNum : public sox::Marshallable {
  uint32_t sendCount = 0;
  uint32_t counter2 = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PNotifyVoicePkgLoss : public sox::Marshallable {
  uint32_t sentSinceLast = 0;
  uint32_t received = 0;
  uint32_t clockMs = 0;
  uint32_t uid = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PNotifyVoicePkgNum2 : public sox::Marshallable {
  uint32_t sentProtocols = 0;
  uint32_t uid = 0;
  uint32_t received = 0;
  uint32_t lost = 0;
  uint32_t sent = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PNotifyVoicePkgNum3 : public PNotifyVoicePkgNum2 {
  uint32_t framesPlayed = 0;
  uint32_t framesLost = 0;
  uint32_t framesDiscarded = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PNotifyVoicePkgNum4 : public PNotifyVoicePkgNum2 {
  bool flag = false;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PNotifyVoicePkgNum5 : public PNotifyVoicePkgNum3 {
  bool flag = false;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

}  // namespace protocol::session

namespace voicecount = protocol::session;

// 860|2: how many voice packets the proxy has sent to this client.
class ProtocolNotifyVoicePkgNumRes
    : public RecordProtocol<ProtocolNotifyVoicePkgNumRes, voicecount::PNotifyVoicePkgNum,
                            &voicecount::PNotifyVoicePkgNum::sendCount, &voicecount::PNotifyVoicePkgNum::counter2> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(860);
  using RecordProtocol::RecordProtocol;

  uint32_t SendCount() const { return sendCount; }
};

// 861|2: the client's loss report in answer.
class ProtocolNotifyVoicePkgLoss
    : public RecordProtocol<ProtocolNotifyVoicePkgLoss, voicecount::PNotifyVoicePkgLoss,
                            &voicecount::PNotifyVoicePkgLoss::sentSinceLast, &voicecount::PNotifyVoicePkgLoss::received,
                            &voicecount::PNotifyVoicePkgLoss::clockMs, &voicecount::PNotifyVoicePkgLoss::uid> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(861);
  using RecordProtocol::RecordProtocol;
};

// 867|2: the client's voice counters (the user id comes first among the arguments).
class ProtocolNotifyVoicePkgNum2
    : public RecordProtocol<ProtocolNotifyVoicePkgNum2, voicecount::PNotifyVoicePkgNum4,
                            &voicecount::PNotifyVoicePkgNum4::uid, &voicecount::PNotifyVoicePkgNum4::sentProtocols,
                            &voicecount::PNotifyVoicePkgNum4::received, &voicecount::PNotifyVoicePkgNum4::lost,
                            &voicecount::PNotifyVoicePkgNum4::sent, &voicecount::PNotifyVoicePkgNum4::flag> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(867);
  using RecordProtocol::RecordProtocol;
};

// 868|2: the client's voice counters with the three play-out counters.
class ProtocolNotifyVoicePkgNum3
    : public RecordProtocol<ProtocolNotifyVoicePkgNum3, voicecount::PNotifyVoicePkgNum5,
                            &voicecount::PNotifyVoicePkgNum5::uid, &voicecount::PNotifyVoicePkgNum5::sentProtocols,
                            &voicecount::PNotifyVoicePkgNum5::received, &voicecount::PNotifyVoicePkgNum5::lost,
                            &voicecount::PNotifyVoicePkgNum5::sent, &voicecount::PNotifyVoicePkgNum5::framesPlayed,
                            &voicecount::PNotifyVoicePkgNum5::framesLost,
                            &voicecount::PNotifyVoicePkgNum5::framesDiscarded, &voicecount::PNotifyVoicePkgNum5::flag> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(868);
  using RecordProtocol::RecordProtocol;
};

inline constexpr auto& NewProtocolNotifyVoicePkgLoss = ProtocolNotifyVoicePkgLoss::New;
inline constexpr auto& NewProtocolNotifyVoicePkgNum2 = ProtocolNotifyVoicePkgNum2::New;
inline constexpr auto& NewProtocolNotifyVoicePkgNum3 = ProtocolNotifyVoicePkgNum3::New;
