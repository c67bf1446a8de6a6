#pragma once
// The media toolbox: the one object through which the service client reaches the media library. It starts
// the library, owns the channel session facade, the current call session, every audio player and recorder
// it handed out and the tone player, keeps the channel quiet while any player, recorder or call session
// exists, and passes the application's background and foreground transitions on. Main thread only.
//
// The call session, player and recorder classes are built by their own modules above this one; they install
// their makers here, and the toolbox holds what they make without looking inside. The tone player is its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

class AudioPlayer;
class AudioRecorder;
class CallSession;
class ChannelSession;
class TonePlayer;

struct MediaToolboxMakers {
  // nullptr when the file cannot be played.
  std::function<std::shared_ptr<AudioPlayer>(const std::string& path)> audioPlayer;
  std::function<std::shared_ptr<AudioRecorder>(const std::string& path, uint32_t maxDurationMs)> audioRecorder;
  std::function<std::shared_ptr<CallSession>()> callSession;
};

class IntelligentMediaToolbox : public platform::Object {
 public:
  static IntelligentMediaToolbox& sharedObject();
  static void resetSharedObject();
  // The instance once its construction has returned, else null; never creates it (the library's host
  // callback asks from any thread).
  static IntelligentMediaToolbox* publishedObject();
  // Installed by the modules that build the other facades, before the toolbox is first used.
  static void setMakers(MediaToolboxMakers makers);
  // What it makes unless told otherwise: the library's players, recorders and call sessions.
  static MediaToolboxMakers libraryMakers();

  IntelligentMediaToolbox();
  ~IntelligentMediaToolbox() override;
  std::string className() const override { return "IntelligentMediaToolbox"; }

  std::shared_ptr<ChannelSession> createChannelSession();
  void releaseChannelSession();
  std::shared_ptr<AudioPlayer> createAudioPlayerWithFullFileName(const std::string& path);
  void releaseAudioPlayer(const std::shared_ptr<AudioPlayer>& player);
  std::shared_ptr<AudioRecorder> createAudioRecorderWithFullFileName(const std::string& path, uint32_t maxDurationMs);
  void releaseAudioRecorder(const std::shared_ptr<AudioRecorder>& recorder);
  std::shared_ptr<CallSession> createCallSession();
  void releaseCallSession();
  const std::shared_ptr<TonePlayer>& getTonePlayer() const { return tonePlayer_; }

  void checkToPauseChannelSession();
  void checkToResumeChannelSession();
  void onApplicationWillEnterForeground();
  void onApplicationDidEnterBackground();

  bool appHasEnterBackground() const { return appHasEnterBackground_.load(); }
  void setAppHasEnterBackground(bool background) { appHasEnterBackground_ = background; }

  // Inspection.
  const std::shared_ptr<ChannelSession>& channelSession() const { return channelSession_; }
  const std::shared_ptr<CallSession>& callSession() const { return callSession_; }
  size_t audioPlayerCount() const { return audioPlayers_.size(); }
  size_t audioRecorderCount() const { return audioRecorders_.size(); }

 private:
  std::shared_ptr<ChannelSession> channelSession_;
  std::shared_ptr<CallSession> callSession_;
  std::shared_ptr<TonePlayer> tonePlayer_;
  std::vector<std::shared_ptr<AudioPlayer>> audioPlayers_;
  std::vector<std::shared_ptr<AudioRecorder>> audioRecorders_;
  bool shouldEnableChannelVoice_ = false;
  bool shouldReopenMic_ = false;
  bool channelPaused_ = false;  // paused by this toolbox and not yet resumed
  std::atomic<bool> appHasEnterBackground_{false};
};

// The media library's host callback: the application's version (7), its log records as lines of the
// application's log (6) and whether the application is in the background (3). Any thread.
void MediaLibraryCallback(int32_t type, void* data);
