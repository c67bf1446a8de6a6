#pragma once
// The audio file player job: plays one stored audio file (a voice message ".aud" or the AAC track of an MP4
// file) through the play-out device while it owns the audio device. It owns the file track and the player;
// after every progress report and every pause or stop the player makes itself, its owner receives message
// 3000 on the main queue and reads the player's info record.
#include <cstdint>

#include "media/base/ObserverAnchor.h"
#include "media/session/CommonAudioPlayer.h"
#include "media/session/MediaJob.h"

class AudioTrackBase;
namespace MediaLibrary {
class AudioDevice;
}

class MJAudioPlayerImp : public MediaLibrary::MediaJobAudioPlayer {
 public:
  // The creation function behind CreateMediaJob for type 2: 0 and the job in *out (null otherwise); -999 for
  // a null record, -955 for a null path, -988 for a track without a usable PCM output format, or the track's
  // creation code.
  static int32_t Create(MediaLibrary::ObserverAnchor* anchor, const MediaJobPlayerRecord* record,
                        MediaLibrary::MediaJobBase** out);

  ~MJAudioPlayerImp() override;

  int32_t OnAudioDeviceOwnershipChanged(bool toLost, MediaLibrary::MediaJobBase* other) override;
  int32_t OnAudioDeviceAvailableChanged(int32_t changeType) override;
  int32_t OnApplicationEvent(int32_t event, void* param) override;
  MediaLibrary::MediaJobPlayerInfo GetPlayerInfo() override;
  uint32_t GetTotalDuration() override;
  int32_t Play(uint32_t startMs, uint32_t durationMs) override;
  int32_t Stop() override;
  int32_t Seek(uint32_t* positionMs) override;
  int32_t Pause() override;
  int32_t Resume() override;
  // A track's available length is fixed when it is made: no effect.
  int32_t SetAvailableFileLength(uint32_t bytes) override;
  // MP4 tracks only (-992 otherwise).
  int32_t ReadUserData(uint32_t name, uint8_t* buffer, uint32_t* length, uint32_t* kind) override;

  CommonAudioPlayer* Player() const { return player_; }
  bool HasDevice() const { return device_ != nullptr; }

 private:
  MJAudioPlayerImp(MediaLibrary::ObserverAnchor* anchor, AudioTrackBase* track, CommonAudioPlayer* player,
                   MediaLibrary::ObserverAnchor* playerAnchor);
  static bool PlayerEventHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t code, void* payload);
  static bool DevicePullHandler(MediaLibrary::ObserverAnchor* anchor, void* sender, int32_t code, void* payload);
  static void DeliverStateChanged(uint64_t id, void* context);
  int32_t StopInternal(int32_t reason);

  CommonAudioPlayer* player_;
  AudioTrackBase* track_;
  MediaLibrary::AudioDevice* device_ = nullptr;
  MediaLibrary::ObserverAnchor* deviceAnchor_ = nullptr;
  MediaLibrary::ObserverAnchor* playerAnchor_;
};

// Installs the player's creation function for CreateMediaJob (once).
void InstallAudioPlayerJobMaker();
