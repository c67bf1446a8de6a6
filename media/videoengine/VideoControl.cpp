/*
 * Turns running counters into per-interval statistics for the peer, and turns the peer's reports
 * into new encoder and sender settings. On the outgoing path, collectMyStat subtracts the previous
 * sample from the current counters, averages the result and sends it. On the incoming path,
 * onPeerCmd decodes a report and onRecvPeerStat averages it and runs adjust, which settles error
 * correction first, then the rates, then the send window. Both paths hold mutex_ throughout,
 * because each reads averages the other writes. fecMutex_ is taken inside mutex_, so code holding
 * fecMutex_ must not go on to take mutex_.
 */
#include "media/videoengine/VideoControl.h"

#include <algorithm>
#include <array>

#include "media/runtime/MachClock.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/SharedRecords.h"
#include "media/videoengine/CongestionControlSettings.h"
#include "media/videoengine/ConnectorInterfaces.h"
#include "media/videoengine/IVideoEncoder.h"
#include "media/videoengine/IVideoSender.h"
#include "media/videoengine/PlayStat.h"
#include "media/videoengine/VideoId.h"
#include "media/videoengine/VideoReceiver.h"
#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

namespace {

// Paired by index with kFrameRates: entry i is the lowest code rate, in bits per second, at which
// frame rate i is chosen. Both tables must keep the same length and ascending order, since the
// lookups scan from the top and stop at the first match.
constexpr std::array<uint32_t, 16> kCodeRates = {10000,  20000,  30000,  40000,  50000,  100000,
                                                 120000, 140000, 160000, 180000, 200000, 240000,
                                                 280000, 320000, 360000, 400000};
// The value 5 appears twice on purpose of the pairing: every code rate from 50000 up to just under
// 120000 maps to 5 frames, at a scale of 1.
constexpr std::array<uint32_t, 16> kFrameRates = {1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Code-rate cuts for a peer frame loss of 10 %, 20 % and 30 % or more.
constexpr std::array<uint32_t, 3> kFrameLossCuts = {40000, 60000, 100000};
constexpr uint32_t kRateStep = 10000;
constexpr uint32_t kLowRatePasses = 4;  // the fifth pass at the minimum resets the video
constexpr uint32_t kMaxSendWindow = 50;

uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }

}  // namespace

// Expired samples are dropped only here, so average() covers the second before the newest sample,
// not before the moment of the call. sum_ and count_ must change together with elems_, as
// average() never walks the queue.
void BandwidthEstimator::add(int32_t value) {
  platform::MutexLock lock(mutex_);
  const uint32_t now = nowMs();
  // The signed difference keeps the comparison right when the 32-bit millisecond clock wraps. A
  // sample exactly 1000 ms old still counts; at 1001 ms it goes.
  while (!elems_.empty() && int32_t(now - (elems_.front().timeMs + 1000)) > 0) {
    sum_ -= elems_.front().value;
    --count_;
    elems_.pop_front();
  }
  elems_.push_back({now, value});
  sum_ += value;
  ++count_;
  last_ = value;
}

int32_t BandwidthEstimator::average() {
  platform::MutexLock lock(mutex_);
  return count_ < 1 ? last_ : static_cast<int32_t>(sum_ / count_);
}

// Clearing last_ too makes average() return 0 until the next sample, rather than a figure from
// before the reset.
void BandwidthEstimator::reset() {
  platform::MutexLock lock(mutex_);
  sum_ = 0;
  count_ = last_ = 0;
  elems_.clear();
}

VideoControl::VideoControl() = default;
VideoControl::~VideoControl() = default;

// The pointers are stored without a lock, so this has to run before statistics or peer commands
// arrive on other threads.
void VideoControl::setCollaborators(IRawDataSender* rawSender, IRTOProvider* rtoProvider,
                                    IVideoEncoder* encoder, IVideoSender* sender, VideoReceiver* receiver,
                                    INetStatProvider* netStat, const VideoId* videoId,
                                    const std::atomic<uint32_t>* playedFrames) {
  rawSender_ = rawSender;
  rtoProvider_ = rtoProvider;
  encoder_ = encoder;
  sender_ = sender;
  receiver_ = receiver;
  netStat_ = netStat;
  videoId_ = videoId;
  playedFrames_ = playedFrames;
}

