#pragma once
// The packet counts of a video stream that the media proxy and the client compare, so that each side learns
// the loss on one leg: the count notice (both directions), the proxy's uplink report and the client's
// downlink report.
#include <array>
#include <cstdint>
#include <vector>

#include "media/protocol/ProtocolBase.h"

namespace protocol::session {

struct PNotifyStreamPkgNum4 : public sox::Marshallable {
  uint32_t uid = 0;
  uint64_t userGroupId = 0;
  uint32_t sendCount = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

struct PNotifyStreamPkgLoss4 : public sox::Marshallable {
  uint32_t uid = 0;
  uint64_t userGroupId = 0;
  uint32_t uplinkStat1 = 0, uplinkStat2 = 0, uplinkStat3 = 0, uplinkStat4 = 0, uplinkStat5 = 0,
           uplinkStat6 = 0, uplinkStat7 = 0;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

// 48 bytes: an identifier and ten statistics.
struct StreamReceiverStatistics2 : public sox::Marshallable {
  uint64_t id = 0;
  std::array<uint32_t, 10> stats{};
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
  bool operator==(const StreamReceiverStatistics2& o) const { return id == o.id && stats == o.stats; }
};

struct PNotifyStreamPkgLoss6 : public sox::Marshallable {
  uint32_t uid = 0;
  uint64_t userGroupId = 0;
  uint32_t sendCount = 0;
  uint32_t recvCount = 0;
  uint32_t tickMs = 0;
  std::vector<StreamReceiverStatistics2> receivers;
  void marshal(sox::Pack& p) const override;
  void unmarshal(const sox::Unpack& p) override;
};

}  // namespace protocol::session

// 10430|2.
class ProtocolPNotifyStreamPkgNum4 : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10430);
  ProtocolPNotifyStreamPkgNum4(uint32_t uid, uint64_t userGroupId, uint32_t sendCount);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint64_t UserGroupId() const { return userGroupId; }

  uint32_t uid;
  uint64_t userGroupId;
  uint32_t sendCount;
};

// 10432|2: only received. The reader may lower uplinkStat6 in place.
class ProtocolPNotifyStreamPkgLoss4 : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10432);
  ProtocolPNotifyStreamPkgLoss4(uint32_t uid, uint64_t userGroupId, uint32_t uplinkStat1,
                                uint32_t uplinkStat2, uint32_t uplinkStat3, uint32_t uplinkStat4,
                                uint32_t uplinkStat5, uint32_t uplinkStat6, uint32_t uplinkStat7);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint64_t UserGroupId() const { return userGroupId; }

  uint32_t uid;
  uint64_t userGroupId;
  uint32_t uplinkStat1, uplinkStat2, uplinkStat3, uplinkStat4, uplinkStat5, uplinkStat6, uplinkStat7;
};

// 10434|2.
class ProtocolPNotifyStreamPkgLoss6 : public ProtocolBase {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10434);
  using Receivers = std::vector<protocol::session::StreamReceiverStatistics2>;
  ProtocolPNotifyStreamPkgLoss6(uint32_t uid, uint64_t userGroupId, uint32_t sendCount, uint32_t recvCount,
                                uint32_t tickMs, const Receivers& receivers);
  uint32_t Serialize(void* buffer, uint32_t capacity) override;
  ProtocolBase* Clone() override;
  static ProtocolBase* ParseFrom(const char* data, uint32_t length);

  uint64_t UserGroupId() const { return userGroupId; }

  uint32_t uid;
  uint64_t userGroupId;
  uint32_t sendCount, recvCount, tickMs;
  Receivers receivers;
};

ProtocolPNotifyStreamPkgNum4* NewProtocolPNotifyStreamPkgNum4(uint32_t uid, uint64_t userGroupId,
                                                              uint32_t sendCount);
ProtocolPNotifyStreamPkgLoss6* NewProtocolPNotifyStreamPkgLoss6(
    uint32_t uid, uint64_t userGroupId, uint32_t sendCount, uint32_t recvCount, uint32_t tickMs,
    const ProtocolPNotifyStreamPkgLoss6::Receivers& receivers);
