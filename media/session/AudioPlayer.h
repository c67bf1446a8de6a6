#pragma once
// Plays a voice-message file for the IM side: owns an audio file player job for the life of the object and
// turns the job's state messages (main queue) into calls of its delegate. Its methods run on the main thread.
#include <cstdint>
#include <memory>
#include <string>

namespace MediaLibrary {
class ObserverAnchor;
class MediaJobAudioPlayer;
}  // namespace MediaLibrary

// Stop reasons the delegate hears.
inline constexpr int32_t kAudioPlayerStopNormal = 0;
inline constexpr int32_t kAudioPlayerStopOther = 1;
inline constexpr int32_t kAudioPlayerStopUnreadable = 2;
inline constexpr int32_t kAudioPlayerStopNotEnoughFile = 3;

class AudioPlayerDelegate {
 public:
  virtual ~AudioPlayerDelegate() = default;
  virtual void onAudioPlayerProgressPlayed(uint32_t /*playedMs*/, uint32_t /*totalDurationMs*/) {}
  virtual void onAudioPlayerPaused() {}
  virtual void onAudioPlayerStoppedWithReason(int32_t /*reason*/) {}
};

class AudioPlayer {
 public:
  // Null when the file cannot be played (missing, unreadable, of no known kind).
  static std::shared_ptr<AudioPlayer> initWithFullFileName(const std::string& path);
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // The whole file.
  bool play();
  bool play(uint32_t startMs, uint32_t durationMs);
  void stop();
  void pause();
  void resume();
  void seek(uint32_t positionMs);
  void setAvailiableFileLength(uint32_t bytes);
  uint32_t getTotalDuration();

  AudioPlayerDelegate* delegate() const { return delegate_; }
  void setDelegate(AudioPlayerDelegate* delegate) { delegate_ = delegate; }

  MediaLibrary::MediaJobAudioPlayer* job() const { return audioPlayer_; }

 private:
  AudioPlayer() = default;
  static bool PlayerCallback(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t code, void* payload);
  bool handleAudioPlayerStateChanged(MediaLibrary::ObserverAnchor* anchor, int32_t event);
  void handleAudioPlayerPlayingEvent();
  void handleAudioPlayerPausedEvent();
  void handleAudioPlayerStopEvent();

  MediaLibrary::ObserverAnchor* playerAnchor_ = nullptr;
  MediaLibrary::MediaJobAudioPlayer* audioPlayer_ = nullptr;
  AudioPlayerDelegate* delegate_ = nullptr;
};
