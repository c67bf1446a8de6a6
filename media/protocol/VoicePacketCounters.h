#pragma once
// The voice packet counters the media proxy and the client compare: the proxy's count of packets sent, the
// client's loss report in answer, and the client's own counter reports.
#include <cstdint>

#include "media/protocol/ProtocolBase.h"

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
class ProtocolNotifyVoicePkgNumRes : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(860);
  ProtocolNotifyVoicePkgNumRes(uint32_t sendCount, uint32_t counter2);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint32_t SendCount() const { return sendCount; }

  uint32_t sendCount, counter2;
};

// 861|2: the client's loss report in answer.
class ProtocolNotifyVoicePkgLoss : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(861);
  ProtocolNotifyVoicePkgLoss(uint32_t sentSinceLast, uint32_t received, uint32_t clockMs, uint32_t uid);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;

  uint32_t sentSinceLast, received, clockMs, uid;
};

// 867|2: the client's voice counters.
class ProtocolNotifyVoicePkgNum2 : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(867);
  ProtocolNotifyVoicePkgNum2(uint32_t uid, uint32_t sentProtocols, uint32_t received, uint32_t lost,
                             uint32_t sent, bool flag);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;

  uint32_t sentProtocols, uid, received, lost, sent;
  bool flag;
};

// 868|2: the client's voice counters with the three play-out counters.
class ProtocolNotifyVoicePkgNum3 : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(868);
  ProtocolNotifyVoicePkgNum3(uint32_t uid, uint32_t sentProtocols, uint32_t received, uint32_t lost,
                             uint32_t sent, uint32_t framesPlayed, uint32_t framesLost,
                             uint32_t framesDiscarded, bool flag);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;

  uint32_t sentProtocols, uid, received, lost, sent, framesPlayed, framesLost, framesDiscarded;
  bool flag;
};

ProtocolNotifyVoicePkgLoss* NewProtocolNotifyVoicePkgLoss(uint32_t sentSinceLast, uint32_t received,
                                                          uint32_t clockMs, uint32_t uid);
ProtocolNotifyVoicePkgNum2* NewProtocolNotifyVoicePkgNum2(uint32_t uid, uint32_t sentProtocols,
                                                          uint32_t received, uint32_t lost, uint32_t sent,
                                                          bool flag);
ProtocolNotifyVoicePkgNum3* NewProtocolNotifyVoicePkgNum3(uint32_t uid, uint32_t sentProtocols,
                                                          uint32_t received, uint32_t lost, uint32_t sent,
                                                          uint32_t framesPlayed, uint32_t framesLost,
                                                          uint32_t framesDiscarded, bool flag);
