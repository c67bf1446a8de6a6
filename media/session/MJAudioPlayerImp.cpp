/*
 * Joins a CommonAudioPlayer, which turns a track into PCM, to a play-out device that asks for that
 * PCM. Create builds the track, the player and the anchor for the player's reports; Play starts
 * the player, takes ownership of the device and opens it. From then on DevicePullHandler fills the
 * device's buffers from the player, while PlayerEventHandler follows the player's own pauses and
 * stops and posts a message to the owner. Stop, the end of playback, the loss of the device and
 * destruction all meet in StopInternal, which does nothing once the job is inactive.
 */
#include "media/session/MJAudioPlayerImp.h"

#include <mutex>

#include "media/audiotrack/AudioTrack.h"
#include "media/base/MediaLog.h"
#include "media/device/AudioFormat.h"
#include "media/base/TaskQueue.h"
#include "media/device/AudioDevice.h"
#include "media/session/MediaJobMgr.h"

using MediaLibrary::ObserverAnchor;

namespace {

constexpr const char* kPath = "middlelayer/mediajobplayer";
constexpr uint32_t kFlagFileSize = 1;
constexpr uint32_t kFlagForceMp4 = 2;
constexpr int32_t kOutputHint = 2;

// The PCM format the device plays a track in: the track's own layout, or the device's when they differ.
bool OutputFormatOf(const AudioTrackBase* track, MediaLibrary::AudioStreamFormat* format) {
  *format = track->GetInfo()->format;
  format->formatCode = MediaLibrary::kFormatCodePCM;
  return ConvertAudioOutputFormat(format, false);
}

// Allocated by PlayerEventHandler and freed by DeliverStateChanged, or by the handler itself when
// the dispatch returns 0.
struct JobMessage {
  ObserverAnchor* anchor;
  MediaLibrary::MediaJobBase* job;
};

}  // namespace

int32_t MJAudioPlayerImp::Create(ObserverAnchor* anchor, const MediaJobPlayerRecord* record,
                                 MediaLibrary::MediaJobBase** out) {
  if (out == nullptr) return kBaseBadArgument;
  *out = nullptr;
  // The player needs its anchor at construction, before there is a job to attach. The context
  // follows once the job exists, and PlayerEventHandler turns away a report while the context is
  // null.
  ObserverAnchor* playerAnchor = NewObserverAnchor(&MJAudioPlayerImp::PlayerEventHandler);
  AudioTrackBase* track = nullptr;
  int32_t result = 0;
  MediaLibrary::AudioStreamFormat format{};
  if (record == nullptr) {
    result = kBaseBadArgument;
  } else if (record->path == nullptr) {
    result = kSessionUnreadable;
  } else {
    result = CreateAudioTrack(record->path, (record->flags & kFlagFileSize) ? record->fileSize : kAudioTrackSizeUnknown,
                              (record->flags & kFlagForceMp4) ? ".mp4" : nullptr, &track);
    if (result == 0 && !OutputFormatOf(track, &format)) result = kSessionNoPcmFormat;
  }
  MJAudioPlayerImp* job = nullptr;
  if (result == 0) {
    auto* player = new CommonAudioPlayer(playerAnchor, track, format);
    job = new MJAudioPlayerImp(anchor, track, player, playerAnchor);
    playerAnchor->SetContext(job);
    *out = job;
  } else {
    // The track is null when the path was missing and set when just its output format was refused;
    // delete accepts both.
    delete track;
    DeleteObserverAnchor(&playerAnchor);
  }
  MediaLog(kMediaLogDebug, kPlayerLogModule, "cplayer create ret %d, player %X\n", result, LogHex(job));
  return result;
}

MJAudioPlayerImp::MJAudioPlayerImp(ObserverAnchor* anchor, AudioTrackBase* track, CommonAudioPlayer* player,
                                   ObserverAnchor* playerAnchor)
    : MediaJobAudioPlayer(kMediaJobTypeAudioPlayer, anchor),
      player_(player),
      track_(track),
      playerAnchor_(playerAnchor) {}

// The anchors go first, so that no report or pull reaches a job that is half gone. Stop still
// needs player_, and the player goes before the track it was built on.
MJAudioPlayerImp::~MJAudioPlayerImp() {
  DeleteObserverAnchor(&playerAnchor_);
  DeleteObserverAnchor(&deviceAnchor_);
  Stop();
  delete player_;
  delete track_;
}

