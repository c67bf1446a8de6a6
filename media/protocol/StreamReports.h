#pragma once
// The packet counts of a video stream that the media proxy and the client compare, so that each side learns
// the loss on one leg: the count notice (both directions), the proxy's uplink report and the client's
// downlink report.
#include <array>
#include <cstdint>
#include <vector>

#include "media/protocol/ProtocolBase.h"
#include "media/protocol/RecordProtocol.h"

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
class ProtocolPNotifyStreamPkgNum4
    : public RecordProtocol<ProtocolPNotifyStreamPkgNum4, protocol::session::PNotifyStreamPkgNum4,
                            &protocol::session::PNotifyStreamPkgNum4::uid,
                            &protocol::session::PNotifyStreamPkgNum4::userGroupId,
                            &protocol::session::PNotifyStreamPkgNum4::sendCount> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10430);
  using RecordProtocol::RecordProtocol;

  uint64_t UserGroupId() const { return userGroupId; }
};

// 10432|2: only received. The reader may lower uplinkStat6 in place.
class ProtocolPNotifyStreamPkgLoss4
    : public RecordProtocol<ProtocolPNotifyStreamPkgLoss4, protocol::session::PNotifyStreamPkgLoss4,
                            &protocol::session::PNotifyStreamPkgLoss4::uid,
                            &protocol::session::PNotifyStreamPkgLoss4::userGroupId,
                            &protocol::session::PNotifyStreamPkgLoss4::uplinkStat1,
                            &protocol::session::PNotifyStreamPkgLoss4::uplinkStat2,
                            &protocol::session::PNotifyStreamPkgLoss4::uplinkStat3,
                            &protocol::session::PNotifyStreamPkgLoss4::uplinkStat4,
                            &protocol::session::PNotifyStreamPkgLoss4::uplinkStat5,
                            &protocol::session::PNotifyStreamPkgLoss4::uplinkStat6,
                            &protocol::session::PNotifyStreamPkgLoss4::uplinkStat7> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10432);
  using RecordProtocol::RecordProtocol;

  uint64_t UserGroupId() const { return userGroupId; }
};

// 10434|2.
class ProtocolPNotifyStreamPkgLoss6
    : public RecordProtocol<ProtocolPNotifyStreamPkgLoss6, protocol::session::PNotifyStreamPkgLoss6,
                            &protocol::session::PNotifyStreamPkgLoss6::uid,
                            &protocol::session::PNotifyStreamPkgLoss6::userGroupId,
                            &protocol::session::PNotifyStreamPkgLoss6::sendCount,
                            &protocol::session::PNotifyStreamPkgLoss6::recvCount,
                            &protocol::session::PNotifyStreamPkgLoss6::tickMs,
                            &protocol::session::PNotifyStreamPkgLoss6::receivers> {
 public:
  static constexpr ProtocolUri kUri = MakeUri(10434);
  using Receivers = std::vector<protocol::session::StreamReceiverStatistics2>;
  using RecordProtocol::RecordProtocol;

  uint64_t UserGroupId() const { return userGroupId; }
};

inline constexpr auto& NewProtocolPNotifyStreamPkgNum4 = ProtocolPNotifyStreamPkgNum4::New;
inline constexpr auto& NewProtocolPNotifyStreamPkgLoss6 = ProtocolPNotifyStreamPkgLoss6::New;
