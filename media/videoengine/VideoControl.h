#pragma once
// The control hub of the sending side of a video call. It owns the encoding parameters (code rate, frame
// rate, I-frame interval, send rate) and, from the statistics report the peer sends every three seconds,
// re-chooses them together with the error-correction setting and the send window, and pushes the result
// into the encoder and the video sender. It also keeps a one-second mean of the bandwidth the TCP-friendly
// rate control reports, and the RTO the peer reported.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <mutex>

#include "media/videoengine/FecConfig.h"
#include "media/videoengine/IEncoderControl.h"
#include "media/videoengine/ISendRateControl.h"
#include "media/videoengine/MediaTransmissionHandler.h"
#include "media/videoengine/PeerStat.h"
#include "media/videoengine/RtoHolder.h"
#include "platform/core/ThreadAnnotations.h"

class IVideoEncoder;

namespace videosdk {

class INetStatProvider;
class IRawDataSender;
class IVideoSender;
class VideoId;
class VideoReceiver;

// A one-second sliding mean of rate samples (bytes per second).
class BandwidthEstimator {
 public:
  void add(int32_t value);
  // The mean of the samples of the last second; the last value added when there are none.
  int32_t average();
  void reset();

 private:
  struct BandwidthElem {
    uint32_t timeMs;
    int32_t value;
  };
  platform::Mutex mutex_;
  std::deque<BandwidthElem> elems_ GUARDED_BY(mutex_);
  int64_t sum_ GUARDED_BY(mutex_) = 0;  // a fast path's samples reach 2^31 between them
  int32_t count_ GUARDED_BY(mutex_) = 0;
  int32_t last_ GUARDED_BY(mutex_) = 0;
};

class VideoControl : public IPeerCmd, public ISendRateControl, public IEncoderControl {
 public:
  static constexpr int kPeerStatCmd = 1;
  static constexpr uint32_t kStatWindow = 3;

  VideoControl();
  ~VideoControl() override;
  VideoControl(const VideoControl&) = delete;
  VideoControl& operator=(const VideoControl&) = delete;

  // Set once by the builder; none is owned. playedFrames is the count of remote pictures drawn.
  void setCollaborators(IRawDataSender* rawSender, IRTOProvider* rtoProvider, IVideoEncoder* encoder,
                        IVideoSender* sender, VideoReceiver* receiver, INetStatProvider* netStat,
                        const VideoId* videoId, const std::atomic<uint32_t>* playedFrames);

  // Call set-up.
  void init(uint32_t codeRate, uint32_t frameRate);
  void setCodeRateRange(uint32_t minCodeRate, uint32_t maxCodeRate);
  void enableVideoInterleave(bool on) { interleave_ = on; }

  // The interleaved reference order, only from 200 kbit/s on.
  bool useInterleave() override { return mCodeRate_.load() >= 200000 && interleave_.load(); }
  bool isLowCodeRate() const { return mCodeRate_.load() <= 70000; }
  uint32_t getFrameRate() const { return mFrameRate_.load(); }
  uint32_t getCodeRate() const { return mCodeRate_.load(); }
  uint32_t getSendRate() override { return mSendRate_.load(); }
  uint32_t getInitCodeRate() override { return initCodeRate_.load(); }
  uint32_t getIFrameVal() const { return mIFrameVal_.load(); }
  uint32_t getDecodeFrameRate() const { return decodeFrameRate_.load(); }
  uint32_t getSendWindowSize() const { return sendWindowSize_.load(); }
  FecConfig getFecConfig();
  IRTOProvider* rtoProvider() { return &peerRto_; }

  void incCameraFrameCount() { ++cameraFrameCount_; }
  void incEncodeFrameCount() override { ++encodeFrameCount_; }
  uint32_t getCameraFrameCount() const { return cameraFrameCount_.load(); }
  uint32_t getEncodeFrameCount() const { return encodeFrameCount_.load(); }

  // bytes per second, from the TCP-friendly send windows.
  void addBandwidthSample(int32_t bytesPerSecond) override { bandwidth_.add(bytesPerSecond); }
  // bits per second.
  // Bits per second, held at INT32_MAX for a path faster than that.
  int32_t getBandwidth() {
    return static_cast<int32_t>(std::min<int64_t>(int64_t(bandwidth_.average()) * 8, INT32_MAX));
  }

