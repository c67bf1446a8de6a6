#include "media/session/MediaJobMgr.h"

#include <algorithm>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/base/MediaPlatform.h"
#include "media/device/AudioDevice.h"
#include "media/device/AudioFormat.h"
#include "media/device/AudioDeviceInternal.h"
#include "media/device/AudioSession.h"

using MediaLibrary::MediaJobBase;

namespace {

constexpr const char* kSource = "middlelayer/mediajobmgr";
MediaJobMgr* g_manager = nullptr;

}  // namespace

void MediaJobMgr::Initialize() {
  if (g_manager == nullptr) g_manager = new MediaJobMgr;  // lives until the process ends
}

int32_t MediaJobMgr::Uninitialize() {
  MediaJobMgr& m = Instance();
  platform::MutexLock hold(m.lock_);
  LibAssert(m.live_.empty(), kSource, "Uninitialize", "jobs");
  return 0;
}

MediaJobMgr& MediaJobMgr::Instance() {
  Initialize();
  return *g_manager;
}

void MediaJobMgr::RegisterMediaJob(MediaJobBase* job) {
  platform::MutexLock hold(lock_);
  live_.push_back(job);
}

void MediaJobMgr::UnregisterMediaJob(MediaJobBase* job) {
  MediaJobBase* newOwner = nullptr;
  {
    platform::MutexLock hold(lock_);
    live_.remove(job);
    auto it = std::find(queue_.begin(), queue_.end(), job);
    LibAssert(it == queue_.end() && job->GetState() != kMediaJobStateOwnsAudioDevice, kSource,
              "UnregisterMediaJob", "owner");
    // A job destroyed while it stands in the queue leaves it, so nobody hands the device to a dead job; when
    // it was the owner, the job below takes the device over and is told.
    if (it != queue_.end()) {
      const bool wasTop = std::next(it) == queue_.end();
      queue_.erase(it);
      job->inOwnershipQueue_ = false;
      if (wasTop && !queue_.empty()) {
        newOwner = queue_.back();
        newOwner->SetState(kMediaJobStateOwnsAudioDevice);
      }
    }
  }
  if (newOwner != nullptr) newOwner->OnAudioDeviceOwnershipChanged(false, nullptr);
}

bool MediaJobMgr::IsJobAlive(MediaJobBase* job) {
  platform::MutexLock hold(lock_);
  return std::find(live_.begin(), live_.end(), job) != live_.end();
}

int32_t MediaJobMgr::RequestAudioDeviceOwnership(MediaJobBase* job) {
  if (job == nullptr) return kBaseBadArgument;
  if (job->GetState() != kMediaJobStateActived) return kSessionRefused;
  MediaJobBase* previous = nullptr;
  {
    platform::MutexLock hold(lock_);
    if (std::find(live_.begin(), live_.end(), job) == live_.end()) return kSessionJobNotAlive;
    if (!job->inOwnershipQueue_) {
      if (!queue_.empty()) previous = queue_.back();
      queue_.push_back(job);
    } else {
      auto it = std::find(queue_.begin(), queue_.end(), job);
      LibAssert(it != queue_.end(), kSource, "RequestAudioDeviceOwnership", "notinqueue");
      LibAssert(queue_.empty() || queue_.back() != job, kSource, "RequestAudioDeviceOwnership", "topmost");
      if (!queue_.empty()) previous = queue_.back();
      if (it != queue_.end()) queue_.erase(it);
      queue_.push_back(job);
    }
    job->inOwnershipQueue_ = true;
    job->SetState(kMediaJobStateOwnsAudioDevice);
  }
  if (previous != nullptr && previous != job) {
    previous->OnAudioDeviceOwnershipChanged(true, job);
    if (previous->GetState() == kMediaJobStateOwnsAudioDevice) previous->SetState(kMediaJobStateActived);
  }
  return 0;
}

