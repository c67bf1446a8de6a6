#pragma once
// Encoding of camera pictures over x264 (H.264, with the interleaved reference order) and libvpx (VP8) on
// an encode thread that keeps to the frame rate and waits while the video sender has no room. Pending
// parameters and sizes are taken before each picture, reopening the codec when they changed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "media/runtime/Mutex.h"
#include "media/videoengine/IVideoEncoder.h"
#include "media/videoengine/IVideoSenderListener.h"

namespace videosdk {

class IEncoderControl;
class IVideoSender;

class VideoEncoder : public IVideoEncoder, public IVideoSenderListener {
 public:
  VideoEncoder();
  // Does not stop the thread: the owner calls stop first.
  ~VideoEncoder() override;
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  bool open(int32_t codecKind, int32_t encodeWidth, int32_t encodeHeight, int32_t inputWidth, int32_t inputHeight,
            int32_t codeRate, int32_t frameRate) override;
  void stop() override;
  void setCallback(IVideoEncoderCallBack* callback) override { mCallback = callback; }
  void putPicture(std::string& picture) override;
  void updateParams(int32_t frameRate, int32_t codeRate, int32_t iFrameInterval, bool lowCodeRate,
                    int32_t frameRateFloor) override;
  void setResolution(int32_t encodeWidth, int32_t encodeHeight, int32_t inputWidth, int32_t inputHeight) override;
  void requestKeyFrame(bool request) override { mKeyFrameRequest = request; }
  void getParams(int32_t& codecKind, int32_t& frameRate, int32_t& codeRate, int32_t& width, int32_t& height,
                 int32_t& iFrameInterval) override;
  uint32_t encodedFrameCount() override { return mEncodedFrames; }
  void wake() override { mCondition.signal(); }
  void onSendDone(bool) override { wake(); }

  // Whether an encoded frame was coded in the interleaved reference order: an H.264 predicted slice of
  // reference importance 1 (00 00 00 01 21), which the patched encoder writes for exactly those frames.
  // The sender marks such frames' packets.
  static bool isInterleavedFrame(int32_t codecType, const uint8_t* data, size_t length);

  void setSender(IVideoSender* sender) { mSender = sender; }
  void setVideoControl(IEncoderControl* control) { mControl = control; }

  // Opens the codec without starting the encode thread (open() does both).
  bool openCodecOnly(int32_t codecKind, int32_t encodeWidth, int32_t encodeHeight, int32_t inputWidth,
                     int32_t inputHeight, int32_t codeRate, int32_t frameRate);
  // Encodes one picture of the input size at `timestamp`; answers the encoded bytes or -1.
  int32_t encodePicture(uint32_t timestamp, const uint8_t* data, int32_t length);
  bool isOpened() const { return mOpened; }
  bool interleaveActive() const { return mInterleave; }
  int32_t activeFrameRate() const { return mFrameRate; }
  int32_t activeCodeRate() const { return mCodeRate; }
  int32_t activeIFrameInterval() const { return mIFrameInterval; }
  // How often the codec was opened (a reopen on changed parameters counts).
  int32_t openCount() const { return mOpenCount; }

 private:
  struct Codecs;

  void applyParameterRule(int32_t& frameRate, int32_t& codeRate, int32_t& iFrameInterval, int32_t floor);
  bool openCodec();
  void closeCodec();
  bool openH264();
  bool openVP8();
  int32_t encodeH264(uint32_t timestamp);
  int32_t encodeVP8(uint32_t timestamp);
  void copyInput(const uint8_t* data);
  void encodeLoop();
  void startEncodeThread();

  std::unique_ptr<Codecs> mCodecs;
  std::atomic<uint32_t> mEncodedFrames{0};
  std::string mCrop;
  // The active size: set by the encode thread as it applies a new one, read by others too (getParams).
  std::atomic<int32_t> mEncodeWidth{0}, mEncodeHeight{0};
  int32_t mInputWidth = 0, mInputHeight = 0;
  std::atomic<int32_t> mPendingEncodeWidth{0}, mPendingEncodeHeight{0}, mPendingInputWidth{0},
      mPendingInputHeight{0};
  int64_t mFrameCounter = 0;
  int32_t mFrameRate = 0, mCodeRate = 0, mIFrameInterval = 25;
  std::atomic<int32_t> mPendingFrameRate{0}, mPendingCodeRate{0}, mPendingIFrameInterval{25};
  bool mOpened = false;
  bool mInterleave = false;
  std::atomic<bool> mPendingInterleave{false};
  bool mLowCodeRate = false;
  std::atomic<bool> mPendingLowCodeRate{false};
  std::atomic<int32_t> mRequestedFrameRate{0}, mRequestedCodeRate{0}, mRequestedIFrameInterval{0};
  int32_t mCodecKind = 0;
  uint32_t mFrameNumber = 0;
  bool mForceKeyFrame = false;
  uint32_t mLastKeyFrameTime = 0;
  IVideoEncoderCallBack* mCallback = nullptr;
  std::atomic<bool> mStop{true};
  kivomobile::Condition mCondition;
  std::thread mThread;
  // The hand-over of pictures between the capture side and the encode thread; nothing is called under it.
  platform::Mutex mPictureLock;
  std::string mPictures[2];
  std::string* mPending GUARDED_BY(mPictureLock) = &mPictures[0];
  int32_t mPendingCount GUARDED_BY(mPictureLock) = 0;
  std::string* mCurrent = nullptr;
  uint32_t mLastEncodeTime = 0;
  bool mEncodedBefore = false;
  IVideoSender* mSender = nullptr;
  std::atomic<bool> mKeyFrameRequest{false};
  IEncoderControl* mControl = nullptr;
  // The codec's opening and closing; nothing under it takes it again.
  platform::Mutex mCodecLock;
  int32_t mOpenCount = 0;
};

}  // namespace videosdk