// Takes no lock because adjust calls it with mutex_ already held. The starting rate is stored as
// well, so a reset that passes a lower rate also lowers the base of later resets.
void VideoControl::init(uint32_t codeRate, uint32_t frameRate) {
  initCodeRate_ = codeRate;
  mCodeRate_ = codeRate;
  mSendRate_ = codeRate;
  mFrameRate_ = frameRate;
  KIVO_RT_LOG('I', "VideoControl init: codeRate:%d sendRate:%d frameRate:%d", int(codeRate), int(codeRate),
              int(frameRate));
}

void VideoControl::setCodeRateRange(uint32_t minCodeRate, uint32_t maxCodeRate) {
  platform::MutexLock lock(mutex_);
  minCodeRate_ = minCodeRate;
  maxCodeRate_ = maxCodeRate;
}

// Returns a copy under its own mutex, which lets the adjustment pass call it while holding mutex_.
FecConfig VideoControl::getFecConfig() {
  platform::MutexLock lock(fecMutex_);
  return fecConfig_;
}

// Finds the highest table entry that the code rate reaches: 130000 passes 120000 but not 140000
// and gives 6. Anything below the first entry still gives 1, never 0.
uint32_t VideoControl::getFrameRateFromCodeRate2(uint32_t codeRate) const {
  for (int i = 15; i >= 0; --i)
    if (float(kCodeRates[size_t(i)]) * codeRateScale_ <= float(codeRate)) return kFrameRates[size_t(i)];
  return kFrameRates[0];
}

// Not an exact inverse of getFrameRateFromCodeRate2. For 5 the downward scan meets the upper of
// the two matching entries and gives 100000, although 50000 also maps to 5. A frame rate of 0
// matches nothing and keeps the lowest rate.
uint32_t VideoControl::getCodeRateFromFrameRate(uint32_t frameRate) const {
  uint32_t rate = kCodeRates[0];
  for (int i = 15; i >= 0; --i) {
    if (kFrameRates[size_t(i)] <= frameRate) {
      rate = kCodeRates[size_t(i)];
      break;
    }
  }
  return uint32_t(float(rate) * codeRateScale_);
}

// ---- statistics exchange ----

