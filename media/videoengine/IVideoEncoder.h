#pragma once
// The video encoder the camera feeds and the receiver of its frames (the video sender).
#include <cstdint>
#include <string>

class IVideoEncoderCallBack {
 public:
  virtual ~IVideoEncoderCallBack() = default;
  // One encoded frame: codecFlag 0 H.264, 1 VP8; frameType 1 key, 2 predicted; both time stamps are the
  // clock when the picture was taken for encoding. Called on the encode thread.
  virtual void onEncoded(bool success, const uint8_t* data, int32_t length, int32_t codecFlag, int32_t frameType,
                         uint32_t timestamp, uint32_t timestamp2, uint32_t frameNumber) = 0;
};

class IVideoEncoder {
 public:
  virtual ~IVideoEncoder() = default;
  virtual bool open(int32_t codecKind, int32_t encodeWidth, int32_t encodeHeight, int32_t inputWidth,
                    int32_t inputHeight, int32_t codeRate, int32_t frameRate) = 0;
  virtual void stop() = 0;
  virtual void setCallback(IVideoEncoderCallBack* callback) = 0;
  // The newest camera picture (planar 4:2:0, first chroma plane Cr); swapped with the encoder's free
  // buffer, so the caller gets back a buffer of the same length to fill next time.
  virtual void putPicture(std::string& picture) = 0;
  virtual void updateParams(int32_t frameRate, int32_t codeRate, int32_t iFrameInterval, bool lowCodeRate,
                            int32_t frameRateFloor) = 0;
  virtual void setResolution(int32_t encodeWidth, int32_t encodeHeight, int32_t inputWidth,
                             int32_t inputHeight) = 0;
  virtual void requestKeyFrame(bool request) = 0;
  virtual void getParams(int32_t& codecKind, int32_t& frameRate, int32_t& codeRate, int32_t& width,
                         int32_t& height, int32_t& iFrameInterval) = 0;
  virtual uint32_t encodedFrameCount() = 0;
  virtual void wake() = 0;
};
