#pragma once
// The play-out pipeline of the received video: the error-correction receiver, then, for one show (one
// connected period), frame assembly, the jitter buffer, the play thread and the decoder, made at the start
// of the show (the decoder with the show's first packet) and deleted at its end. Decoded pictures go to the
// listener (the client) on the play thread.
#include <cstdint>
#include <memory>

#include "media/runtime/Mutex.h"
#include "media/videoengine/DownlinkResendController.h"
#include "media/videoengine/FecReceiver.h"
#include "media/videoengine/IVideoDecoder.h"
#include "media/videoengine/VideoReceiver.h"
#include "platform/core/ThreadAnnotations.h"

namespace videosdk {

class IRTOProvider;
class IVideoJitterBuffer;
class IVideoPlayThread;
class PPackVideoStreamData;
class SortCache;
class VideoId;

class VideoPlayerListener {
 public:
  virtual ~VideoPlayerListener() = default;
  // One decoded picture, planar Y, Cr, Cb; on the play thread.
  virtual void onFrameDecoded(uint32_t uid, const uint8_t* data, int32_t width, int32_t height) = 0;
};

class VideoPlayerImpl : public IVideoDecoderCallBack, public VideoPlayer, public ILastPlaySeqProvider {
 public:
  // None is owned; the RTO provider is the link's (the connection).
  VideoPlayerImpl(IRTOProvider* linkRto, VideoPlayerListener* listener, const VideoId* videoId);
  ~VideoPlayerImpl() override;
  VideoPlayerImpl(const VideoPlayerImpl&) = delete;
  VideoPlayerImpl& operator=(const VideoPlayerImpl&) = delete;

  void startPlayThread();
  void stopShow();
  bool isShowing();
  // True when the packet went on to frame assembly.
  bool onVideoPacket(const std::shared_ptr<PPackVideoStreamData>& packet);
  int32_t decodeFrame(int32_t codec, int32_t flags, const std::string& frame);
  void setRtoProvider(IRTOProvider* provider);

  // IVideoDecoderCallBack
  void onPicture(const uint8_t* data, int32_t width, int32_t height) override;
  // ILastPlaySeqProvider
  int32_t lastPlaySeq() override;

  // VideoPlayer
  void getPlayStat(PlayStat& out) override;
  int64_t getValidVideoBytes() override;
  uint32_t getExpectPackets() override { return fecReceiver_.getTotalPackets(); }
  uint32_t getPlayLossPackets() override { return fecReceiver_.getLossPackets(); }
  uint32_t getLinkRecvPackets() override { return fecReceiver_.getLinkRecvPackets(); }
  uint32_t getRestoredPackes() override { return fecReceiver_.getRestorePackets(); }
  std::array<uint32_t, 5> getLossDist() override { return fecReceiver_.getLossDist(); }
  uint32_t getValidPacketNum();

 private:
  struct FecOwner : FecReceiverOwner {
    explicit FecOwner(VideoPlayerImpl* player) : player(player) {}
    void onVideoPacket(std::shared_ptr<PPackVideoStreamData> packet) override { player->onVideoPacket(packet); }
    int32_t lastPlaySeq() override { return player->lastPlaySeq(); }
    VideoPlayerImpl* player;
  };

  void stopShowLocked();

  std::unique_ptr<IVideoDecoder> decoder_;
  VideoPlayerListener* listener_;
  IRTOProvider* linkRto_;
  FecOwner fecOwner_{this};
  FecReceiver fecReceiver_{&fecOwner_};
  uint32_t uid_ = 0;
  std::unique_ptr<IVideoJitterBuffer> jitterBuffer_;
  std::unique_ptr<SortCache> sortCache_;
  std::unique_ptr<IVideoPlayThread> playThread_;
  bool showing_ = false;
  // Recursive: a packet handed to the error-correction receiver under it may rebuild lost ones, which come
  // back through the receiver's owner into onVideoPacket, and ask lastPlaySeq, on the same thread.
  platform::RecursiveMutex mutex_;
  IRTOProvider* peerRtoProvider_ GUARDED_BY(mutex_) = nullptr;
  const VideoId* videoId_;
};

}  // namespace videosdk
