#pragma once
// Turns the microphone into encoded voice packets: a thread reads 20 ms frames of 16 kHz PCM from the
// capture ring, suppresses noise, judges voice activity, encodes with the current encoder type, gathers
// 1, 2 or 4 frames per packet and hands each packet on with its sequence number and silence mark. While
// muted it sends a small silent keep-alive about once a second. A chosen encoder whose codec cannot be opened
// here gives way to Speex wideband, and each packet is tagged with the type actually encoding it.
#include <atomic>
#include <cstdint>
#include <thread>

#include "media/audioengine/AudioCodecAdapters.h"
#include "media/audioengine/AudioRingBuffer.h"
#include "platform/core/ThreadAnnotations.h"

namespace audiosdk {

class IEncodedDataHandler {
 public:
  virtual void onEncodedData(int encoderType, const char* data, int len, uint32_t seq, bool silent) = 0;
  virtual ~IEncodedDataHandler() = default;
};

class IEncodedDataExHandler {
 public:
  // A null frame2 means a one-frame packet.
  virtual void onEncodedDataEx(int encoderType, const char* frame1, int len1, const char* frame2, int len2,
                               uint32_t seq, bool silent) = 0;
  virtual ~IEncodedDataExHandler() = default;
};

class ICaptureUnit {
 public:
  virtual void setSuspended() = 0;
  virtual bool start() = 0;
  virtual bool isStarted() = 0;
  virtual bool stop() = 0;
  virtual bool clearSuspended() = 0;
  virtual void switchEncoder(int encoderType, int framesPerPacket) = 0;
  virtual void setEncodedDataHandlers(IEncodedDataHandler* h4, IEncodedDataExHandler* hEx) = 0;
  virtual void setCaptureOption(bool on) = 0;
  virtual ~ICaptureUnit() = default;
};

// Requests the round-robin real-time policy at the maximum priority minus `below` for the calling thread;
// logs and goes on where the system refuses it.
void requestRealtimePriority(const char* who, int below);

class AudioCaptureUnit : public ICaptureUnit {
 public:
  // Reads from the given ring (the process-wide capture ring by default).
  explicit AudioCaptureUnit(CAudioRingBuffer* ring = nullptr);
  ~AudioCaptureUnit() override;

  void setSuspended() override { suspended_ = true; }
  bool start() override;
  bool isStarted() override;
  bool stop() override;
  bool clearSuspended() override { return suspended_.exchange(false); }
  void switchEncoder(int encoderType, int framesPerPacket) override;
  void setEncodedDataHandlers(IEncodedDataHandler* h4, IEncodedDataExHandler* hEx) override;
  void setCaptureOption(bool on) override { option_ = on; }

  uint32_t getSeqId();
  // The encoder type in use, which is the one each packet is tagged with.
  int encoderType();

  // Speex wideband: what a chosen encoder that cannot be opened gives way to.
  static constexpr int kFallbackEncoderType = 1;

 private:
  // The type to encode with for a requested one: itself when its encoder is ready, else the fallback.
  int usableEncoderType(int requested) const;
  // Says once per unit why the chosen encoder is not the one in use.
  void logFallback(int requested);
  void run();
  void sendKeepAlive(int encoderType, int framesPerPacket);
  void resetPacket();

  uint32_t seqId_ = 20000 - 2;
  // start and stop; the capture thread never takes it.
  platform::Mutex stateLock_;
  std::atomic<bool> started_{false};
  std::atomic<bool> suspended_{false};
  std::thread thread_ GUARDED_BY(stateLock_);
  char pcm_[2560] = {};
  char encoded_[1280] = {};
  // The encoder choice, between switchEncoder and the capture thread; nothing is called out under it but
  // the encoder itself.
  platform::Mutex encoderLock_;
  int framesPerPacket_ GUARDED_BY(encoderLock_) = 2;
  CAudioEncoder* current_ GUARDED_BY(encoderLock_);
  bool encoderChanged_ GUARDED_BY(encoderLock_) = false;
  int encoderType_ GUARDED_BY(encoderLock_) = 2;
  CAudioEncoder encoders_[5];
  std::atomic<bool> fallbackLogged_{false};
  std::atomic<IEncodedDataHandler*> handler4_{nullptr};
  std::atomic<IEncodedDataExHandler*> handlerEx_{nullptr};
  std::atomic<int> mutedCount_{0};
  std::atomic<bool> option_{true};
  CAudioRingBuffer* ring_;

  // The packet in progress (capture thread only).
  int frameCount_ = 0;
  int silentCount_ = 0;
  int pcmOffset_ = 0;
  int encodedOffset_ = 0;
  int lastEncodedLen_ = 0;
};

}  // namespace audiosdk