void VideoControl::collectMyStat(float upResendRate, float downResendRate) {
  // Without these sources nothing is sampled and the previous sample stays as it was, so the next
  // successful call measures over the longer interval.
  if (!sender_ || !receiver_ || !netStat_ || !encoder_) return;
  VideoPlayer* player = receiver_->getVideoPlayer();
  if (!player) return;
  platform::MutexLock lock(mutex_);
  Previous& prev = previous_;
  const uint32_t now = nowMs();
  const uint32_t videoBytes = sender_->bytesVideoWriteNoDup();
  const uint32_t validBytes = uint32_t(player->getValidVideoBytes());
  PlayStat play;
  player->getPlayStat(play);
  const uint32_t bytesRead = netStat_->bytesRead();
  const uint32_t played = playedFrames_ ? playedFrames_->load() : 0u;
  const uint32_t camera = cameraFrameCount_.load();

  PeerStat stat;
  // Unsigned subtraction gives the right interval across a clock wrap. On the first call timeMs is
  // 0, so the rates are left at their defaults and the call only sets the baseline for them.
  const uint32_t dt = now - prev.timeMs;
  // A second collection within the same millisecond has no interval to measure over.
  if (prev.timeMs != 0 && dt != 0) {
    // The division is done in integers before the conversion, so frame rates are whole numbers: 44
    // frames in 3000 ms give 14.0, not 14.67.
    stat.playFrameRate = float((played - prev.playedFrames) * 1000 / dt);
    stat.encodeFrameRate = float((encoder_->encodedFrameCount() - prev.encodedFrames) * 1000 / dt);
    captureFrameRate_ = float((camera - prev.cameraFrames) * 1000 / dt);
    // Bytes times 8000 over milliseconds is bits per second: 37500 bytes in 3000 ms give 100000.
    stat.sendPktCodeRate = (videoBytes - prev.videoBytesWritten) * 8000 / dt;
    stat.playPktCodeRate = (validBytes - prev.validVideoBytes) * 8000 / dt;
    stat.recvPktCodeRate = (bytesRead - prev.bytesRead) * 8000 / dt;
  }
  prev.timeMs = now;
  prev.encodedFrames = encoder_->encodedFrameCount();
  prev.cameraFrames = camera;
  prev.playedFrames = played;
  prev.videoBytesWritten = videoBytes;
  prev.validVideoBytes = validBytes;
  prev.bytesRead = bytesRead;

  stat.codeRate = mCodeRate_;
  stat.iFrameVal = mIFrameVal_;

  const uint32_t expected = player->getExpectPackets();
  const uint32_t playLost = player->getPlayLossPackets();
  const uint32_t linkRecv = player->getLinkRecvPackets();
  const uint32_t dExpected = expected - prev.expectedPackets;
  // With no newly expected packets there is no ratio to form, and both loss rates keep their
  // defaults.
  if (dExpected != 0) {
    stat.playPktLossRate = float(playLost - prev.playLostPackets) / float(dExpected);
    stat.linkRecvLossRate = float(dExpected - (linkRecv - prev.linkRecvPackets)) / float(dExpected);
  }
  prev.expectedPackets = expected;
  prev.playLostPackets = playLost;
  prev.linkRecvPackets = linkRecv;

  const int32_t discarded = play.frameDiscard - prev.framesDiscarded;
  // A discarded frame counts as lost, since it was not shown either. With 3 lost, 5 discarded and
  // 72 played, the rate is 8 / 80 = 0.1.
  const int32_t lost = (play.frameLoss - prev.framesLost) + discarded;
  const int32_t framesPlayed = play.framePlayed - prev.framesPlayed;
  if (lost > 0 && framesPlayed + lost > 0) stat.playFrameLossRate = float(lost) / float(framesPlayed + lost);
  KIVO_RT_LOG('D', "[video-control]play frameLoss:%d frameDiscard:%d framePlayed:%d lossRate:%f", lost,
              discarded, framesPlayed, double(stat.playFrameLossRate));
  prev.framesDiscarded = play.frameDiscard;
  prev.framesLost = play.frameLoss;
  prev.framesPlayed = play.framePlayed;

  const int32_t step = int32_t(uint32_t(play.decodeTimeTotalMs) - uint32_t(prev.decodeTimeTotal));
  // Adding 1 keeps a measured time above 0, which the receiving side reads as no measurement: 620
  // ms over 45 frames give 13 + 1 = 14. If no frame was played, the last average is carried on.
  if (step >= 1 && framesPlayed >= 1) prev.avgDecodeTime = step / framesPlayed + 1;
  KIVO_RT_LOG('D', "stepDecodeTime=%d, stepFramePlayed=%d, avgDecodeTime=%d", step, framesPlayed,
              prev.avgDecodeTime);
  prev.decodeTimeTotal = play.decodeTimeTotalMs;

  stat.upResendRate = upResendRate >= 0.0f ? upResendRate : 0.0f;
  stat.downResendRate = downResendRate > 0.0f ? downResendRate : 0.0f;
  stat.audioResendRate = audioResendRate_;
  stat.rto = rtoProvider_ ? uint32_t(rtoProvider_->rto()) : 0;
  stat.sendWindow = sendWindowSize_;
  stat.avgDecodeTime = uint32_t(prev.avgDecodeTime);

  // Pushed before sending, so that the average going out already includes this sample.
  localStats_.push(stat);
  KIVO_RT_LOG('D', "[video-control]collected my video stat:%s", stat.dump().c_str());
  // The locked variant is required here, as sendMyStat would try to take mutex_ a second time.
  sendMyStatLocked(0xFFFFFFFF);
}

void VideoControl::sendMyStat(uint32_t target) {
  platform::MutexLock lock(mutex_);
  sendMyStatLocked(target);
}

void VideoControl::sendMyStatLocked(uint32_t target) {
  // What goes out is the average, not the latest sample; before the first sample there is nothing
  // to send.
  const auto mean = localStats_.average();
  if (!mean) return;
  KIVO_RT_LOG('D', "[video-control]sending my video stat:%s", mean->dump().c_str());
  // The command and the envelope refer to mean and command by address, so both locals must live
  // until the packet has been built.
  const PayloadPeerCmd<PeerStat> command(kPeerStatCmd, &*mean);
  PMediaTransmissionData envelope;
  envelope.sid = videoId_ ? videoId_->sid() : 0;
  envelope.uid = videoId_ ? videoId_->uid() : 0;
  envelope.extra = target;
  envelope.payload = &command;
  kivomobile::core::Sender packet(PMediaTransmissionData::uri, envelope);
  packet.finish();
  if (rawSender_) rawSender_->send(packet.packetData(), packet.packetLength());
}

