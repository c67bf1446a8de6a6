/*
 * Sets up a recorder job whose frames begin after a 20-byte header, while a separate writer fills
 * that header at the front of the same file. Job messages enter through a static callback, which
 * finds the recorder in the anchor's context and passes progress or a stop on to the delegate. A
 * recording ends through stop() or through the job's own stopped message, and both paths write the
 * duration into the header before they tell the delegate. That update also closes the writer,
 * which is how start() knows that the next recording needs a new header.
 */
#include "media/session/AudioRecorder.h"

#include "media/base/MediaLog.h"
#include "media/base/ObserverAnchor.h"
#include "media/session/MJAudioRecorderImp.h"
#include "media/session/MediaJob.h"
#include "media/session/SessionResult.h"

using MediaLibrary::ObserverAnchor;

namespace {
constexpr int32_t kLogModule = 2000;
}  // namespace

std::shared_ptr<AudioRecorder> AudioRecorder::initWithFullFileNameRecordMaxDuration(const std::string& path,
                                                                                    uint32_t maxDurationMs) {
  InstallAudioRecorderJobMaker();
  std::shared_ptr<AudioRecorder> self(new AudioRecorder);
  self->path_ = path;
  self->recorderAnchor_ = NewObserverAnchor(&AudioRecorder::RecorderCallback);
  // The context is a plain pointer and does not keep the recorder alive. The destructor clears it,
  // and RecorderCallback answers false once it is null.
  self->recorderAnchor_->SetContext(self.get());
  MediaJobRecorderRecord record;
  record.codecHint = 1;
  record.second = 100;
  record.dataOffset = kVoiceFileHeaderBytes;
  record.path = self->path_.c_str();
  record.maxDurationMs = maxDurationMs;
  MediaLibrary::MediaJobBase* job = nullptr;
  if (CreateMediaJob(kMediaJobTypeAudioRecorder, self->recorderAnchor_, &record, &job) != 0 || job == nullptr)
    return nullptr;
  self->audioRecorder_ = static_cast<MediaLibrary::MediaJobAudioRecorder*>(job);
  self->fileHeaderWriter_ = std::make_unique<CMediaFileWriter>();
  // A failed header write is only logged: the writer stays closed, so start() tries again.
  if (!self->writeHeader())
    MediaLog(kMediaLogPlatformError, kLogModule, "Write file header failed for record: %s!", path.c_str());
  return self;
}

// Destroying a recorder without a stop closes the writer but leaves the duration in the header at
// 0.
AudioRecorder::~AudioRecorder() {
  fileHeaderWriter_.reset();
  ReleaseMediaJob(audioRecorder_);
  if (recorderAnchor_ != nullptr) recorderAnchor_->SetContext(nullptr);
  DeleteObserverAnchor(&recorderAnchor_);
}

// Opening the file truncates it, so this must run before the job has written frames that are to be
// kept.
bool AudioRecorder::writeHeader() {
  VoiceFileHeader header;
  header.codec = audioRecorder_->GetCodecType();
  header.frameBytes = audioRecorder_->GetFrameSize();
  header.durationMs = 0;
  return fileHeaderWriter_->WriteHeader(path_.c_str(), &header);
}

// On the first start the writer is still open from creation, so that header is kept. The state
// check keeps a start during a running recording from truncating its file.
bool AudioRecorder::start() {
  if (audioRecorder_ == nullptr) return false;
  // A file whose header was completed by an earlier recording starts over with a fresh header.
  if (!fileHeaderWriter_->IsOpen() && audioRecorder_->GetState() == kMediaJobStateNotActived && !writeHeader())
    MediaLog(kMediaLogPlatformError, kLogModule, "Write file header failed for record: %s!", path_.c_str());
  return audioRecorder_->ActiveRecorder() == 0;
}

bool AudioRecorder::stop() {
  if (audioRecorder_ == nullptr) return false;
  const bool stopped = audioRecorder_->DeActiveRecorder() == 0;
  // Read after the deactivation, so that the header and the delegate get the same closing
  // duration.
  const uint32_t duration = audioRecorder_->GetRecorderInfo().duration;
  fileHeaderWriter_->UpdateDuration(duration);
  if (delegate_ != nullptr) delegate_->onAudioRecorderStoppedWithReason(kAudioRecorderStopNormal, duration);
  return stopped;
}

uint32_t AudioRecorder::getRecordedDuration() {
  return audioRecorder_ != nullptr ? audioRecorder_->GetRecorderInfo().duration : 0;
}

bool AudioRecorder::RecorderCallback(ObserverAnchor* anchor, void*, int32_t code, void* payload) {
  if (anchor == nullptr) return false;
  auto* self = static_cast<AudioRecorder*>(anchor->GetContext());
  if (self == nullptr) return false;
  return self->handleAudioRecorderEvent(anchor, code, payload);
}

bool AudioRecorder::handleAudioRecorderEvent(ObserverAnchor* anchor, int32_t event, void* param) {
  if (anchor != recorderAnchor_) return false;
  Unpin(anchor, 0);
  if (event == kMJRecorderMsgProgress) {
    handleAudioRecorderMsgRecordingProgress();
  } else if (event == kMJRecorderMsgStopped) {
    // A stop message without a payload counts as code 0, a normal stop.
    handleAudioRecorderMsgRecordingStopped(param != nullptr ? *static_cast<const int32_t*>(param) : 0);
  }
  return true;
}

void AudioRecorder::handleAudioRecorderMsgRecordingProgress() {
  const MediaLibrary::MediaJobRecorderInfo info = audioRecorder_->GetRecorderInfo();
  if (delegate_ != nullptr) delegate_->onAudioRecorderProgressRecorded(info.duration, info.volume);
}

void AudioRecorder::handleAudioRecorderMsgRecordingStopped(int32_t code) {
  int32_t reason;
  switch (code) {
    case 0:
      reason = kAudioRecorderStopNormal;
      break;
    case kSessionDeviceLost:
      reason = kAudioRecorderStopDeviceLost;
      break;
    case kSessionUnreadable:
      reason = kAudioRecorderStopFileError;
      break;
    // The delegate hears only reason 1 for these codes; the code itself goes to the debug log.
    default:
      reason = kAudioRecorderStopOther;
      MediaLog(kMediaLogDebug, kLogModule, "Unprocessed audio recorder stop reason: %d", code);
      break;
  }
  const uint32_t duration = audioRecorder_->GetRecorderInfo().duration;
  fileHeaderWriter_->UpdateDuration(duration);
  if (delegate_ != nullptr) delegate_->onAudioRecorderStoppedWithReason(reason, duration);
}
