#pragma once
// A TCP-friendly send window driven by a greedy encoder, sending through an in-process path (random loss, a
// drop-tail bottleneck of fixed capacity and buffer, a one-way delay each way) to the receiving half of the
// rate control, whose acknowledgements carry the loss event rate back. Everything runs on the manual clock in
// 1 ms steps. Shared by the steady-rate test and benchmark.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>

#include "media/videoengine/CongestionControlSettings.h"
#include "media/videoengine/ISendRateControl.h"
#include "media/videoengine/ISendWindowListener.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PPackVideoStreamDataAck.h"
#include "media/videoengine/RTOProvider.h"
#include "media/videoengine/ReceiverSide.h"
#include "media/videoengine/SendWindowTcpFriendly.h"
#include "media/videoengine/SendWindowTcpFriendlyModified.h"
#include "media/videoengine/SeqAckWindow.h"
#include "platform/core/Clock.h"

namespace videosdk::testsupport {

struct TfrcPath {
  double randomLoss = 0;      // probability per packet, before the bottleneck
  int32_t capacity = 0;       // bytes/s of the bottleneck; 0: no bottleneck
  int32_t bufferBytes = 0;    // the bottleneck's queue
  int32_t oneWayDelayMs = 50;
  bool modified = false;      // the modified window and rate control
  uint32_t seed = 1;
};

struct TfrcResult {
  double sendRate = 0;      // bytes/s handed to the path, resends included
  double deliveredRate = 0;  // bytes/s that reached the receiver
  double lossEventRate = 0;  // the sender's p, mean over the period (probability)
  double rttMs = 0;          // the sender's R, mean over the period
  double packetSize = 0;     // mean size of the transmissions, bytes
  double pathLoss = 0;       // share of transmissions the path dropped
  // The RFC 3448 throughput equation at the mean p and R: s / (R sqrt(2p/3) + 4R 3 sqrt(3p/8) p (1 + 32p^2)).
  double equationRate() const {
    const double p = lossEventRate, r = rttMs / 1000.0;
    if (p <= 0 || r <= 0) return 0;
    return packetSize / (r * std::sqrt(2 * p / 3) + 4 * r * 3 * std::sqrt(3 * p / 8) * p * (1 + 32 * p * p));
  }
};

class TfrcSimulation : public ISendRateControl, public ISendWindowListener, public RTOProvider, public IReceiverNotifier {
 public:
  TfrcSimulation(platform::ManualClock& clock, const TfrcPath& path)
      : clock_(clock), path_(path), rng_(path.seed), receiver_(this) {
    CongestionControlSettings::instance().setMode(1);
    if (path.modified) {
      window_ = std::make_unique<SendWindowTcpFriendlyModified>(this);
    } else {
      window_ = std::make_unique<SendWindowTcpFriendly>(this);
    }
    window_->setEncoder(this);
    window_->setControl(this);
  }
  ~TfrcSimulation() override { window_->clear(); }

  TfrcResult run(int32_t warmupMs, int32_t measureMs) {
    for (int32_t t = 0; t < warmupMs; ++t) step(false);
    for (int32_t t = 0; t < measureMs; ++t) step(true);
    TfrcResult r;
    const double seconds = measureMs / 1000.0;
    r.sendRate = double(sentBytes_) / seconds;
    r.deliveredRate = double(deliveredBytes_) / seconds;
    r.lossEventRate = sumP_ / double(measureMs) / 10000.0;
    r.rttMs = sumRtt_ / double(measureMs);
    r.packetSize = sentPackets_ ? double(sentBytes_) / double(sentPackets_) : 0;
    r.pathLoss = sentPackets_ ? double(droppedPackets_) / double(sentPackets_) : 0;
    return r;
  }

  // The hub: an initial code rate of 400 kbit/s and no send-rate bound of its own.
  uint32_t getInitCodeRate() override { return 400000; }
  uint32_t getSendRate() override { return 0x7FFFFFFF; }
  void addBandwidthSample(int32_t) override {}
  void requestKeyFrame(bool) override {}
  void wake() override {}
  int32_t rto() override { return std::max(2 * window_->senderSide().rtt(), 100); }
  void onFeedback(int32_t, int32_t p, int32_t) override { pendingAck_.timestampWord |= uint32_t(p) << 16; }
  void onLoss(int32_t) override {}

