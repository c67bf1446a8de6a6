#pragma once
// The job manager: the list of live jobs and the ownership queue of the phone's one audio device. The last
// job of the queue owns the device; asking moves a job to the top (the previous owner is told it lost the
// device), releasing the top hands the device to the job below (which is told it owns it again). It also
// passes application events to active jobs and device availability changes to the owner. Jobs are never
// called while the manager's lock is held, so they may call back into it.
#include <cstdint>
#include <list>
#include <vector>

#include "media/session/MediaJob.h"
#include "platform/core/ThreadAnnotations.h"

inline constexpr int32_t kAudioUseCapture = 1;
inline constexpr int32_t kAudioUsePlayout = 2;
inline constexpr int32_t kAudioUseBoth = 3;

class MediaJobMgr {
 public:
  // Makes the manager when there is none; the library's start calls it (and installs it in the library's
  // hooks through InstallMediaJobMgrHooks).
  static void Initialize();
  // Asserts that no job is left alive; keeps the manager.
  static int32_t Uninitialize();
  static MediaJobMgr& Instance();

  void RegisterMediaJob(MediaLibrary::MediaJobBase* job);
  void UnregisterMediaJob(MediaLibrary::MediaJobBase* job);
  bool IsJobAlive(MediaLibrary::MediaJobBase* job);

  // 0; -999 for null; -962 unless the job is active and not the owner; -970 for a job not alive.
  int32_t RequestAudioDeviceOwnership(MediaLibrary::MediaJobBase* job);
  void ReleaseAudioDeviceOwnership(MediaLibrary::MediaJobBase* job);

  void HandleAppEvent(int32_t event, void* param);
  // Only reports with a null source are handled; they go to the owner alone.
  void OnAudioDeviceAvailableChanged(const void* source, const int32_t* changeType);
  bool IsAudioDeviceAvailable(int32_t use);
  bool IsAppInBackground();

  // Inspection.
  std::vector<MediaLibrary::MediaJobBase*> OwnershipQueue();
  size_t LiveJobCount();

 private:
  MediaJobMgr() = default;
  void LogStateChanged(MediaLibrary::MediaJobBase* job);
  friend class MediaLibrary::MediaJobBase;

  // Also guards each job's place in the queue (MediaJobBase::inOwnershipQueue_).
  platform::Mutex lock_;
  std::list<MediaLibrary::MediaJobBase*> live_ GUARDED_BY(lock_);
  std::list<MediaLibrary::MediaJobBase*> queue_ GUARDED_BY(lock_);
};

// Installs the manager's start, stop and event entries in the media library's hooks (once).
void InstallMediaJobMgrHooks();