MediaLibrary::MediaJobPlayerInfo MJAudioPlayerImp::GetPlayerInfo() { return player_->GetInfo(); }

uint32_t MJAudioPlayerImp::GetTotalDuration() { return track_->GetInfo()->totalDuration; }

int32_t MJAudioPlayerImp::Play(uint32_t startMs, uint32_t durationMs) {
  int32_t result = 0;
  if (GetState() != kMediaJobStateNotActived) {
    result = kSessionRefused;
  } else if (track_->GetInfo()->errorCode != 0) {
    result = track_->GetInfo()->errorCode;
  } else if (!MediaJobMgr::Instance().IsAudioDeviceAvailable(kAudioUsePlayout)) {
    result = kSessionDeviceLost;
  } else {
    result = player_->Play(startMs, durationMs);
  }
  if (result == 0) {
    // A granted request moves the job on from here to kMediaJobStateOwnsAudioDevice, the state
    // StopInternal asserts. After a refused one the player is already running, hence the Stop(0).
    SetState(kMediaJobStateActived);
    result = MediaJobMgr::Instance().RequestAudioDeviceOwnership(this);
    if (result != 0) {
      SetState(kMediaJobStateNotActived);
      player_->Stop(0);
    }
  }
  if (result == 0) {
    deviceAnchor_ = NewObserverAnchor(&MJAudioPlayerImp::DevicePullHandler);
    deviceAnchor_->SetContext(this);
    MediaLibrary::AudioStreamFormat format{};
    // The call inside the assertion is also what fills format. Create has already refused tracks
    // for which it fails.
    LibAssert(OutputFormatOf(track_, &format), kPath, __func__, "devicefmt");
    result = OpenAudioOutputDevice(format, kOutputHint, deviceAnchor_, &device_);
    if (result == 0) result = MediaLibrary::AudioDevice::StartDevices(nullptr, device_);
    if (result != 0) {
      // device_ is null if opening failed and set if only starting did. The steps above are
      // undone, so a later Play begins from the inactive state.
      if (device_ != nullptr) CloseAudioDevice(device_);
      device_ = nullptr;
      DeleteObserverAnchor(&deviceAnchor_);
      MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this);
      SetState(kMediaJobStateNotActived);
      player_->Stop(0);
    }
  }
  MediaLog(kMediaLogInfo, kPlayerLogModule, "cplayer %X play ret %d startms %d duration %d\n", LogHex(this), result,
           int32_t(startMs), int32_t(durationMs));
  return result;
}

int32_t MJAudioPlayerImp::StopInternal(int32_t reason) {
  if (GetState() == kMediaJobStateNotActived) return 0;
  LibAssert(GetState() == kMediaJobStateOwnsAudioDevice, kPath, __func__, "state");
  // Without its anchor the device can no longer pull from the player that is about to stop. The
  // reason passed on is what GetPlayerInfo reports when this call is what stopped the player.
  DeleteObserverAnchor(&deviceAnchor_);
  player_->Stop(reason);
  if (device_ != nullptr) {
    MediaLibrary::AudioDevice::StopDevices(nullptr, device_);
    CloseAudioDevice(device_);
    device_ = nullptr;
  }
  MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this);
  SetState(kMediaJobStateNotActived);
  return 0;
}

int32_t MJAudioPlayerImp::Stop() { return StopInternal(0); }

int32_t MJAudioPlayerImp::Seek(uint32_t* positionMs) { return player_->Seek(positionMs); }

int32_t MJAudioPlayerImp::Pause() {
  const int32_t result = player_->Pause(0);
  if (device_ != nullptr) MediaLibrary::AudioDevice::StopDevices(nullptr, device_);
  return result;
}

int32_t MJAudioPlayerImp::Resume() {
  const int32_t result = player_->Resume();
  if (result == 0 && device_ != nullptr) MediaLibrary::AudioDevice::StartDevices(nullptr, device_);
  return result;
}

int32_t MJAudioPlayerImp::SetAvailableFileLength(uint32_t) { return 0; }

