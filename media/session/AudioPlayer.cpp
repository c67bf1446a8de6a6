#include "media/session/AudioPlayer.h"

#include "media/base/MediaLog.h"
#include "media/base/ObserverAnchor.h"
#include "media/session/MJAudioPlayerImp.h"
#include "media/session/MediaJob.h"
#include "media/session/SessionResult.h"

using MediaLibrary::ObserverAnchor;

namespace {
constexpr int32_t kLogModule = 2000;
}  // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::initWithFullFileName(const std::string& path) {
  InstallAudioPlayerJobMaker();
  std::shared_ptr<AudioPlayer> self(new AudioPlayer);
  self->playerAnchor_ = NewObserverAnchor(&AudioPlayer::PlayerCallback);
  self->playerAnchor_->SetContext(self.get());
  MediaJobPlayerRecord record;
  record.flags = 0;
  record.path = path.c_str();
  MediaLibrary::MediaJobBase* job = nullptr;
  if (CreateMediaJob(kMediaJobTypeAudioPlayer, self->playerAnchor_, &record, &job) != 0 || job == nullptr)
    return nullptr;
  self->audioPlayer_ = static_cast<MediaLibrary::MediaJobAudioPlayer*>(job);
  return self;
}

AudioPlayer::~AudioPlayer() {
  ReleaseMediaJob(audioPlayer_);
  if (playerAnchor_ != nullptr) playerAnchor_->SetContext(nullptr);
  DeleteObserverAnchor(&playerAnchor_);
}

bool AudioPlayer::play() { return play(0, audioPlayer_->GetTotalDuration()); }

bool AudioPlayer::play(uint32_t startMs, uint32_t durationMs) { return audioPlayer_->Play(startMs, durationMs) == 0; }

void AudioPlayer::stop() { audioPlayer_->Stop(); }

void AudioPlayer::pause() { audioPlayer_->Pause(); }

void AudioPlayer::resume() { audioPlayer_->Resume(); }

void AudioPlayer::seek(uint32_t positionMs) { audioPlayer_->Seek(&positionMs); }

void AudioPlayer::setAvailiableFileLength(uint32_t bytes) { audioPlayer_->SetAvailableFileLength(bytes); }

uint32_t AudioPlayer::getTotalDuration() { return audioPlayer_->GetTotalDuration(); }

bool AudioPlayer::PlayerCallback(ObserverAnchor* anchor, void*, int32_t code, void*) {
  if (anchor == nullptr) return false;
  auto* self = static_cast<AudioPlayer*>(anchor->GetContext());
  if (self == nullptr) return false;
  return self->handleAudioPlayerStateChanged(anchor, code);
}

bool AudioPlayer::handleAudioPlayerStateChanged(ObserverAnchor* anchor, int32_t event) {
  if (anchor != playerAnchor_ || event != kMJPlayerMsgStateChanged) return false;
  Unpin(anchor, 0);
  switch (audioPlayer_->GetPlayerInfo().state) {
    case 1:
      handleAudioPlayerPlayingEvent();
      break;
    case 2:
      handleAudioPlayerPausedEvent();
      break;
    case 3:
      handleAudioPlayerStopEvent();
      break;
    default:
      break;
  }
  return true;
}

void AudioPlayer::handleAudioPlayerPlayingEvent() {
  const MediaLibrary::MediaJobPlayerInfo info = audioPlayer_->GetPlayerInfo();
  if (delegate_ != nullptr)
    delegate_->onAudioPlayerProgressPlayed(info.currentTime - info.beginTime, info.endTime - info.beginTime);
}

void AudioPlayer::handleAudioPlayerPausedEvent() {
  if (delegate_ != nullptr) delegate_->onAudioPlayerPaused();
}

void AudioPlayer::handleAudioPlayerStopEvent() {
  const int32_t error = audioPlayer_->GetPlayerInfo().reason;
  int32_t reason;
  switch (error) {
    case 0:
      reason = kAudioPlayerStopNormal;
      break;
    case kSessionUnreadable:
      reason = kAudioPlayerStopUnreadable;
      break;
    case kSessionFileIncomplete:
      reason = kAudioPlayerStopNotEnoughFile;
      break;
    default:
      reason = kAudioPlayerStopOther;
      MediaLog(kMediaLogDebug, kLogModule, "Unprocessed audio player stop reason: %d", error);
      break;
  }
  if (delegate_ != nullptr) delegate_->onAudioPlayerStoppedWithReason(reason);
}