 private:
  struct InFlight {
    double arrival;  // ms
    uint16_t videoSeq;
    uint32_t stamp;
    int32_t size;
  };
  struct AckInFlight {
    double arrival;
    PPackVideoStreamDataAck ack;
  };

  int32_t now() const { return int32_t(clock_.monotonicMs() - origin_); }

  void encode() {
    // Greedy: a frame of five packets whenever the window takes one; every frame a key frame.
    while (window_->getFreeFrameCount() > 0) {
      ++frameSeq_;
      for (int i = 0; i < 5; ++i) {
        auto p = std::make_shared<PPackVideoStreamData>();
        p->setFrameType(1);
        p->setCongestionControl();
        p->byte2 = 1;
        p->seq = videoSeq_;
        videoSeq_ = uint16_t(videoSeq_ + 2);
        p->frameSeq = frameSeq_;
        p->setTimestamp(0);
        p->setSegmentIndex(uint8_t(i));
        if (i == 4) p->setSegmentEnd();
        p->payload.assign(955, char(i));  // 1000 bytes with the headers
        p->isFrameStart = i == 0;
        p->isFrameEnd = i == 4;
        window_->addNewFrame(p);
      }
    }
  }

  void send(bool measuring) {
    window_->checkNoFeedbackTimer();
    while (auto info = window_->getNextSendInfo(now())) {
      const int32_t size = 17 + int32_t(info->packet->payload.size()) + 28;
      if (measuring) {
        sentBytes_ += size;
        ++sentPackets_;
      }
      std::uniform_real_distribution<double> u(0, 1);
      if (u(rng_) < path_.randomLoss) {
        if (measuring) ++droppedPackets_;
        continue;
      }
      double departure = now();
      if (path_.capacity > 0) {
        // Drop-tail: the bytes still queued at the bottleneck are those not yet served.
        const double queued = std::max(0.0, linkFreeAt_ - now()) * path_.capacity / 1000.0;
        if (queued + size > path_.bufferBytes) {
          if (measuring) ++droppedPackets_;
          continue;
        }
        linkFreeAt_ = std::max(linkFreeAt_, double(now())) + size * 1000.0 / path_.capacity;
        departure = linkFreeAt_;
      }
      forward_.push_back({departure + path_.oneWayDelayMs, info->packet->seq, uint32_t(info->sendStamp), size});
    }
  }

  void receive(bool measuring) {
    while (!forward_.empty() && forward_.front().arrival <= now()) {
      const InFlight f = forward_.front();
      forward_.pop_front();
      if (measuring) deliveredBytes_ += f.size;
      const uint16_t link = uint16_t(f.stamp & 0xFFFF);
      acks_.mark(link);
      pendingAck_ = PPackVideoStreamDataAck();
      pendingAck_.history = acks_.ackBits(link);
      pendingAck_.ackFlag = PPackVideoStreamDataAck::kCompactMarker;
      pendingAck_.seq = f.videoSeq;
      pendingAck_.timestampWord = link;
      receiver_.setRtt(int32_t(f.stamp >> 16));
      receiver_.onPacketReceived(link, 0, f.size);
      backward_.push_back({double(now() + path_.oneWayDelayMs), pendingAck_});
    }
    while (!backward_.empty() && backward_.front().arrival <= now()) {
      window_->onAck(backward_.front().ack);
      backward_.pop_front();
    }
  }

  void step(bool measuring) {
    encode();
    send(measuring);
    receive(measuring);
    if (measuring) {
      sumRtt_ += window_->senderSide().rtt();
      sumP_ += lossEventRate();
    }
    clock_.advance(std::chrono::milliseconds(1));
  }

  int32_t lossEventRate() const { return window_->senderSide().stats().loss_event_rate_per_10000; }

  platform::ManualClock& clock_;
  TfrcPath path_;
  std::mt19937 rng_;
  int64_t origin_ = clock_.monotonicMs();
  std::unique_ptr<SendWindowTcpFriendly> window_;
  ReceiverSide receiver_;
  SeqAckWindow acks_;
  PPackVideoStreamDataAck pendingAck_;
  std::deque<InFlight> forward_;
  std::deque<AckInFlight> backward_;
  double linkFreeAt_ = 0;
  uint16_t videoSeq_ = 0;
  uint32_t frameSeq_ = 0;
  int64_t sentBytes_ = 0, sentPackets_ = 0, deliveredBytes_ = 0, droppedPackets_ = 0;
  double sumRtt_ = 0, sumP_ = 0;
};

}  // namespace videosdk::testsupport
