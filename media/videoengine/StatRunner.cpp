/*
 * Samples the sender, receiver, player, connection and control hub on a one-second tick and turns
 * their running totals into server reports, a code-rate board and resend rates for the hub.
 * onTimer drives it: a tick either sends a minute report or refreshes the short-term rates, then
 * fills the board if there is one. VideoStat keeps the totals of the last report as baselines, so
 * a minute update both yields figures and moves the starting point of the next. The final report
 * needs a start() before the stop, and mutex_ keeps it apart from the ticks.
 */
#include "media/videoengine/StatRunner.h"

#include "media/runtime/MachClock.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/RuntimeLog.h"
#include "media/runtime/Utility.h"
#include "media/videoengine/ConnectorInterfaces.h"
#include "media/videoengine/IRTOProvider.h"
#include "media/videoengine/IVideoSender.h"
#include "media/videoengine/VideoControl.h"
#include "media/videoengine/VideoId.h"
#include "media/videoengine/VideoReceiver.h"

namespace videosdk {

namespace {

uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }

// bits per second over dt ms of a byte count.
int32_t bitRate(uint32_t bytes, uint32_t dtMs) {
  // The product is formed in double because bytes * 8000 passes 32 bits above 536870 bytes. For
  // example, 60000 bytes over 60000 ms give 8000 bit/s.
  return dtMs == 0 ? 0 : int32_t(double(bytes) * 8 * 1000 / dtMs);
}

}  // namespace

VideoStat::VideoStat(IVideoSender* sender, IRTOProvider* rto, VideoReceiver* receiver,
                     INetStatProvider* netStat)
    : sender_(sender), rto_(rto), receiver_(receiver), netStat_(netStat) {}

void VideoStat::update(uint32_t nowMs, bool minute) {
  updatePlay(minute);
  updateConnection(nowMs, minute);
}

void VideoStat::updatePlay(bool minute) {
  VideoPlayer* player = receiver_ ? receiver_->getVideoPlayer() : nullptr;
  if (!player) return;
  PlayStat now;
  player->getPlayStat(now);
  if (now.framePlayed == -1) return;  // no play thread: the report keeps its play figures
  asmQueueLen_.push(now.asmQueueLen);
  jitterLen_.push(now.jitterLen);
  jitterTimeLen_.push(now.jitterTimeLen);
  if (!minute) return;
  // The player's counters run on, so the minute's figure is the distance from the last report. The
  // baseline moves only here, so after minutes without a play thread the next figure covers the
  // whole gap.
  playStat_.framePlayed = now.framePlayed - prevPlayStat_.framePlayed;
  playStat_.frameLoss = now.frameLoss - prevPlayStat_.frameLoss;
  playStat_.frameDiscard = now.frameDiscard - prevPlayStat_.frameDiscard;
  prevPlayStat_.copyFrom(now);
  playStat_.asmQueueLen = asmQueueLen_.avg();
  playStat_.jitterLen = jitterLen_.avg();
  playStat_.jitterTimeLen = jitterTimeLen_.avg();
  asmQueueLen_.reset();
  jitterLen_.reset();
  jitterTimeLen_.reset();
}

