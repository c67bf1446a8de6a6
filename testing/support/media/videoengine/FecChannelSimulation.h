#pragma once
// Frames protected by the FEC generator, sent through a lossy channel (independent losses, or bursts of a
// Gilbert-Elliott channel) to the FEC receiver; counts what reaches the player. Shared by the recovery test
// and benchmark.
#include <cmath>
#include <cstdint>
#include <vector>
#include <memory>
#include <random>
#include <utility>

#include "media/videoengine/FecGenerator.h"
#include "media/videoengine/FecReceiver.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/VideoId.h"

namespace videosdk::testsupport {

struct FecChannelResult {
  uint64_t dataSent = 0;
  uint64_t dataLost = 0;      // lost on the channel
  uint64_t dataRebuilt = 0;   // rebuilt by the receiver
  uint64_t dataMissing = 0;   // never reached the player
  uint64_t wrongRebuilds = 0;  // rebuilt packets that differ from what was sent
  double residualLoss() const { return dataSent ? double(dataMissing) / double(dataSent) : 0; }
  double recoveredShare() const { return dataLost ? double(dataRebuilt) / double(dataLost) : 0; }
};

// One parity over k packets, each of the k + 1 lost with probability p: a lost packet comes back exactly when
// the k others of its group arrived.
inline double bernoulliRecoveredShare(double p, int k) { return std::pow(1 - p, k); }
inline double bernoulliResidualLoss(double p, int k) { return p * (1 - std::pow(1 - p, k)); }

class FecChannelSimulation : public FecReceiverOwner {
 public:
  // Frames of k packets (k <= 5) under group mode: one parity per frame. meanBurst 1 gives independent
  // losses with probability loss; above 1, a two-state channel with that mean loss and mean burst length.
  // Payloads of minPayload to maxPayload bytes (at most 1024).
  FecChannelSimulation(int k, double loss, double meanBurst, uint32_t seed, int minPayload = 200,
                       int maxPayload = 1024)
      : k_(k),
        loss_(loss),
        meanBurst_(meanBurst),
        minPayload_(minPayload),
        maxPayload_(maxPayload),
        rng_(seed),
        generator_(&id_),
        receiver_(this) {
    FecConfig config;
    config.fecCalType = 0x22;
    generator_.setFecConfig(config);
  }

  FecChannelResult run(int frames) {
    for (int f = 0; f < frames; ++f) sendFrame(uint32_t(f + 1));
    return result_;
  }

  void onVideoPacket(std::shared_ptr<PPackVideoStreamData> packet) override {
    if (!receiver_.onPacket(packet)) return;
    const size_t i = packet->getSegmentIndex();
    if (packet->frameSeq != frameSeq_ || i >= frame_.size()) return;
    if (packet->restored) {
      ++result_.dataRebuilt;
      if (packet->payload != frame_[i]->payload || packet->seq != frame_[i]->seq) ++result_.wrongRebuilds;
    }
    arrived_[i] = true;
  }
  int32_t lastPlaySeq() override { return -1; }

 private:
  bool lost() {
    std::uniform_real_distribution<double> u(0, 1);
    if (meanBurst_ <= 1) return u(rng_) < loss_;
    // Bad state: every packet lost; leaves it with 1 / meanBurst; enters it so that the mean loss is `loss`.
    const double leave = 1 / meanBurst_;
    const double enter = loss_ * leave / (1 - loss_);
    bad_ = bad_ ? u(rng_) >= leave : u(rng_) < enter;
    return bad_;
  }

  void sendFrame(uint32_t frameSeq) {
    frameSeq_ = frameSeq;
    frame_.clear();
    arrived_.assign(size_t(k_), false);
    generator_.setFecEnv(1, 1, frameSeq);
    generator_.flushPFrames();
    auto out = generator_.takeOutput();
    std::uniform_int_distribution<int> size(minPayload_, maxPayload_);
    for (int i = 0; i < k_; ++i) {
      auto p = std::make_shared<PPackVideoStreamData>();
      p->setFrameType(1);
      p->byte2 = 1;
      p->seq = seq_;
      seq_ = uint16_t(seq_ + 2);
      p->frameSeq = frameSeq;
      p->setSegmentIndex(uint8_t(i));
      if (i == k_ - 1) p->setSegmentEnd();
      p->payload.resize(size_t(size(rng_)));
      uint32_t x = uint32_t(rng_());
      for (auto& c : p->payload) c = char((x = x * 1664525u + 1013904223u) >> 24);
      frame_.push_back(p);
      ++result_.dataSent;
      generator_.addPacket(p);
    }
    generator_.generate();
    auto rest = generator_.takeOutput();
    out.insert(out.end(), rest.begin(), rest.end());
    for (auto& p : out) {
      if (lost()) {
        if (p->getFrameType() != 0) ++result_.dataLost;
        continue;
      }
      // What the receiver gets is a copy, as if read from the wire.
      onVideoPacket(std::make_shared<PPackVideoStreamData>(*p));
    }
    for (bool a : arrived_) result_.dataMissing += a ? 0 : 1;
  }

  int k_;
  double loss_;
  double meanBurst_;
  int minPayload_;
  int maxPayload_;
  std::mt19937 rng_;
  bool bad_ = false;
  VideoId id_;
  FecGenerator generator_;
  FecReceiver receiver_;
  uint16_t seq_ = 0;
  uint32_t frameSeq_ = 0;
  std::vector<std::shared_ptr<PPackVideoStreamData>> frame_;  // the frame in flight, by segment
  std::vector<bool> arrived_;
  FecChannelResult result_;
};

}  // namespace videosdk::testsupport