  uint32_t getFrameRateFromCodeRate2(uint32_t codeRate) const;
  uint32_t getCodeRateFromFrameRate(uint32_t frameRate) const;

  // Every third second from the statistics runner; a rate below 0 has no value for the interval.
  void collectMyStat(float upResendRate, float downResendRate) EXCLUDES(mutex_);
  void sendMyStat(uint32_t target) EXCLUDES(mutex_);
  void onPeerCmd(int command, const char* data, uint32_t length) override;
  void onRecvPeerStat(const PeerStat& report) EXCLUDES(mutex_);

 private:
  // sendMyStat for a holder of the lock: collectMyStat sends the sample it has just collected.
  void sendMyStatLocked(uint32_t target) REQUIRES(mutex_);
  void adjust() REQUIRES(mutex_);
  void computeFecConfig() REQUIRES(mutex_);
  void adjustCodeRate() REQUIRES(mutex_);
  void adjustIFrameVal() REQUIRES(mutex_);
  void adjustCodeRateForCongestionControl() REQUIRES(mutex_);
  void updateEncoder();
  void computeSendWindowSize() REQUIRES(mutex_);
  void clampCodeRate();
  void encoderParams(int32_t& capRate, int32_t& codeRate, int32_t& iFrameVal);

  IRawDataSender* rawSender_ = nullptr;
  IRTOProvider* rtoProvider_ = nullptr;
  IVideoEncoder* encoder_ = nullptr;
  IVideoSender* sender_ = nullptr;
  VideoReceiver* receiver_ = nullptr;
  INetStatProvider* netStat_ = nullptr;
  const VideoId* videoId_ = nullptr;
  const std::atomic<uint32_t>* playedFrames_ = nullptr;

  // Guards the averages, the previous samples and the adjustment pass, so that a collection and a pass
  // never see each other half done.
  platform::Mutex mutex_;

  std::atomic<uint32_t> mFrameRate_{5};
  std::atomic<uint32_t> decodeFrameRate_{5};
  std::atomic<uint32_t> mCodeRate_{1000};
  std::atomic<uint32_t> mSendRate_{1000};
  std::atomic<uint32_t> mIFrameVal_{5};
  float codeRateScale_ = 1.0f;
  uint32_t minCodeRate_ = 1000;
  uint32_t maxCodeRate_ = 2000000;
  uint32_t lowRateCount_ = 0;
  bool resetDone_ = false;
  float captureFrameRate_ = 0.5f;
  std::atomic<uint32_t> cameraFrameCount_{0};
  std::atomic<uint32_t> encodeFrameCount_{0};
  float audioResendRate_ = 0.0f;
  std::atomic<uint32_t> sendWindowSize_{12};
  Average<PeerStat> localStats_ GUARDED_BY(mutex_){kStatWindow};
  Average<PeerStat> remoteStats_ GUARDED_BY(mutex_){kStatWindow};

  struct Previous {
    uint32_t timeMs = 0;
    uint32_t encodedFrames = 0;
    uint32_t cameraFrames = 0;
    uint32_t playedFrames = 0;
    uint32_t videoBytesWritten = 0;
    int32_t framesPlayed = 0;
    int32_t framesLost = 0;
    int32_t framesDiscarded = 0;
    uint32_t validVideoBytes = 0;
    uint32_t expectedPackets = 0;
    uint32_t playLostPackets = 0;
    uint32_t linkRecvPackets = 0;
    uint32_t bytesRead = 0;
    uint64_t decodeTimeTotal = 0;
    int32_t avgDecodeTime = 0;
  } previous_ GUARDED_BY(mutex_);

  platform::Mutex fecMutex_;
  FecConfig fecConfig_ GUARDED_BY(fecMutex_);
  RtoHolder peerRto_;
  BandwidthEstimator bandwidth_;
  std::atomic<uint32_t> initCodeRate_{0};
  std::atomic<bool> interleave_{false};
};

}  // namespace videosdk
