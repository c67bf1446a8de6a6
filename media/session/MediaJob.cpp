/*
 * Creates media jobs through a table of creation functions keyed by job type, ties each job's
 * lifetime to the job manager, and releases jobs. A creation function has to be installed with
 * SetMediaJobMaker before CreateMediaJob can build that type. ReleaseMediaJob is the counterpart:
 * it deactivates a job that is still active and then deletes it.
 */
#include "media/session/MediaJob.h"

#include <map>
#include <mutex>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaLog.h"
#include "media/base/ObserverAnchor.h"
#include "media/device/AudioFormat.h"
#include "media/session/MediaJobMgr.h"
#include "platform/core/ThreadAnnotations.h"

namespace {

platform::Mutex g_makersMutex;
std::map<int32_t, MediaJobMaker>& Makers() REQUIRES(g_makersMutex) {
  // Allocated on first use and never deleted, so the table stays usable while other static objects
  // are being destroyed.
  static auto* makers = new std::map<int32_t, MediaJobMaker>;
  return *makers;
}

// Returns a copy, so the creation function runs without the table's lock held and may itself use
// the table. An unknown type yields an empty maker and adds no entry.
MediaJobMaker MakerOf(int32_t type) {
  platform::MutexLock hold(g_makersMutex);
  auto it = Makers().find(type);
  return it == Makers().end() ? MediaJobMaker() : it->second;
}

}  // namespace

namespace MediaLibrary {

MediaJobBase::MediaJobBase(int32_t type, ObserverAnchor* anchor) : anchor_(anchor), type_(type) {
  // Derived constructors have not run yet, so a virtual call made during registration would not
  // reach the derived job's override.
  MediaJobMgr::Instance().RegisterMediaJob(this);
}

MediaJobBase::~MediaJobBase() { MediaJobMgr::Instance().UnregisterMediaJob(this); }

void MediaJobBase::SetState(int32_t state) {
  // The atomic exchange lets just the call that really changes the state log it, even when two
  // threads set the same value.
  if (state_.exchange(state) == state) return;
  MediaJobMgr::Instance().LogStateChanged(this);
}

void MediaJobBase::NotifyObserver(int32_t message, void* param) { PinAndNotifyObserver(anchor_, this, message, param); }

}  // namespace MediaLibrary

MediaJobMaker SetMediaJobMaker(int32_t type, MediaJobMaker maker) {
  platform::MutexLock hold(g_makersMutex);
  // Indexing adds an empty entry for a new type, so the caller gets an empty maker back; otherwise
  // it gets the previous one and can reinstall it later.
  MediaJobMaker replaced = std::move(Makers()[type]);
  Makers()[type] = std::move(maker);
  return replaced;
}

int32_t CreateMediaJob(int32_t type, MediaLibrary::ObserverAnchor* anchor, const void* record,
                       MediaLibrary::MediaJobBase** job) {
  if (!IsLibraryInitialized()) return kSessionNotInitialized;
  if (job == nullptr) return kBaseBadArgument;
  if (type == kMediaJobTypeSession) {
    if (record == nullptr) return kBaseBadArgument;
    const auto* r = static_cast<const MediaJobSessionRecord*>(record);
    if (r->cookie == nullptr || r->cookieLength == 0) return kSessionFieldEmpty;
  } else if (type == kMediaJobTypeCall) {
    if (record == nullptr) return kBaseBadArgument;
    const auto* r = static_cast<const MediaJobCallRecord*>(record);
    if (r->cookie == nullptr || r->cookieLength == 0) return kSessionFieldEmpty;
  }
  int32_t result;
  // The range check relies on the session type being the lowest value and the AV recorder the
  // highest.
  if (type < kMediaJobTypeSession || type > kMediaJobTypeAVRecorder) {
    result = kBaseBadArgument;
  } else if (MediaJobMaker maker = MakerOf(type)) {
    MediaLibrary::MediaJobBase* made = nullptr;
    result = maker(anchor, record, &made);
    // Players and recorders hand over the result even on failure: a recorder with codec hint 2
    // returns -954 and sets *job to null. For other types a failure leaves *job untouched.
    if (type == kMediaJobTypeAudioPlayer || type == kMediaJobTypeAudioRecorder || result == 0) *job = made;
  } else {
    result = kSessionUnsupported;  // this build has no job of that kind
  }
  MediaLog(kMediaLogInfo, kMediaJobLogModule, "jobbase create ret %d type %d job %X\n", result, type, LogHex(*job));
  return result;
}

void ReleaseMediaJob(MediaLibrary::MediaJobBase* job) {
  if (job == nullptr) return;
  MediaLog(kMediaLogInfo, kMediaJobLogModule, "jobbase release job %X type %d state %d\n", LogHex(job),
           job->GetType(), job->GetState());
  if (job->GetState() != kMediaJobStateNotActived) {
    // Deactivation comes before the delete, while the derived object is still whole. The casts
    // trust GetType(), so a class must pass its base the type that matches it.
    switch (job->GetType()) {
      case kMediaJobTypeSession:
        static_cast<MediaLibrary::MediaJobSession*>(job)->DeActiveSession();
        break;
      case kMediaJobTypeCall:
        static_cast<MediaLibrary::MediaJobCall*>(job)->DeActiveCall();
        break;
      case kMediaJobTypeAudioRecorder:
        static_cast<MediaLibrary::MediaJobAudioRecorder*>(job)->DeActiveRecorder();
        break;
      case kMediaJobTypeAudioPlayer:
        static_cast<MediaLibrary::MediaJobAudioPlayer*>(job)->Stop();
        break;
      default:
        break;
    }
  }
  delete job;
}