void MediaJobMgr::ReleaseAudioDeviceOwnership(MediaJobBase* job) {
  if (job == nullptr) return;
  MediaJobBase* newOwner = nullptr;
  {
    platform::MutexLock hold(lock_);
    if (!job->inOwnershipQueue_) return;
    auto it = std::find(queue_.begin(), queue_.end(), job);
    if (it == queue_.end()) {
      LibAssert(false, kSource, "ReleaseAudioDeviceOwnership", "job");
      return;
    }
    if (std::next(it) == queue_.end()) {
      LibAssert(job->GetState() == kMediaJobStateOwnsAudioDevice, kSource, "ReleaseAudioDeviceOwnership",
                "owner");
      LibAssert(!IsAudioDeviceOpen(kAudioDeviceCapture) && !IsAudioDeviceOpen(kAudioDevicePlayout), kSource,
                "ReleaseAudioDeviceOwnership", "devices");
      job->inOwnershipQueue_ = false;
      job->SetState(kMediaJobStateActived);
      queue_.erase(it);
      if (!queue_.empty()) {
        newOwner = queue_.back();
        newOwner->SetState(kMediaJobStateOwnsAudioDevice);
      }
    } else {
      job->inOwnershipQueue_ = false;
      queue_.erase(it);
    }
  }
  if (newOwner != nullptr) newOwner->OnAudioDeviceOwnershipChanged(false, job);
}

void MediaJobMgr::HandleAppEvent(int32_t event, void* param) {
  std::vector<MediaJobBase*> active;
  {
    platform::MutexLock hold(lock_);
    for (MediaJobBase* job : live_)
      if (job->GetState() != kMediaJobStateNotActived) active.push_back(job);
  }
  for (MediaJobBase* job : active)
    if (IsJobAlive(job) && job->GetState() != kMediaJobStateNotActived) job->OnApplicationEvent(event, param);
}

void MediaJobMgr::OnAudioDeviceAvailableChanged(const void* source, const int32_t* changeType) {
  if (source != nullptr || changeType == nullptr) return;
  MediaLog(kMediaLogInfo, kMediaJobLogModule, "jobmgr handledeviceavailable type %d\n", *changeType);
  MediaJobBase* owner = nullptr;
  {
    platform::MutexLock hold(lock_);
    if (!queue_.empty()) owner = queue_.back();
  }
  if (owner != nullptr) owner->OnAudioDeviceAvailableChanged(*changeType);
}

bool MediaJobMgr::IsAudioDeviceAvailable(int32_t use) {
  if (!IsAudioSessionActive()) return false;
  if (use == kAudioUseCapture || use == kAudioUseBoth) return !IsAppInBackground();
  return true;
}

bool MediaJobMgr::IsAppInBackground() { return PlatHostQuery(); }

std::vector<MediaJobBase*> MediaJobMgr::OwnershipQueue() {
  platform::MutexLock hold(lock_);
  return {queue_.begin(), queue_.end()};
}

size_t MediaJobMgr::LiveJobCount() {
  platform::MutexLock hold(lock_);
  return live_.size();
}

void MediaJobMgr::LogStateChanged(MediaJobBase* job) {
  MediaLog(kMediaLogInfo, kMediaJobLogModule, "jobmgr jobstatechanged job %X type %d state %d\n",
           LogHex(job), job->GetType(), job->GetState());
}

void InstallMediaJobMgrHooks() {
  MediaLibraryHooks& hooks = LibHooks();
  hooks.jobManagerInitialize = [] { MediaJobMgr::Initialize(); };
  hooks.jobManagerUninitialize = [] { return MediaJobMgr::Uninitialize(); };
  hooks.jobManagerHandleAppEvent = [](int32_t event, int32_t argument) {
    MediaJobMgr::Instance().HandleAppEvent(event, reinterpret_cast<void*>(static_cast<intptr_t>(argument)));
  };
  hooks.jobManagerDeviceAvailableChanged = [](void* target, int32_t* type) -> int32_t {
    MediaJobMgr::Instance().OnAudioDeviceAvailableChanged(target, type);
    return 0;
  };
}
