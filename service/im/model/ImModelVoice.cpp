// Voice messages of the IM model: playing and recording through the IM core, and the core's progress
// reports turned into notifications at a limited rate.
#include <cmath>
#include <limits>

#include "platform/core/MainThread.h"
#include "service/im/model/ImModel.h"

namespace {

constexpr float kReportStepSeconds = 0.1f;

}  // namespace

bool ImModel::startPlayingVoiceMsg(const std::string& path) {
  platform::assertMainThread();
  const bool started = imCore_->startPlayingVoiceMsg(path);
  if (started) playingVoiceMsgFile_ = path;
  return started;
}

void ImModel::stopPlayingVoiceMsg() {
  platform::assertMainThread();
  imCore_->stopPlayingVoiceMsg();
  playingVoiceMsgFile_.clear();
}

bool ImModel::startRecordingVoiceMsg(const std::string& path) {
  platform::assertMainThread();
  return imCore_->startRecordingVoiceMsg(path);
}

void ImModel::stopRecordingVoiceMsg() { imCore_->stopRecordingVoiceMsg(); }

void ImModel::onVoiceMsgPlayingProgress(float seconds, float totalSeconds) {
  platform::assertMainThread();
  float& last = voicePositions().played;
  const float fraction = totalSeconds > 0 ? seconds / totalSeconds : 1.0f;
  const bool atEnd = std::fabs(fraction - 1.0f) < std::numeric_limits<float>::epsilon();
  if (!atEnd && !(seconds < last) && !(seconds - last > kReportStepSeconds)) return;
  last = seconds;
  post(kVoiceMessagePlayingProgressNotification,
       platform::Value::Dictionary{{kImModelKeyProgress, double{fraction}}});
}

void ImModel::onVoiceMsgStopped(int32_t reason) {
  platform::assertMainThread();
  playingVoiceMsgFile_.clear();
  post(kVoiceMessagePlayingStoppedNotification, platform::Value::Dictionary{{kImModelKeyReason, reason}});
}

void ImModel::onVoiceMsgRecordingProgress(float seconds, float volumn) {
  platform::assertMainThread();
  float& last = voicePositions().recorded;
  if (!(seconds < last) && !(seconds - last > kReportStepSeconds)) return;
  last = seconds;
  post(kVoiceMessageRecordingProgressNotification,
       platform::Value::Dictionary{{kImModelKeySeconds, double{seconds}},
                                   {kImModelKeyVolume, double{volumn}}});
}

void ImModel::onVoiceMsgRecordRecorded(float seconds) {
  platform::assertMainThread();
  post(kVoiceMessageRecordedNotification,
       platform::Value::Dictionary{{kImModelKeyTotalSeconds, double{seconds}}});
}