void VideoStat::updateConnection(uint32_t nowMs, bool minute) {
  const uint32_t bytesWrite = netStat_ ? netStat_->bytesWriteInSvr() : 0;
  const uint32_t bytesRead = netStat_ ? netStat_->bytesReadInSvr() : 0;
  if (control_) {
    frameRate_.push(int32_t(control_->getFrameRate()));
    codeRate_.push(int32_t(control_->getCodeRate()));
  }
  if (sender_) {
    sendQueueLen_.push(int32_t(sender_->queueLength()));
    sendWaitTime_.push(int32_t(sender_->waitTime()));
  }
  if (rto_) rtoMean_.push(rto_->rto());
  // The samples above are taken on every update. The code below moves the baselines, and running
  // it on an ordinary tick would cut the measured interval short.
  if (!minute) return;

  const uint32_t camera = control_ ? control_->getCameraFrameCount() : 0;
  const uint32_t encoded = control_ ? control_->getEncodeFrameCount() : 0;
  // A prevTime_ of 0 means no report has been made yet, so the first one leaves the rates at their
  // initial 0. Unsigned subtraction stays right when a 32-bit counter wraps between two reports: 5
  // - 4294967290 is 11.
  if (prevTime_ != 0) {
    const uint32_t dt = nowMs - prevTime_;
    conStat_.sendCodeRate = bitRate(bytesWrite - prevBytesWrite_, dt);
    conStat_.recvCodeRate = bitRate(bytesRead - prevBytesRead_, dt);
    conStat_.sendFecCodeRate = 0;
    conStat_.recvFecCodeRate = 0;
    // Widened to 64 bits before the multiplication. 1800 frames over 60000 ms give 30.
    conStat_.captureRate = dt == 0 ? 0 : int32_t(uint64_t(camera - prevCamera_) * 1000 / dt);
    conStat_.frameRate = dt == 0 ? 0 : int32_t(uint64_t(encoded - prevEncoded_) * 1000 / dt);
  }
  prevTime_ = nowMs;
  prevBytesWrite_ = bytesWrite;
  prevBytesRead_ = bytesRead;
  prevCamera_ = camera;
  prevEncoded_ = encoded;

  conStat_.pktSendTotal = netStat_ ? int32_t(netStat_->pktsWriteInSvr()) : 0;
  if (sender_) {
    // This figure and the next are passed on as the sender's totals, unlike pktsNoAck, which
    // becomes a difference per report. onTimer relies on that and takes its own differences from
    // them.
    conStat_.pktDataSendNoDup = int32_t(sender_->pktsVideoWriteNoDup());
    conStat_.pktDataSendAll = int32_t(sender_->pktsVideoWriteAll());
    const uint32_t noAck = sender_->pktsNoAck();
    conStat_.pktDataSendNoAck = int32_t(noAck - prevNoAck_);
    prevNoAck_ = noAck;
    conStat_.maxSendQueueLen = int32_t(sender_->maxQueueLength());
    conStat_.maxSendWaitTime = int32_t(sender_->maxWaitTime());
    // Reset straight after the read, so the next report shows the peak since this one.
    sender_->resetMaxWaitTime();
  }
  conStat_.pktDataSendFec = 0;
  conStat_.avgSendQueueLen = sendQueueLen_.avg();
  sendQueueLen_.reset();
  conStat_.avgSendWaitTime = sendWaitTime_.avg();
  sendWaitTime_.reset();
  if (rto_) {
    conStat_.maxRto = rto_->maxRto();
    conStat_.minRto = rto_->minRto();
    rto_->resetMaxMinRto();
  }
  conStat_.avgRto = rtoMean_.avg();
  rtoMean_.reset();

  conStat_.pktRecvTotal = netStat_ ? int32_t(netStat_->pktsReadInSvr()) : 0;
  if (receiver_) {
    conStat_.pktDataRecvNoDup = int32_t(receiver_->pktsVideoReadNoDup());
    conStat_.pktDataRecvAll = int32_t(receiver_->pktsVideoReadAll());
  }
  if (VideoPlayer* player = receiver_ ? receiver_->getVideoPlayer() : nullptr) {
    const uint32_t expected = player->getExpectPackets();
    const uint32_t playLost = player->getPlayLossPackets();
    // Of 1000 expected packets with 10 lost to play and 950 received over the link, 990 count as
    // played and 50 as lost on the link. These are running totals, so the earlier ones are
    // subtracted below; the cast to int32_t shows a total that fell from 50 to 45 as -5.
    const uint32_t played = expected - playLost;
    const uint32_t restored = player->getRestoredPackes();
    const uint32_t linkLost = expected - player->getLinkRecvPackets();
    const std::array<uint32_t, 5> dist = player->getLossDist();
    conStat_.pktDataRecvLost = int32_t(playLost - prevPlayLost_);
    conStat_.pktDataRecvPlayed = int32_t(played - prevPlayed_);
    conStat_.pktDataRecvRestored = int32_t(restored - prevRestored_);
    conStat_.pktDataRecvLinkLost = int32_t(linkLost - prevLinkLost_);
    for (size_t i = 0; i < dist.size(); ++i)
      conStat_.pktDataRecvLinkLostDist[i] = int32_t(dist[i] - prevLossDist_[i]);
    prevPlayLost_ = playLost;
    prevPlayed_ = played;
    prevRestored_ = restored;
    prevLinkLost_ = linkLost;
    prevLossDist_ = dist;
  }
  conStat_.configFrameRate = frameRate_.avg();
  conStat_.configVideoCodeRate = codeRate_.avg();
  frameRate_.reset();
  codeRate_.reset();
}

