#include "media/videoengine/VideoPlayerImpl.h"

#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/PlayStat.h"
#include "media/videoengine/SortCache.h"
#include "media/videoengine/VideoId.h"
#include "media/videoengine/VideoJitterBufferImpl2.h"
#include "media/videoengine/VideoPlayThreadLegacy.h"
#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

VideoPlayerImpl::VideoPlayerImpl(IRTOProvider* linkRto, VideoPlayerListener* listener, const VideoId* videoId)
    : listener_(listener), linkRto_(linkRto), videoId_(videoId) {}

VideoPlayerImpl::~VideoPlayerImpl() {
  platform::RecursiveMutexLock lock(mutex_);
  stopShowLocked();
}

void VideoPlayerImpl::startPlayThread() {
  platform::RecursiveMutexLock lock(mutex_);
  if (showing_) stopShowLocked();
  KIVO_RT_LOG('I', "#### user(%d) start show!", int(uid_));
  jitterBuffer_ = std::make_unique<VideoJitterBufferImpl2>(linkRto_, videoId_ ? *videoId_ : VideoId{});
  sortCache_ = std::make_unique<SortCache>(jitterBuffer_.get());
  playThread_ = std::make_unique<VideoPlayThreadLegacy>(sortCache_.get(), jitterBuffer_.get(), nullptr);
  jitterBuffer_->setDataAvailableListener(playThread_.get());
  jitterBuffer_->setPeerRtoProvider(peerRtoProvider_);
  const bool ret = playThread_->start();
  if (!ret) {
    KIVO_RT_LOG('E', "assertion failed: ret");
    std::abort();
  }
  showing_ = true;
}

void VideoPlayerImpl::stopShow() {
  platform::RecursiveMutexLock lock(mutex_);
  stopShowLocked();
}

void VideoPlayerImpl::stopShowLocked() {
  if (!showing_) return;
  KIVO_RT_LOG('I', "### user(%d) stopping show.", int(uid_));
  playThread_->stopNow();
  playThread_.reset();
  showing_ = false;
  jitterBuffer_.reset();
  sortCache_.reset();
  decoder_.reset();
}

bool VideoPlayerImpl::isShowing() {
  platform::RecursiveMutexLock lock(mutex_);
  return showing_;
}

bool VideoPlayerImpl::onVideoPacket(const std::shared_ptr<PPackVideoStreamData>& packet) {
  platform::RecursiveMutexLock lock(mutex_);
  if (!showing_ || !packet) return false;
  if (!fecReceiver_.onPacket(packet)) return false;
  // A packet rebuilt by the error-correction receiver may have ended the show through a nested call.
  if (!showing_) return false;
  if (!decoder_) {
    KIVO_RT_LOG('I', "player creating decoder for codec(%d)", int(packet->codecType));
    decoder_ = createVideoDecoder(packet->codecType);
    if (decoder_) decoder_->setCallback(this);
    if (playThread_) playThread_->setDecoder(decoder_.get());
  }
  sortCache_->push(packet);
  return true;
}

int32_t VideoPlayerImpl::decodeFrame(int32_t codec, int32_t flags, const std::string& frame) {
  if (!decoder_) {
    decoder_ = createVideoDecoder(codec);
    if (decoder_) decoder_->setCallback(this);
  }
  if (!decoder_) return -1;
  return decoder_->decode(flags, reinterpret_cast<const uint8_t*>(frame.data()), int32_t(frame.size()));
}

void VideoPlayerImpl::setRtoProvider(IRTOProvider* provider) {
  platform::RecursiveMutexLock lock(mutex_);
  peerRtoProvider_ = provider;
}

void VideoPlayerImpl::onPicture(const uint8_t* data, int32_t width, int32_t height) {
  if (listener_) listener_->onFrameDecoded(uid_, data, width, height);
}

int32_t VideoPlayerImpl::lastPlaySeq() {
  platform::RecursiveMutexLock lock(mutex_);
  return playThread_ ? playThread_->lastPlaySeq() : -1;
}

void VideoPlayerImpl::getPlayStat(PlayStat& out) {
  platform::RecursiveMutexLock lock(mutex_);
  if (!playThread_) {
    out.framePlayed = -1;
    return;
  }
  playThread_->getPlayStat(out);
}

int64_t VideoPlayerImpl::getValidVideoBytes() {
  platform::RecursiveMutexLock lock(mutex_);
  return sortCache_ ? int64_t(sortCache_->getValidVideoBytes()) : 0;
}

uint32_t VideoPlayerImpl::getValidPacketNum() {
  platform::RecursiveMutexLock lock(mutex_);
  return sortCache_ ? sortCache_->getValidPacketNum() : 0;
}

}  // namespace videosdk