int32_t MJAudioPlayerImp::ReadUserData(uint32_t name, uint8_t* buffer, uint32_t* length, uint32_t* kind) {
  int32_t result = kSessionNoUserData;
  uint32_t got = 0;
  if (track_->GetTrackType() == kAudioTrackMp4) {
    result = length != nullptr ? static_cast<MP4AudioTrack*>(track_)->GetUData(name, buffer, length, &got)
                               : kBaseBadArgument;
    if (kind != nullptr) *kind = got;
  }
  MediaLog(kMediaLogInfo, kPlayerLogModule, "cplayer %X readudata ret %d name %X length %d kind %d\n", LogHex(this),
           result, name, length ? int32_t(*length) : 0, int32_t(got));
  return result;
}

int32_t MJAudioPlayerImp::OnAudioDeviceOwnershipChanged(bool toLost, MediaLibrary::MediaJobBase*) {
  // Type 0 has no playout bit, so the loss of ownership takes the stopping path below.
  return toLost ? OnAudioDeviceAvailableChanged(0) : 0;
}

int32_t MJAudioPlayerImp::OnAudioDeviceAvailableChanged(int32_t changeType) {
  LibAssert(GetState() == kMediaJobStateOwnsAudioDevice, kPath, __func__, "state");
  // changeType holds bits for what is still available: with kAudioDeviceCapture alone playback
  // ends, with the playout bit set nothing changes.
  if ((changeType & kAudioDevicePlayout) != 0) return 0;
  // Read before StopInternal, which leaves the player stopped. For a player that had already
  // stopped by itself no further message is sent from here.
  const int32_t before = player_->State();
  StopInternal(kSessionDeviceLost);
  if (before != kPlayerStateStopped) NotifyObserver(kMJPlayerMsgStateChanged, nullptr);
  return 0;
}

int32_t MJAudioPlayerImp::OnApplicationEvent(int32_t, void*) { return 0; }

void MJAudioPlayerImp::DeliverStateChanged(uint64_t, void* context) {
  auto* m = static_cast<JobMessage*>(context);
  PinAndNotifyObserver(m->anchor, m->job, kMJPlayerMsgStateChanged, nullptr);
  delete m;
}

bool MJAudioPlayerImp::PlayerEventHandler(ObserverAnchor* anchor, void*, int32_t code, void*) {
  auto* job = static_cast<MJAudioPlayerImp*>(anchor->GetContext());
  if (job == nullptr || anchor != job->playerAnchor_ || code != kPlayerMsgReport) return false;
  // The pin is given up before StopInternal, and the true result goes with that; the paths that
  // return false leave the pin alone.
  Unpin(anchor, 0);
  const int32_t state = job->player_->State();
  if (state == kPlayerStateStopped) {
    // The player stopped by itself and keeps its own reason, such as 0 after a full play or -955
    // for an unreadable file; the code passed here does not replace it.
    job->StopInternal(kSessionDeviceLost);
  } else if (state == kPlayerStatePaused && job->device_ != nullptr) {
    MediaLibrary::AudioDevice::StopDevices(nullptr, job->device_);
  }
  auto* m = new JobMessage{job->GetAnchor(), job};
  if (TaskQueueDispatchSerial(&MJAudioPlayerImp::DeliverStateChanged, m, 0, MediaLibrary::kTaskPriorityDefault,
                              kTaskHintMain) == 0)
    delete m;
  return true;
}

bool MJAudioPlayerImp::DevicePullHandler(ObserverAnchor* anchor, void*, int32_t code, void* payload) {
  auto* job = static_cast<MJAudioPlayerImp*>(anchor->GetContext());
  if (job == nullptr || anchor != job->deviceAnchor_ || code != kAudioReportPlayout || payload == nullptr)
    return false;
  auto* report = static_cast<AudioDeviceReport*>(payload);
  uint32_t copied = 0;
  if (report->data != nullptr && report->length > 0 && job->player_->State() == kPlayerStatePlaying)
    copied = job->player_->PullAudioData(static_cast<uint8_t*>(report->data), uint32_t(report->length));
  // length comes in as the room in the buffer and goes out as the bytes filled: with 320 asked and
  // 200 copied it becomes 200, and it becomes 0 while the player is not playing.
  report->length = int32_t(copied);
  return false;
}

void InstallAudioPlayerJobMaker() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetMediaJobMaker(kMediaJobTypeAudioPlayer,
                     [](ObserverAnchor* anchor, const void* record, MediaLibrary::MediaJobBase** job) -> int32_t {
                       return MJAudioPlayerImp::Create(anchor, static_cast<const MediaJobPlayerRecord*>(record), job);
                     });
  });
}