void VideoStat::updateCodeRate3s(uint32_t nowMs) {
  const uint32_t bytesRead = netStat_ ? netStat_->bytesRead() : 0;
  const uint32_t videoBytes = sender_ ? sender_->bytesVideoWrite() : 0;
  // The first call only sets the baselines. onTimer skips this method on minute ticks, so the call
  // after one spans about two seconds, and dividing by the real dt allows for that.
  if (prev3sTime_ != 0 && nowMs != prev3sTime_) {
    const uint32_t dt = nowMs - prev3sTime_;
    const uint32_t sent = videoBytes - prev3sVideoBytes_;
    // Read as signed, so neither an idle tick nor a counter that went back adds a sample. 1000
    // bytes in 1000 ms add 1000 * 8000 / 1000 = 8000 bit/s.
    if (int32_t(sent) > 0) sendRate3s_.push(int32_t(uint64_t(sent) * 8000 / dt));
    if (sendRate3s_.avg() >= 0) conStat3s_.sendCodeRate = sendRate3s_.avg();
    const uint32_t read = bytesRead - prev3sBytesRead_;
    if (int32_t(read) > 0) recvRate3s_.push(int32_t(uint64_t(read) * 8000 / dt));
    if (recvRate3s_.avg() >= 0) conStat3s_.recvCodeRate = recvRate3s_.avg();
  }
  prev3sTime_ = nowMs;
  prev3sVideoBytes_ = videoBytes;
  prev3sBytesRead_ = bytesRead;
}

StatRunner::StatRunner(VideoReceiver* receiver, IVideoSender* sender, IRTOProvider* rto,
                       INetStatProvider* netStat, IRawDataSender* rawSender, const VideoId* videoId)
    : receiver_(receiver),
      sender_(sender),
      netStat_(netStat),
      rawSender_(rawSender),
      videoId_(videoId),
      videoStat_(sender, rto, receiver, netStat) {}

// Stops the ticks without sending a final report. This belongs in the body: videoStat_ is declared
// after timer_ and so is destroyed before it, and a tick at that point would use a dead object.
StatRunner::~StatRunner() {
  timer_.removeTimer(this);
  timer_.stop();
}

void StatRunner::setVideoControl(VideoControl* control) {
  control_ = control;
  videoStat_.setVideoControl(control);
}

void StatRunner::start(uint32_t connectTimeMs) {
  {
    platform::MutexLock lock(mutex_);
    stopped_ = false;
    callStat_.callTime = nowMs();
    callStat_.sendBytes = 0;
    callStat_.recvBytes = 0;
    // The first non-zero connect time is kept, so a later start() does not overwrite it.
    if (callStat_.connectTime == 0) callStat_.connectTime = connectTimeMs;
  }
  timer_.addTimer(this);
  timer_.start();
}

bool StatRunner::stopOnce() {
  // exchange() lets one caller through when stop() and stopStat() meet. stopped_ begins as true,
  // so a stop without a start sends nothing.
  if (stopped_.exchange(true)) return false;
  timer_.removeTimer(this);
  timer_.stop();
  return true;
}

void StatRunner::stopStat() {
  KIVO_RT_LOG('D', "# stat runner->stopStat() begin.... %d", int(stopped_.load()));
  if (stopOnce()) {
    KIVO_RT_LOG('D', "# stat runner->stopStat()");
    sendReport(true);
  }
  KIVO_RT_LOG('D', "# stat runner->stopStat() end....");
}

void StatRunner::stop() {
  if (!stopOnce()) return;
  KIVO_RT_LOG('D', "# stat runner->stop()!!!");
  sendReport(true);
}

void StatRunner::fillMisc() {
  miscStat_.network = kivomobile::utility::ownNetworkType.load();
  miscStat_.peerNetType = kivomobile::utility::peerNetworkType.load();
  miscStat_.cpu = kivomobile::utility::getCpuUsage();
  miscStat_.mem = kivomobile::utility::getMemoryUsage();
}

void StatRunner::sendReport(bool final) {
  platform::MutexLock lock(mutex_);
  sendReportLocked(final);
}