// Other commands are ignored. A short, null or malformed report is dropped before any state
// changes, because decoding fills a local and onRecvPeerStat is reached only on success.
void VideoControl::onPeerCmd(int command, const char* data, uint32_t length) {
  if (command != kPeerStatCmd) return;
  if (data == nullptr || length < PeerStat::kMinSize) {
    KIVO_RT_LOG('W', "peer stat of %u bytes dropped", length);
    return;
  }
  PeerStat report;
  try {
    kivomobile::sox::Unpack reader(data, length);
    reader >> report;
  } catch (const kivomobile::sox::PacketError&) {
    return;
  }
  KIVO_RT_LOG('I', "#### VideoControl recv peer stat ");
  onRecvPeerStat(report);
}

// The report joins the average before the pass, so adjust already takes it into account. Each
// accepted report therefore drives exactly one adjustment pass.
void VideoControl::onRecvPeerStat(const PeerStat& report) {
  platform::MutexLock lock(mutex_);
  KIVO_RT_LOG('D', "[video-control]recv peer video stat:%s", report.dump().c_str());
  remoteStats_.push(report);
  adjust();
  peerRto_.update(report.rto);
}

// ---- the adjustment pass ----

void VideoControl::encoderParams(int32_t& capRate, int32_t& codeRate, int32_t& iFrameVal) {
  int32_t codec = 0, width = 0, height = 0;
  // Zeroes remain when there is no encoder; callers test capRate before dividing by it.
  capRate = codeRate = iFrameVal = 0;
  if (encoder_) encoder_->getParams(codec, capRate, codeRate, width, height, iFrameVal);
}

void VideoControl::adjust() {
  // Must come first: both rate methods read the redundancy chosen here to split the send rate
  // between video and error correction.
  computeFecConfig();
  if (CongestionControlSettings::instance().mode() != 0) {
    adjustCodeRateForCongestionControl();
  } else {
    adjustCodeRate();
    adjustIFrameVal();
    // This mode does not derive a decoding limit from the peer, so the decode rate simply follows
    // the chosen frame rate.
    decodeFrameRate_ = mFrameRate_.load();
  }
  if (sender_) sender_->setFecConfig(getFecConfig());

  // Counts consecutive passes at or below the minimum; a single pass above it starts the count
  // again.
  if (minCodeRate_ < mCodeRate_) {
    lowRateCount_ = 0;
  } else if (++lowRateCount_ > kLowRatePasses) {
    KIVO_RT_LOG('W', "reset video!!!");
    // Only the first reset halves the starting rate. init then stores the halved value, so a call
    // begun at 400000 restarts at 200000 on this and on every later reset.
    const uint32_t rate = resetDone_ ? initCodeRate_.load() : initCodeRate_.load() / 2;
    init(rate, getFrameRateFromCodeRate2(rate));
    bandwidth_.reset();
    updateEncoder();
    if (sender_) sender_->resetSendWindow();
    resetDone_ = true;
    lowRateCount_ = 0;
    // Leaves before the window calculation, which would otherwise replace the window the sender
    // has just reset. That is why the encoder is updated separately in this branch.
    return;
  }
  updateEncoder();
  computeSendWindowSize();
}

void VideoControl::updateEncoder() {
  KIVO_RT_LOG('D', "resetParams: frameRate:%u codeRate:%u iFrameVal:%u", mFrameRate_.load(),
              mCodeRate_.load(), mIFrameVal_.load());
  if (encoder_)
    encoder_->updateParams(int32_t(mFrameRate_.load()), int32_t(mCodeRate_.load()),
                           int32_t(mIFrameVal_.load()), isLowCodeRate(), int32_t(decodeFrameRate_.load()));
}

