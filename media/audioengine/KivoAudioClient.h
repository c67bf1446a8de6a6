#pragma once
// The object behind an engine handle: it owns every component of the call's audio (media client, capture
// and play units, network adapter, statistics unit, audio unit wrapper), starts and stops them in a fixed
// order, turns connection reports into the host's event codes, keeps the statistics figures the host reads
// and asks for a new media server list at most once per 3 s.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/audioengine/AudioCaptureUnit.h"
#include "media/audioengine/AudioNetAdapter.h"
#include "media/audioengine/AudioPlayUnit.h"
#include "media/audioengine/AudioRingBuffer.h"
#include "media/audioengine/AudioTypes.h"
#include "media/audioengine/AudioUnitWrapper.h"
#include "media/audioengine/MediaClient.h"
#include "media/audioengine/StatisticsUnit.h"
#include "platform/core/ThreadAnnotations.h"

typedef void (*kivomedia_msg_callback)(int code);

namespace audiosdk {

// One slot of the statistics ring.
struct MediaStat {
  int32_t period = 0;
  int32_t received = 0;
  int32_t sent = 0;
  void reset() { period = received = sent = 0; }
};

class IMediaEventSender {
 public:
  virtual void sendMediaEvent(int code) = 0;
  virtual ~IMediaEventSender() = default;
};

class IAudioClient {
 public:
  virtual void prepare(uint32_t uid, uint32_t sid, uint32_t subSid, const std::string& cookie, uint32_t timestamp,
                       uint32_t cookieKeyVer) = 0;
  virtual void updateMediaServers(const std::vector<IPInfo>& addrs) = 0;
  virtual void connect() = 0;
  virtual void disconnect() = 0;
  virtual void setConnectionNumber(int n) = 0;
  virtual void setMsgCallback(kivomedia_msg_callback fn) = 0;
  virtual void setPlayerChangeCallback(std::function<void(const uint32_t*, int)> fn) = 0;
  virtual void startCapture() = 0;
  virtual void stopCapture() = 0;
  virtual void pauseMedia() = 0;
  virtual void resumeMedia() = 0;
  virtual void stopStatistics() = 0;
  virtual void setEncoderType(int codec, int frameNum) = 0;
  virtual void enablePeerAliveCheck(bool on) = 0;
  virtual void switchToSpeaker(bool on) = 0;
  virtual void setJitterConfig(int min, int init, int max, int capacity) = 0;
  virtual void setVolume(int level) = 0;
  virtual void setCaptureOption(bool b) = 0;
  virtual void enableP2p(bool on) = 0;
  virtual ~IAudioClient() = default;
};

class KivoAudioClient : public IAudioClient,
                        public IMediaNetworkListener,
                        public IMediaEventSender,
                        public IPeerConnectListener,
                        public IPlayLossRate {
 public:
  KivoAudioClient();
  ~KivoAudioClient() override;

  void prepare(uint32_t uid, uint32_t sid, uint32_t subSid, const std::string& cookie, uint32_t timestamp,
               uint32_t cookieKeyVer) override;
  void updateMediaServers(const std::vector<IPInfo>& addrs) override;
  void connect() override;
  void disconnect() override;
  void setConnectionNumber(int n) override;
  void setMsgCallback(kivomedia_msg_callback fn) override { mMsgCallback = fn; }
  void setPlayerChangeCallback(std::function<void(const uint32_t*, int)> fn) override {
    mPlayerChangeCallback = std::move(fn);
  }
  void startCapture() override;
  void stopCapture() override;
  void pauseMedia() override { mPlayUnit.pause(); }
  void resumeMedia() override { mPlayUnit.resume(); }
  void stopStatistics() override;
  void setEncoderType(int codec, int frameNum) override;
  void enablePeerAliveCheck(bool on) override;
  void switchToSpeaker(bool on) override { mAudioUnitWrapper->switchToSpeaker(on); }
  void setJitterConfig(int min, int init, int max, int capacity) override;
  void setVolume(int level) override { mPlayUnit.setVolume(level); }
  void setCaptureOption(bool b) override { mCaptureUnit.setCaptureOption(b); }
  void enableP2p(bool on) override { mMediaClient.enableP2p(on); }
  // Whether this side placed the call and whether it is a group chat, for the call statistics; set before
  // connect.
  void setCallRole(bool isCaller, bool isGroupChat) { mStatisticsUnit->setCallRole(isCaller, isGroupChat); }

  void onNetworkStateChange(int state, int msgCode) override;
  void sendMediaEvent(int code) override { notify(code); }
  void onPeerConnected() override;
  float getPlayLossRate() override EXCLUDES(mStatLock);

  // Figures for the function interface.
  // The statistics thread writes these figures; the host's thread reads them.
  int bytesRead() EXCLUDES(mStatLock);
  int bytesWrite() EXCLUDES(mStatLock);
  int rttMs() EXCLUDES(mStatLock);
  int rttRS60() EXCLUDES(mStatLock);
  int bytesReadPerSecond() EXCLUDES(mStatLock);
  int bytesWritePerSecond() EXCLUDES(mStatLock);
  int networkState() const { return mNetworkState; }
  MediaClient& mediaClient() { return mMediaClient; }
  IRequestMSListener* requestMSHandler() { return &mRequestMSHandler; }
  IMediaStatisticsListener* mediaStatisticsHandler() { return &mMediaStatisticsHandler; }
  AudioCaptureUnit& captureUnit() { return mCaptureUnit; }
  AudioPlayUnit& playUnit() { return mPlayUnit; }
  AudioNetAdapter& netAdapter() { return *mNetAdapter; }
  AudioUnitWrapper& audioUnitWrapper() { return *mAudioUnitWrapper; }
  StatisticsUnit& statisticsUnit() { return *mStatisticsUnit; }
  // The rings between the audio unit and the capture and play-out threads. Each engine instance has its
  // own, so that two engines can run in one process.
  CAudioRingBuffer& captureRing() { return mCaptureRing; }
  int voiceBrokenCount() const { return mPlayUnit.getVoiceBrokenCount(); }
  int voiceBrokenTime() const { return mPlayUnit.getVoiceBrokenTime(); }

 private:
  class RequestMSHandler : public IRequestMSListener {
   public:
    explicit RequestMSHandler(KivoAudioClient* o) : owner(o) {}
    void onRequestMS() override;
    KivoAudioClient* owner;
    uint32_t lastRequestMs = 0;
  };
  class PlayerChangeHandler : public IOnPlayerChange {
   public:
    explicit PlayerChangeHandler(KivoAudioClient* o) : owner(o) {}
    void onPlayerChange(const uint32_t* uids, int count) override {
      if (owner->mPlayerChangeCallback) owner->mPlayerChangeCallback(uids, count);
    }
    KivoAudioClient* owner;
  };
  class MediaStatisticsHandler : public IMediaStatisticsListener {
   public:
    explicit MediaStatisticsHandler(KivoAudioClient* o) : owner(o) {}
    void onMediaStatistics(ConnMediaStat* report) override;
    KivoAudioClient* owner;
  };

  void notify(int code);
  void resetStatistics() EXCLUDES(mStatLock);
  int rate(bool receive) EXCLUDES(mStatLock);

  LoginInfo mLoginInfo;
  MediaClient mMediaClient;
  kivomedia_msg_callback mMsgCallback = nullptr;
  std::function<void(const uint32_t*, int)> mPlayerChangeCallback;
  RequestMSHandler mRequestMSHandler{this};
  MediaStatisticsHandler mMediaStatisticsHandler{this};
  PlayerChangeHandler mPlayerChangeHandler{this};
  CAudioRingBuffer mCaptureRing{2560, 0};
  AudioCaptureUnit mCaptureUnit{&mCaptureRing};
  AudioPlayUnit mPlayUnit;
  std::unique_ptr<AudioUnitWrapper> mAudioUnitWrapper;
  std::unique_ptr<AudioNetAdapter> mNetAdapter;
  std::unique_ptr<StatisticsUnit> mStatisticsUnit;
  std::atomic<int> mNetworkState{0};  // read by the host's thread
  bool mLogined = false;
  bool mFrontEndRegistered = false;
  platform::Mutex mStatLock;
  MediaStat mStats[3] GUARDED_BY(mStatLock);
  int32_t mStatIndex GUARDED_BY(mStatLock) = 0;
  int32_t mBytesRead GUARDED_BY(mStatLock) = 0;
  int32_t mBytesWrite GUARDED_BY(mStatLock) = 0;
  float mPlayLossRate GUARDED_BY(mStatLock) = 0;
  int32_t mRttMs GUARDED_BY(mStatLock) = -1;
  int32_t mRttRS60 GUARDED_BY(mStatLock) = -1;
};

}  // namespace audiosdk
