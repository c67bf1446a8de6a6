/*
 * Gathers borrowed pointers and passes them in one call to a new VideoControl. The setters only
 * store, so they may run in any order, and a later call, even with null, replaces the earlier
 * value. Nothing is checked before build(), which leaves the pointers in place, so one builder can
 * make several hubs sharing the same collaborators.
 */
#include "media/videoengine/VideoControlBuilder.h"

#include "media/runtime/RuntimeLog.h"
#include "media/videoengine/VideoControl.h"

namespace videosdk {

VideoControlBuilder& VideoControlBuilder::setRawDataSender(IRawDataSender* sender) {
  rawSender_ = sender;
  return *this;
}
VideoControlBuilder& VideoControlBuilder::setRtoProvider(IRTOProvider* provider) {
  rtoProvider_ = provider;
  return *this;
}
VideoControlBuilder& VideoControlBuilder::setVideoEncoder(IVideoEncoder* encoder) {
  encoder_ = encoder;
  return *this;
}
VideoControlBuilder& VideoControlBuilder::setVideoSender(IVideoSender* sender) {
  sender_ = sender;
  return *this;
}
VideoControlBuilder& VideoControlBuilder::setVideoReceiver(VideoReceiver* receiver) {
  receiver_ = receiver;
  return *this;
}
VideoControlBuilder& VideoControlBuilder::setNetStatProvider(INetStatProvider* provider) {
  netStat_ = provider;
  return *this;
}
VideoControlBuilder& VideoControlBuilder::setVideoId(const VideoId* videoId) {
  videoId_ = videoId;
  return *this;
}
VideoControlBuilder& VideoControlBuilder::setPlayedFrameCounter(const std::atomic<uint32_t>* counter) {
  playedFrames_ = counter;
  return *this;
}

std::unique_ptr<VideoControl> VideoControlBuilder::build() {
  // A hub is made with all eight pointers or not at all, so its code never meets a half-wired
  // state.
  if (!rawSender_ || !rtoProvider_ || !encoder_ || !sender_ || !videoId_ || !receiver_ || !netStat_ ||
      !playedFrames_) {
    KIVO_RT_LOG('E', "invalid state for creating VideoControl");
    return nullptr;
  }
  auto control = std::make_unique<VideoControl>();
  // init() is left to the caller; until then the hub runs on its defaults.
  control->setCollaborators(rawSender_, rtoProvider_, encoder_, sender_, receiver_, netStat_, videoId_,
                            playedFrames_);
  return control;
}

}  // namespace videosdk