void StatRunner::sendReportLocked(bool final) {
  const uint32_t now = nowMs();
  fillMisc();
  // Must come before callStat_ is filled, as bytesWrite() and bytesRead() return baselines that
  // this call sets. They move even if rawSender_ is null and nothing is sent.
  videoStat_.update(now, true);
  auto* stats = new StatToMS(true);
  stats->addStat(videoStat_.conStat().clone());
  stats->addStat(videoStat_.playStat().clone());
  stats->addStat(miscStat_.clone());
  if (final) {
    // Replaces the start time with the duration in place, so a second run without a new start()
    // would subtract seconds from milliseconds; stopOnce() prevents that. A start at 1000 and an
    // end at 43000 give 42.
    callStat_.callTime = (now - callStat_.callTime) / 1000;
    callStat_.sendBytes = videoStat_.bytesWrite();
    callStat_.recvBytes = videoStat_.bytesRead();
    callStat_.p2pLastTime = netStat_ ? netStat_->getP2pLastTime() / 1000 : 0;
    stats->addStat(callStat_.clone());
  }
  const PNotifyVideoPkgNumToMS report(videoId_ ? videoId_->uid() : 0, stats);
  kivomobile::core::Sender packet(PNotifyVideoPkgNumToMS::uri, report);
  packet.finish();
  if (!rawSender_) return;
  const int sent = rawSender_->send(packet.packetData(), packet.packetLength());
  if (final)
    KIVO_RT_LOG('E', "$$$$ stat runner->onStopCall(), sent %ld bytes~", long(packet.packetLength()));
  else
    KIVO_RT_LOG('D', "[ms-stat]send statistic bytes:%d", sent);
}

void StatRunner::onTimer() {
  platform::MutexLock lock(mutex_);
  const uint32_t t = tick_;
  const uint32_t now = nowMs();
  // tick_ starts at 0, so the very first tick sends a report, and others follow when it reaches
  // 60, 120 and so on.
  if (t % kMinuteTicks == 0) {
    sendReportLocked(false);
  } else {
    videoStat_.update(now, false);
    videoStat_.updateCodeRate3s(now);
  }
  if (board_) {
    board_->values[0] = uint32_t(videoStat_.conStat3s().recvCodeRate);
    board_->values[1] = uint32_t(videoStat_.conStat3s().sendCodeRate);
    // Bytes come from the last report's baselines, so they stand still between reports while the
    // rates above can move.
    board_->values[2] = videoStat_.bytesRead();
    board_->values[3] = videoStat_.bytesWrite();
  }
  ++tick_;
  if (tick_ % kPeerStatTicks != 0) return;

  // -1 tells the hub that there is no value for this interval.
  float up = -1.0f;
  float down = -1.0f;
  const VideoConStat& con = videoStat_.conStat();
  const int32_t dNoDup = con.pktDataSendNoDup - prevSendNoDup_;
  prevSendNoDup_ = con.pktDataSendNoDup;
  // conStat changes only with a report, so on most peer ticks there is no difference and up stays
  // -1. With 100 new packets and 130 sent in all, up is (130 - 100) / 100 = 0.3.
  if (dNoDup > 0) {
    const int32_t dAll = con.pktDataSendAll - prevSendAll_;
    prevSendAll_ = con.pktDataSendAll;
    up = float(dAll - dNoDup) / float(dNoDup);
  }
  const int32_t dRecv = con.pktDataRecvNoDup - prevRecvNoDup_;
  prevRecvNoDup_ = con.pktDataRecvNoDup;
  const uint32_t resendNoDup = receiver_ ? receiver_->getResendNoDupNum() : 0;
  const int32_t dReq = int32_t(resendNoDup - prevResendNoDup_);
  prevResendNoDup_ = resendNoDup;
  // The second condition keeps the divisor above 0 should the receive count fall. Five new resends
  // with dRecv at 0 give 5 / 5 = 1.
  if (dReq > 0 && dRecv + dReq > 0) down = float(dReq) / float(dRecv + dReq);
  prevResendAll_ = receiver_ ? receiver_->getResendNum() : 0;
  prevRecvAll_ = con.pktDataRecvAll;
  if (control_) control_->collectMyStat(up, down);
}

}  // namespace videosdk