void VideoControl::computeFecConfig() {
  // Error correction needs both features; otherwise any earlier setting is cleared, not kept.
  if (!videoId_ || !videoId_->featureFec() || !videoId_->featureP2pInServer()) {
    platform::MutexLock lock(fecMutex_);
    fecConfig_ = FecConfig{};
    return;
  }
  const auto local = localStats_.average();
  const auto remote = remoteStats_.average();
  // Until both sides have statistics, the previous setting stays in force.
  if (!local || !remote) return;
  const uint32_t rto = local->rto;
  // Loss is taken from the peer's report because only the peer sees how much of this side's
  // traffic arrived.
  const float loss = remote->linkRecvLossRate;
  KIVO_RT_LOG('D', "[videocontrol]linkloss rate:%f peer2peer rto:%u", double(loss), rto);
  FecConfig config;
  // Starting from the sender's current setting matters for an RTO of 151 to 199, which no branch
  // below handles: there the setting is kept, so it does not flip between the neighbouring
  // choices.
  if (sender_) sender_->getFecConfig(config);
  if (rto <= 100) {
    config = {0x00, 0.0f};
  } else if (rto <= 150) {
    // At an RTO of 120, a loss of 0.03 gives a redundancy of 0.2 and a loss of 0.08 gives 0.5.
    config = loss <= 0.01f   ? FecConfig{0x00, 0.0f}
             : loss <= 0.05f ? FecConfig{0x22, 0.2f}
                             : FecConfig{0x21, 0.5f};
  } else if (rto >= 200) {
    config = loss <= 0.01f ? FecConfig{0x02, 0.2f} : FecConfig{0x11, 1.0f};
  }
  KIVO_RT_LOG('D', "[videocontrol]fec iframe calType=%x, pframe calType=%x, redundancy=%f",
              unsigned(config.fecCalType & 0x0F), unsigned(config.fecCalType & 0xF0),
              double(config.fecRedundancy));
  platform::MutexLock lock(fecMutex_);
  fecConfig_ = config;
}

void VideoControl::clampCodeRate() {
  if (mCodeRate_ > maxCodeRate_)
    mCodeRate_ = maxCodeRate_;
  else if (mCodeRate_ < minCodeRate_)
    mCodeRate_ = minCodeRate_;
}

