/*
 * Turns one speaker's packets into 20 ms blocks of PCM. putFrame feeds the jitter buffer, and poll
 * advances a small state machine by one block: decodeState_ 0 fetches the next packet, 1 decodes
 * the rest of the current one, 2 fills in for a packet that is lost or cannot be decoded. A block
 * stays in buffer_ until consume takes it. setup must come before the first putFrame, and the
 * object deletes itself when its last reference is released.
 */
#include "media/audioengine/AudioPlayer.h"

#include "media/runtime/MachClock.h"
#include "media/runtime/RuntimeLog.h"

namespace audiosdk {

namespace {
// Shared by all players. Each setup overwrites it, so it tells when the newest player began.
std::atomic<uint32_t> gPlayStartTime{0};
uint32_t nowMs() { return kivomobile::MachClock::instance()->tick(); }
}  // namespace

uint32_t playStartTime() { return gPlayStartTime.load(); }
void resetPlayStartTime() { gPlayStartTime.store(0); }

void VoiceStat::dump() const {
  const int* p = playLossDist;
  const int* l = linkLossDist;
  // The arguments must match the format in number and order: eight figures, then two groups of
  // seven.
  KIVO_RT_LOG('D',
              "---[voice-stat]---\n- link voice recv total:%d\n- link voice recv dup:%d\n- link voice recv normal:%d\n"
              "- voice play:%d\n- voice loss:%d\n- voice discard:%d\n- voice silence discard:%d\n- jitter len:%d\n"
              "- play_loss_dist:%d,%d,%d,%d,%d,%d,%d\n- link_loss_dist:%d,%d,%d,%d,%d,%d,%d\n",
              linkRecvTotal, linkRecvDup, linkRecvNormal, played, lost, discarded, silenceDiscarded, jitterLength,
              p[0], p[1], p[2], p[3], p[4], p[5], p[6], l[0], l[1], l[2], l[3], l[4], l[5], l[6]);
}

// Both times begin at now, so that a new player does not count as stale before its first frame.
AudioPlayer::AudioPlayer(uint32_t uid) : uid_(uid), lastReceiveTime_(nowMs()), lastVoiceTime_(nowMs()) {}

AudioPlayer::~AudioPlayer() = default;

bool AudioPlayer::setup(int codecType, int initDelayMs, int capacityMs, int stopMs, int startMs,
                        int framesPerPacket) {
  codecType_ = codecType;
  initDelay_ = initDelayMs;
  capacity_ = capacityMs;
  decoder_ = std::make_unique<CAudioDecoder>();
  // A codec that cannot be prepared leaves no decoder. The player then still takes frames and
  // reports success here, but yields no blocks.
  if (decoder_->PrepareForWireCodec(codecType) <= 0) decoder_.reset();
  framesPerPacket_ = framesPerPacket > 0 ? framesPerPacket : 1;
  // The thresholds become numbers of packets, because updateSpeaking runs once per packet. With 4
  // frames a packet lasts 80 ms, so 1000 ms gives 12 and 200 ms gives 2. The minimum of 1 above
  // prevents a division by zero.
  stopFrames_ = stopMs / (framesPerPacket_ * 20);
  startFrames_ = startMs / (framesPerPacket_ * 20);
  jitter_ = std::make_unique<DummyJitterBuffer>(capacity_, initDelay_, framesPerPacket_ * 20);
  jitter_->setMissingPacketHandler(&missing_);
  gPlayStartTime = nowMs();
  return true;
}

void AudioPlayer::setVolume(int level) {
  if (level < -10 || level > 10) {
    KIVO_RT_LOG('W', "[audio-player] vol level %d out of range [-10, 10]", level);
    return;
  }
  if (decoder_) decoder_->SetLevel(level);
}

void AudioPlayer::putFrame(VoiceFrame& frame) {
  // Stamped for each arriving frame, even one that the jitter buffer then discards.
  lastReceiveTime_ = nowMs();
  if (jitter_) discardedTotal_ += jitter_->putFrame(frame);
}

void AudioPlayer::addRef() {
  platform::MutexLock lock(refMutex_);
  ++refCount_;
}

// The count is settled under the lock, but the deletion comes after it, since refMutex_ is a
// member and must not be destroyed while held. The listener hears state 0 first, while the uid can
// still be read.
void AudioPlayer::release() {
  bool last;
  {
    platform::MutexLock lock(refMutex_);
    last = --refCount_ == 0;
  }
  if (!last) return;
  if (stateListener_) stateListener_->onStateChange(uid_, 0);
  delete this;
}

// Asks for the same seq at most three times while it is in the table. The request goes out after
// the lock is released.
void AudioPlayer::MissingPacketHandler::onMissingPacket(int seq) {
  bool ask = false;
  {
    platform::MutexLock lock(mutex);
    auto it = counts.find(seq);
    if (it == counts.end()) {
      counts[seq] = 1;
      ask = true;
    } else if (it->second < 3) {
      ++it->second;
      ask = true;
    }
    // Bounds the table: the 21st different seq empties it, and a number that was used up may then
    // be asked for again.
    if (counts.size() > 20) counts.clear();
  }
  if (ask && player->requestHandler_) player->requestHandler_->reqMissingPacket(seq, player->uid_);
}

// Returns kBlock with a block, or 0 when there is nothing to play in this cycle. Without a consume
// in between, the next poll hands out the same block again.
int AudioPlayer::poll(const char** out, bool severalSpeakers) {
  if (dataLength_ >= kBlock) {
    *out = buffer_ + readPos_;
    return kBlock;
  }
  severalSpeakers_ = severalSpeakers;
  if (decodeState_ == 2) {
    recoverNextFrame();
  } else if (decodeState_ == 1) {
    decodeNextFrame();
  } else if (jitter_) {
    IJitterBuffer::Data d;
    jitter_->get(d);
    // Samples the buffer's length on every 25th fetch, not on every poll. fillVoiceStat reports
    // the average.
    if (++pollCount_ % 25 == 0) jitterLength_.push(jitter_->getEffSize());
    switch (d.status) {
      case IJitterBuffer::kFrame:
        hasPlayed_ = true;
        ++playedSinceRead_;
        // Only a voiced frame allows concealment to start afresh. Silent frames leave the count as
        // it is.
        if (!d.frame.silence) concealedInRow_ = 0;
        frameSilent_ = d.frame.silence;
        updateSpeaking(frameSilent_);
        packet_.swap(d.frame.payload);
        startPos_ = 0;
        decodeState_ = 1;
        decodeNextFrame();
        break;
      case IJitterBuffer::kLost:
        ++lostSinceRead_;
        hasPlayed_ = true;
        writeEmptyData();
        updateSpeaking(true);
        if (decoder_) decoder_->ClearBuffer();
        break;
      default:
        writeEmptyData();
        updateSpeaking(true);
        break;
    }
  }
  if (dataLength_ >= kBlock) {
    *out = buffer_ + readPos_;
    return kBlock;
  }
  return 0;
}

void AudioPlayer::consume(int n) {
  if (dataLength_ < n) {
    dataLength_ = 0;
  } else {
    dataLength_ -= n;
    readPos_ += n;
  }
  // The decoder writes at the start of buffer_, and only when no data is left.
  if (dataLength_ == 0) readPos_ = 0;
}

int AudioPlayer::nextFrameLength() const {
  const size_t rest = packet_.size() - startPos_;
  switch (codecType_) {
    case 0:
      return 38;
    case 23:
      return 15;
    case 2:
    case 97: {
      // These codecs put two bytes before each frame: the low byte of the length, then a byte with
      // its upper six bits set and the top two bits of the length. 2C FD gives 1 * 256 + 44 + 2 =
      // 302, prefix included.
      if (rest < 2) return int(rest);
      auto b0 = uint8_t(packet_[startPos_]), b1 = uint8_t(packet_[startPos_ + 1]);
      if ((b1 & 0xFC) != 0xFC) {
        KIVO_RT_LOG('W', "the silk frame length is wrong, length=%02X%02X", b1, b0);
        return int(rest);
      }
      return (b1 & 3) * 256 + b0 + 2;
    }
    default:
      return int(rest);
  }
}

void AudioPlayer::decodeNextFrame() {
  if (decodeState_ != 1 || startPos_ >= packet_.size()) {
    KIVO_RT_LOG('E', "illegal state in decodeNextFrameInPacket. startPosition=%d, payload.length=%ld", int(startPos_),
                long(packet_.size()));
    decodeState_ = 0;
    return;
  }
  engineAssert(dataLength_ == 0, "mDataLength == 0");
  readPos_ = 0;
  // The length read from the packet may reach past its end, so it is cut to what is left.
  const int len = std::min<int>(nextFrameLength(), int(packet_.size() - startPos_));
  int n = decoder_ ? decoder_->Decode(packet_.data() + startPos_, len, reinterpret_cast<int16_t*>(buffer_)) : -1;
  if (n < 1) {
    // A frame that cannot be decoded gives up the rest of the packet, and concealment takes over
    // from this block on.
    remainRecoverCount_ = framesPerPacket_;
    decodeState_ = 2;
    recoverNextFrame();
    return;
  }
  // The engine's blocks are whole 20 ms: a resampler holding back a sample or two is padded with silence.
  if (n < kBlock) {
    std::fill(buffer_ + n, buffer_ + kBlock, 0);
    n = kBlock;
  }
  dataLength_ += n;
  startPos_ += size_t(len);
  // A 60-byte packet of codec 23 is used up in four polls, at 0, 15, 30 and 45. The fourth returns
  // to state 0, and the next poll fetches a new packet.
  if (startPos_ >= packet_.size()) decodeState_ = 0;
  // The frame was decoded all the same, so the decoder keeps up with the stream. Dropping the
  // output leaves a silent speaker out of the mix.
  if (frameSilent_ && severalSpeakers_) dataLength_ = 0;
}

void AudioPlayer::writeEmptyData() {
  if (decodeState_ != 0) {
    KIVO_RT_LOG('E', "illegal state in writeEmptyData.");
    decodeState_ = 0;
    return;
  }
  // A loss stands for a whole packet, so it is spread over as many polls as the packet has frames.
  remainRecoverCount_ = framesPerPacket_;
  decodeState_ = 2;
  recoverNextFrame();
}

void AudioPlayer::recoverNextFrame() {
  if (decodeState_ != 2 || remainRecoverCount_ <= 0) {
    KIVO_RT_LOG('E', "illegal state in recoverNextFrame. remainRecoverCount=%d", remainRecoverCount_);
    decodeState_ = 0;
    return;
  }
  engineAssert(dataLength_ == 0, "mDataLength == 0");
  readPos_ = 0;
  int n = decoder_ ? decoder_->DecodeLost(1, reinterpret_cast<int16_t*>(buffer_)) : -1;
  // Concealment is heard only after playing has begun, for a limited run, and not for a silent
  // speaker among several. Otherwise this poll yields nothing.
  if (n > 0 && concealedInRow_ < maxConcealedInRow_ && hasPlayed_ && !(frameSilent_ && severalSpeakers_)) {
    if (n < kBlock) {
      std::fill(buffer_ + n, buffer_ + kBlock, 0);
      n = kBlock;
    }
    dataLength_ += n;
    ++concealedInRow_;
  }
  // Counts down even when no sound was made, so that a missing packet takes up the same time as a
  // real one.
  if (--remainRecoverCount_ == 0) decodeState_ = 0;
}

// Changes state only after an unbroken run: with startFrames_ 10, nine voiced packets and a silent
// one begin again at zero. lastVoiceTime_ moves with voiced packets only, and the play unit uses
// it to choose whose slot to give away.
void AudioPlayer::updateSpeaking(bool silent) {
  if (silent) {
    voicedRun_ = 0;
    if (speaking_ && ++silentRun_ >= stopFrames_) {
      speaking_ = false;
      silentRun_ = 0;
      if (stateListener_) stateListener_->onStateChange(uid_, 1);
    }
  } else {
    silentRun_ = 0;
    lastVoiceTime_ = nowMs();
    if (!speaking_ && ++voicedRun_ >= startFrames_) {
      speaking_ = true;
      voicedRun_ = 0;
      if (stateListener_) stateListener_->onStateChange(uid_, 2);
    }
  }
}

void AudioPlayer::fillVoiceStat(VoiceStat& s) {
  // Before setup there is no jitter buffer, and the caller's figures stay untouched.
  if (!jitter_) return;
  s.linkRecvTotal = int32_t(jitter_->getLinkInCount());
  s.linkRecvDup = int32_t(jitter_->getLinkDupCount());
  s.linkRecvNormal = int32_t(jitter_->getLinkNormalCount());
  s.played = jitter_->getPlayedCount();
  const std::array<int, 7> link = jitter_->getLinkLossArray();
  const std::array<int, 7> play = jitter_->getPlayLossArray();
  s.lost = link[0];
  s.discarded = discardedTotal_;
  s.silenceDiscarded = jitter_->getPlaySilenceDiscard();
  for (int i = 0; i < 7; ++i) {
    s.playLossDist[i] = play[size_t(i)];
    s.linkLossDist[i] = link[size_t(i)];
  }
  s.jitterLength = jitterLength_.avg();
}

}  // namespace audiosdk
