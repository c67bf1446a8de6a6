#pragma once
// Records both call engines exchange with the media server and with each other: the relay envelope, the
// hole-punching messages, media-server statistics items and one measured value.
#include <cstdint>
#include <string>
#include <vector>

#include "media/runtime/KivomobileSox.h"

// Carries a peer message through the media server: three fields, then the wrapped message to the end of the
// packet (a payload record when one is set, else rawData). Reading stops after the three fields.
class PMediaTransmissionData : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 0x36B202;  // command 14002, service 2
  // Where the wrapped message starts in a whole packet: 10 header bytes and 12 bytes of fields.
  static constexpr uint32_t kWrappedOffset = 22;

  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  uint32_t sid = 0;
  uint32_t uid = 0;
  uint32_t extra = 0;
  const kivomobile::sox::Marshallable* payload = nullptr;  // not owned
  std::string rawData;
};

// Tells the peer to stop using the direct path; written as a whole header-only packet of uri 4.
class PeerP2pCloseCmd : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 4;
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;
};

// Asks the media server to introduce this party to its peer.
class PP2PPunchReq : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 0x520A02;  // command 21002, service 2
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  uint32_t sid = 0;
  uint32_t uid = 0;
  uint32_t extra = 0;
  uint32_t localIp = 0;  // network byte order
  uint16_t localPort = 0;
};

// The server's introduction: the peer's own address and a second one the server saw.
class PP2PPunchReqForward : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 0x520B02;  // command 21003, service 2
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  uint32_t sid = 0;
  uint32_t uid = 0;
  uint32_t extra = 0;
  uint32_t localIp = 0;
  uint16_t localPort = 0;
  uint32_t otherIp = 0;
  uint16_t otherPort = 0;
};

// A probe sent straight to a candidate address of the peer.
class PTryPunch : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 0x520C02;  // command 21004, service 2
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  uint32_t uid = 0;
  uint32_t seq = 0;
};

// The answer to a probe, sent back to the probe's source.
class PTryPunchAck : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 0x520D02;  // command 21005, service 2
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  uint32_t tryUid = 0;
  uint32_t seq = 0;
  uint32_t uid = 0;
};

// One group of statistics items for the media server; an item is a uint16 key and a uint32 value.
class MSStat : public kivomobile::sox::Marshallable {
 public:
  virtual int count() const = 0;
  virtual MSStat* clone() const = 0;  // a new copy, owned by the caller
};

// The groups sent together in one report: the leading item (99, 65537), then each group's items in the order
// added. It is only ever written; the report in front of it writes count().
class StatToMS : public MSStat {
 public:
  static constexpr uint16_t kLeadKey = 99;
  static constexpr uint32_t kLeadValue = 65537;

  explicit StatToMS(bool owns) : owns_(owns) {}
  ~StatToMS() override;
  StatToMS(const StatToMS&) = delete;
  StatToMS& operator=(const StatToMS&) = delete;

  void addStat(MSStat* stat);
  int count() const override { return count_; }
  void marshal(kivomobile::sox::Pack& p) const override;
  // The set has no readable form: nothing is read and no copy is made.
  void unmarshal(const kivomobile::sox::Unpack& p) override;
  MSStat* clone() const override { return nullptr; }

 private:
  std::vector<MSStat*> stats_;
  int count_ = 1;
  bool owns_;
};

namespace kivomobile::protocol::session {

// One measured value with its type.
class MeasureValueType : public kivomobile::sox::Marshallable {
 public:
  MeasureValueType(uint64_t value = 0, uint32_t type = 0) : value(value), type(type) {}
  void marshal(kivomobile::sox::Pack& p) const override;
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  uint64_t value;
  uint32_t type;
};

}  // namespace kivomobile::protocol::session