void VideoControl::adjustCodeRate() {
  const auto remote = remoteStats_.average();
  const auto local = localStats_.average();
  if (!remote || !local) return;
  KIVO_RT_LOG('D', "adjustCodeRate: remote playloss:%f playrate:%u, sendrate:%u, recvrate:%d",
              double(remote->playPktLossRate), remote->playPktCodeRate, local->sendPktCodeRate,
              int(remote->recvPktCodeRate));
  // Total loss or a zero rate gives no usable basis, so the current rates stay. The signed casts
  // also reject values of 2^31 and above.
  if (remote->playPktLossRate == 1.0f || int32_t(remote->playPktCodeRate) <= 0 ||
      int32_t(local->sendPktCodeRate) <= 0) {
    KIVO_RT_LOG('D', "adjustCodeRate:invalid stat report");
    return;
  }
  int32_t capRate, encoderRate, encoderIFrameVal;
  encoderParams(capRate, encoderRate, encoderIFrameVal);
  const uint32_t e = uint32_t(encoderRate);
  const float redundancy = getFecConfig().fecRedundancy;
  KIVO_RT_LOG('D', "before adjust:cur codeRate:%u capRate:%u iFrameVal:%u sendRate:%u", mCodeRate_.load(),
              uint32_t(capRate), mIFrameVal_.load(), mSendRate_.load());

  // At 10 % loss or more the code rate drops straight to what the peer could play. At 1 % or less
  // it climbs one step, and in between it is left alone. The later checks can only lower this
  // result, apart from the final clamp.
  if (remote->playPktLossRate >= 0.1f) {
    KIVO_RT_LOG('D', "playPktLoss: decrease code rate to %u", remote->playPktCodeRate);
    mCodeRate_ = remote->playPktCodeRate;
    mSendRate_ = remote->recvPktCodeRate;
  } else if (remote->playPktLossRate <= 0.01f) {
    KIVO_RT_LOG('D', "increase code rate from %u with %u", mCodeRate_.load(), kRateStep);
    if (local->sendPktCodeRate < maxCodeRate_) {
      // The step is added to the encoder's own rate, not to the last target. An encoder at 200000
      // with redundancy 0.2 gives a code rate of 210000 and a send rate of 252000.
      mCodeRate_ = e + kRateStep;
      mSendRate_ = uint32_t(float(mCodeRate_) * (1 + redundancy));
    }
  }
  // Error correction shares the send rate, so the video may use only the part left over: 300000
  // with redundancy 0.5 leaves 200000.
  uint32_t x = uint32_t(float(mSendRate_) / (1 + redundancy));
  if (x < mCodeRate_) {
    KIVO_RT_LOG('D', "fecRedundancy decease code rate to %u", x);
    mCodeRate_ = x;
  }
  if (remote->playFrameLossRate >= 0.1f) {
    // Each further 10 % of frame loss selects the next cut: 0.25 gives index 1, a cut of 60000.
    // The cap at 2 keeps heavier losses inside the table.
    const size_t k = std::min<size_t>(size_t((double(remote->playFrameLossRate) - 0.1) * 10), 2);
    x = e - kFrameLossCuts[k];
    if (x < mCodeRate_) {
      KIVO_RT_LOG('D', "frameLoss: decrease code rate by %u to %u", kFrameLossCuts[k], x);
      mCodeRate_ = x;
    }
  }
  if (captureFrameRate_ > 0.0f) {
    // The encoder is judged against the frames it could have had, the smaller of its configured
    // rate and what the camera delivered. With 12 configured, 15 captured and 4 encoded the ratio
    // is 0.33, so the rate goes a step down; from 0.4 to under 0.6 it is only kept from rising.
    const float c = std::min(float(capRate), captureFrameRate_);
    if (c > 0.0f) {
      const float ratio = local->encodeFrameRate / c;
      if (ratio < 0.4f) {
        // The guard stops the unsigned subtraction from wrapping when the encoder is already below
        // one step.
        if (e >= kRateStep) mCodeRate_ = std::min(mCodeRate_.load(), e - kRateStep);
      } else if (ratio < 0.6f) {
        mCodeRate_ = std::min(mCodeRate_.load(), e);
      }
    }
  }
  // Clamped before the lookup, so that the frame rate matches the code rate really used.
  clampCodeRate();
  mFrameRate_ = getFrameRateFromCodeRate2(mCodeRate_);
  KIVO_RT_LOG('D', "adjust frameRate: codeRate:%u, frameRate:%u", mCodeRate_.load(), mFrameRate_.load());
  if (capRate > 0) {
    // Scales the interval with the frame rate, so I-frames stay about equally far apart in time:
    // 30 frames at 15 per second become 20 at 10. Integer division can reach 0, hence the floor of
    // 1.
    mIFrameVal_ = uint32_t(encoderIFrameVal) * mFrameRate_ / uint32_t(capRate);
    if (mIFrameVal_ == 0) mIFrameVal_ = 1;
  }
  KIVO_RT_LOG('D', "end adjust: codeRate:%u capRate:%u iFrameVal:%u sendRate:%u", mCodeRate_.load(),
              mFrameRate_.load(), mIFrameVal_.load(), mSendRate_.load());
}

// Fine-tunes by one frame the interval adjustCodeRate has left, so it runs after it. High frame
// loss shortens the interval for quicker recovery; low loss lengthens it.
void VideoControl::adjustIFrameVal() {
  const auto remote = remoteStats_.average();
  if (!remote) return;
  int32_t capRate, encoderRate, encoderIFrameVal;
  encoderParams(capRate, encoderRate, encoderIFrameVal);
  if (capRate <= 0 || remote->playFrameRate <= 0.0f) return;
  if (remote->playFrameLossRate > 0.1f) {
    KIVO_RT_LOG('D', "play frameloss rate high limit %f", double(remote->playFrameLossRate));
    if (mIFrameVal_ >= 2)
      --mIFrameVal_;
    else
      KIVO_RT_LOG('D', "iframe val low limit");
  } else if (remote->playFrameLossRate < 0.01f) {
    KIVO_RT_LOG('D', "play frameloss rate low limit %f", double(remote->playFrameLossRate));
    // Growth stops once the interval spans one second at the encoder's frame rate: at 15 per
    // second, 14 gives 933 and rises to 15, which gives 1000 and stays.
    if (mIFrameVal_ * 1000 / uint32_t(capRate) < 1000) ++mIFrameVal_;
  } else {
    KIVO_RT_LOG('D', "iframe val balanced state");
  }
}

