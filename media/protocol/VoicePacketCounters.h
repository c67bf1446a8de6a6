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

// 860|2: how many voice packets the proxy has sent to this client.
class ProtocolNotifyVoicePkgNumRes
    : public RecordProtocol<ProtocolNotifyVoicePkgNumRes, protocol::session::PNotifyVoicePkgNum,
                            &protocol::session::PNotifyVoicePkgNum::sendCount,
                            &protocol::session::PNotifyVoicePkgNum::counter2> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(860);
  using RecordProtocol::RecordProtocol;

  uint32_t SendCount() const { return sendCount; }
};

// 861|2: the client's loss report in answer.
class ProtocolNotifyVoicePkgLoss
    : public RecordProtocol<ProtocolNotifyVoicePkgLoss, protocol::session::PNotifyVoicePkgLoss,
                            &protocol::session::PNotifyVoicePkgLoss::sentSinceLast,
                            &protocol::session::PNotifyVoicePkgLoss::received,
                            &protocol::session::PNotifyVoicePkgLoss::clockMs,
                            &protocol::session::PNotifyVoicePkgLoss::uid> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(861);
  using RecordProtocol::RecordProtocol;
};

// 867|2: the client's voice counters (the user id comes first among the arguments).
class ProtocolNotifyVoicePkgNum2
    : public RecordProtocol<
          ProtocolNotifyVoicePkgNum2, protocol::session::PNotifyVoicePkgNum4,
          &protocol::session::PNotifyVoicePkgNum4::uid,
          &protocol::session::PNotifyVoicePkgNum4::sentProtocols,
          &protocol::session::PNotifyVoicePkgNum4::received, &protocol::session::PNotifyVoicePkgNum4::lost,
          &protocol::session::PNotifyVoicePkgNum4::sent, &protocol::session::PNotifyVoicePkgNum4::flag> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(867);
  using RecordProtocol::RecordProtocol;
};

// 868|2: the client's voice counters with the three play-out counters.
class ProtocolNotifyVoicePkgNum3
    : public RecordProtocol<ProtocolNotifyVoicePkgNum3, protocol::session::PNotifyVoicePkgNum5,
                            &protocol::session::PNotifyVoicePkgNum5::uid,
                            &protocol::session::PNotifyVoicePkgNum5::sentProtocols,
                            &protocol::session::PNotifyVoicePkgNum5::received,
                            &protocol::session::PNotifyVoicePkgNum5::lost,
                            &protocol::session::PNotifyVoicePkgNum5::sent,
                            &protocol::session::PNotifyVoicePkgNum5::framesPlayed,
                            &protocol::session::PNotifyVoicePkgNum5::framesLost,
                            &protocol::session::PNotifyVoicePkgNum5::framesDiscarded,
                            &protocol::session::PNotifyVoicePkgNum5::flag> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(868);
  using RecordProtocol::RecordProtocol;
};

inline constexpr auto& NewProtocolNotifyVoicePkgLoss = ProtocolNotifyVoicePkgLoss::New;
inline constexpr auto& NewProtocolNotifyVoicePkgNum2 = ProtocolNotifyVoicePkgNum2::New;
inline constexpr auto& NewProtocolNotifyVoicePkgNum3 = ProtocolNotifyVoicePkgNum3::New;
