#pragma once
// Makes the control hub once every collaborator it needs has been made: the connection (raw sender, RTO and
// traffic counters), the encoder, the sender, the receiver, the call's identity and the played-frame count.
#include <atomic>
#include <cstdint>
#include <memory>

class IVideoEncoder;

namespace videosdk {

class INetStatProvider;
class IRTOProvider;
class IRawDataSender;
class IVideoSender;
class VideoControl;
class VideoId;
class VideoReceiver;

class VideoControlBuilder {
 public:
  // None is owned; each setter answers the builder so that the calls chain.
  VideoControlBuilder& setRawDataSender(IRawDataSender* sender);
  VideoControlBuilder& setRtoProvider(IRTOProvider* provider);
  VideoControlBuilder& setVideoEncoder(IVideoEncoder* encoder);
  VideoControlBuilder& setVideoSender(IVideoSender* sender);
  VideoControlBuilder& setVideoReceiver(VideoReceiver* receiver);
  VideoControlBuilder& setNetStatProvider(INetStatProvider* provider);
  VideoControlBuilder& setVideoId(const VideoId* videoId);
  VideoControlBuilder& setPlayedFrameCounter(const std::atomic<uint32_t>* counter);

  // A new control hub; none (and the error "invalid state for creating VideoControl" logged) while any
  // collaborator is missing.
  std::unique_ptr<VideoControl> build();

 private:
  IRawDataSender* rawSender_ = nullptr;
  IRTOProvider* rtoProvider_ = nullptr;
  IVideoEncoder* encoder_ = nullptr;
  IVideoSender* sender_ = nullptr;
  VideoReceiver* receiver_ = nullptr;
  INetStatProvider* netStat_ = nullptr;
  const VideoId* videoId_ = nullptr;
  const std::atomic<uint32_t>* playedFrames_ = nullptr;
};

}  // namespace videosdk
