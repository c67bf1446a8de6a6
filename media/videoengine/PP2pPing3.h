#pragma once
// The peer ping that probes the direct path, with its measured values; sent with the 10-byte header.
#include <cstdint>
#include <vector>

#include "media/runtime/KivomobileSox.h"

namespace videosdk {

class MeasureValueType : public kivomobile::sox::Marshallable {
 public:
  MeasureValueType() = default;
  // The value is kept to its low 32 bits.
  MeasureValueType(uint64_t k, uint64_t v) : key(k), value(uint32_t(v)) {}
  void marshal(kivomobile::sox::Pack& p) const override { p.push_uint64(key).push_uint32(value); }
  void unmarshal(const kivomobile::sox::Unpack& p) override {
    key = p.pop_uint64();
    value = p.pop_uint32();
  }

  uint64_t key = 0;
  uint32_t value = 0;
};

class PP2pPing3 : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t uri = 0xA102;  // command 161, service 2

  void marshal(kivomobile::sox::Pack& p) const override;
  // Reads at most as many measures as the remaining bytes hold.
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  uint32_t sid = 0;
  uint32_t uid = 0;
  uint32_t seq = 0;
  uint8_t flag = 0;
  std::vector<MeasureValueType> measures;
};

}  // namespace videosdk