void VideoControl::adjustCodeRateForCongestionControl() {
  const auto remote = remoteStats_.average();
  const auto local = localStats_.average();
  if (!remote || !local) return;
  KIVO_RT_LOG('D',
              "adjustCodeRateForCongestionControl: playcoderate=%d, sendcoderate=%d, recvcoderate=%d, "
              "avgDecodeTime=%d",
              int(remote->playPktCodeRate), int(local->sendPktCodeRate), int(remote->recvPktCodeRate),
              int(remote->avgDecodeTime));
  if (int32_t(remote->playPktCodeRate) <= 0 || int32_t(remote->recvPktCodeRate) <= 0 ||
      int32_t(local->sendPktCodeRate) <= 0) {
    KIVO_RT_LOG('E', "invalid stat report");
    return;
  }
  int32_t capRate, encoderRate, encoderIFrameVal;
  encoderParams(capRate, encoderRate, encoderIFrameVal);
  KIVO_RT_LOG('D', "before adjust: current mCodeRate=%d, mCapRate=%d, mIFrameVal=%d, mSendrate=%d",
              int(mCodeRate_.load()), capRate, int(mIFrameVal_.load()), int(mSendRate_.load()));
  const float redundancy = getFecConfig().fecRedundancy;
  // Probes upward by one step on every pass, enlarged by the redundancy so that the video itself
  // gains a full step. The bandwidth estimate below is what holds it back.
  mSendRate_ += uint32_t((1 + redundancy) * float(kRateStep));
  const int32_t bandwidth = getBandwidth();
  // Compared in 64 bits because one side is signed and the other unsigned. With no bandwidth
  // samples the estimate is 0, and the clamp then lifts the code rate to the minimum.
  if (int64_t(bandwidth) < int64_t(mSendRate_.load())) {
    KIVO_RT_LOG('D', "decrease send rate to bandwidth=%d", bandwidth);
    mSendRate_ = uint32_t(bandwidth);
  }
  mCodeRate_ = uint32_t(float(mSendRate_) / (1 + redundancy));
  clampCodeRate();
  mFrameRate_ = getFrameRateFromCodeRate2(mCodeRate_);
  if (remote->avgDecodeTime != 0) {
    // A peer needing 80 ms per frame can show 12 per second. A chosen rate of 15 then drops to 12
    // and the code rate to the matching 280000. The floor of 1 covers decode times above a second.
    const uint32_t d = std::max<uint32_t>(1000 / remote->avgDecodeTime, 1);
    decodeFrameRate_ = d;
    if (d < mFrameRate_) {
      mFrameRate_ = d;
      mCodeRate_ = getCodeRateFromFrameRate(d);
      KIVO_RT_LOG('D', "decode ability is restricted mCodeRate=%d, mFrameRate=%d", int(mCodeRate_.load()),
                  int(d));
    }
  }
  // Recomputed because the clamp or the decoding limit may have moved the code rate; the next pass
  // probes upward from this value.
  mSendRate_ = uint32_t(float(mCodeRate_) * (1 + redundancy));
  if (capRate > 0) {
    // An interval equal to the frame rate means about one I-frame a second; below 4 frames per
    // second every frame becomes one.
    mIFrameVal_ = mFrameRate_ < 4 ? 1 : mFrameRate_.load();
    if (mIFrameVal_ == 0) mIFrameVal_ = 1;
  }
  KIVO_RT_LOG('D', "end adjust: mCodeRate=%d, mCapRate=%d, mIFrameVal=%d, mSendRate=%d",
              int(mCodeRate_.load()), int(mFrameRate_.load()), int(mIFrameVal_.load()),
              int(mSendRate_.load()));
}

void VideoControl::computeSendWindowSize() {
  const auto local = localStats_.average();
  if (!local || !rtoProvider_) return;
  const int32_t rto = rtoProvider_->rto();
  // Without a positive RTO the last window stays in place.
  if (rto <= 0) return;
  // Allows the frames produced in four RTOs plus one: 15 per second at 200 ms gives 12 + 1 = 13.
  // The cap then limits how many frames a slow link can hold.
  uint32_t w = mFrameRate_ * uint32_t(rto) * 4 / 1000 + 1;
  w = std::min(w, kMaxSendWindow);
  if (w == 0) w = 1;
  // Stored as well as applied, since the next collected report tells the peer this value.
  sendWindowSize_ = w;
  if (sender_) sender_->setFrameCountLimit(int(w));
  KIVO_RT_LOG('D', "setSendWindowSize to %u, rto=%u, sendFrameRate=%f, mFrameRate=%u", w, uint32_t(rto),
              double(local->encodeFrameRate), mFrameRate_.load());
}

}  // namespace videosdk
