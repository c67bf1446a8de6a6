#pragma once
// The statistics report both ends of a call send each other every three seconds, its moving mean, and the
// peer command that carries it.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "media/runtime/KivomobileSox.h"

namespace videosdk {

class PeerStat : public kivomobile::sox::Marshallable {
 public:
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kMinSize = 60;  // older peers send no avgDecodeTime

  void marshal(kivomobile::sox::Pack& p) const override;
  // Reads avgDecodeTime only when 4 bytes are left for it; a shorter report raises the short-input error.
  void unmarshal(const kivomobile::sox::Unpack& p) override;

  static void marshalFloat(kivomobile::sox::Pack& p, float v);
  static float unmarshalFloat(const kivomobile::sox::Unpack& p);

  // Field-by-field sum, difference and division (floats as floats, integers unsigned); count > 0.
  void sumTo(PeerStat& sum) const;
  void minusFrom(PeerStat& sum) const;
  void divide(uint32_t count);
  // One line of name:value pairs for the log.
  std::string dump() const;

  float encodeFrameRate = 0;
  float playFrameRate = 0;
  uint32_t codeRate = 0;
  uint32_t iFrameVal = 0;
  float playPktLossRate = 0;
  float playFrameLossRate = 0;
  float linkRecvLossRate = 0;
  float upResendRate = 0;
  float downResendRate = 0;
  float audioResendRate = 0;
  uint32_t rto = 0;
  uint32_t playPktCodeRate = 0;
  uint32_t recvPktCodeRate = 0;
  uint32_t sendPktCodeRate = 0;
  uint32_t sendWindow = 0;
  uint32_t avgDecodeTime = 0;
};

// The mean of the last n records pushed; none until n have been pushed.
template <class T>
class Average {
 public:
  explicit Average(uint32_t n) : n_(n) {}

  void push(const T& v) {
    if (items_.size() >= n_) {
      items_.front().minusFrom(sum_);
      items_.pop_front();
    }
    items_.push_back(v);
    v.sumTo(sum_);
    mean_.reset();
  }
  std::optional<T> average() {
    if (mean_) return mean_;
    if (items_.size() < n_ || items_.empty()) return std::nullopt;
    T mean = sum_;
    mean.divide(uint32_t(items_.size()));
    mean_ = mean;
    return mean_;
  }
  size_t size() const { return items_.size(); }

 private:
  uint32_t n_;
  T sum_;
  std::deque<T> items_;
  std::optional<T> mean_;
};

// A peer command: its number, then the payload's own form. Only ever written.
template <class T>
class PayloadPeerCmd : public kivomobile::sox::Marshallable {
 public:
  PayloadPeerCmd(uint32_t command, const T* payload) : command(command), payload(payload) {}
  void marshal(kivomobile::sox::Pack& p) const override {
    p.push_uint32(command);
    if (payload) payload->marshal(p);
  }
  void unmarshal(const kivomobile::sox::Unpack&) override {}

  uint32_t command;
  const T* payload;  // not owned
};

}  // namespace videosdk
