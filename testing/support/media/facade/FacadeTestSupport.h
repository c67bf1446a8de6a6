/*
 * Stands in for the two media jobs behind the facade and for the delegate in front of it, so that
 * a test can watch both sides. After InstallFakeJobs, a request for either job type builds a fake,
 * which publishes itself through its static `last`; the test takes it from there to set results
 * and read what was recorded. Calls going down end up in the fakes' public fields, and callbacks
 * coming up end up in RecordingDelegate's list. Only that list is guarded by a mutex: the fakes'
 * fields are plain, so read them when no other thread is calling the job.
 */
#pragma once
// Fakes of the session job and the audio-video recorder for the facade tests: each records what the facade
// asked of it and answers as the test set it. They are installed as the job makers of their types.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "media/base/ObserverAnchor.h"
#include "media/device/VideoInputDevice.h"
#include "media/facade/ChannelSession.h"
#include "media/session/MediaJob.h"
#include "media/session/SessionResult.h"
#include "platform/core/RunLoop.h"

namespace facadetest {

// One UploadAVRecorderStreams call. A null programId is stored as an empty string, so hasProgramId
// is what tells null from "".
struct UploadCall {
  MediaLibrary::MediaJobBase* recorder;
  bool upload;
  int32_t audioAppId, videoAppId;
  uint32_t roomType;
  std::string programId;
  bool hasProgramId;
};

// One text sent through the session; version says which overload took it: 0 without a nickname, 1
// with one, 2 for SendSessionText3.
struct TextCall {
  int version;
  std::vector<uint8_t> text;
  std::string nick;
};

class FakeSessionJob : public MediaLibrary::MediaJobSession {
 public:
  FakeSessionJob(MediaLibrary::ObserverAnchor* anchor, const MediaJobSessionRecord& r)
      : MediaJobSession(kMediaJobTypeSession, anchor), record(r), cookie(r.cookie, r.cookie + r.cookieLength) {
    // The newest job wins: when a second session is made, `last` moves to it and the first can no
    // longer be reached from here.
    last = this;
  }
  ~FakeSessionJob() override {
    // Guards against an older job clearing a newer one's pointer. With A then B made, deleting A
    // leaves `last` at B; deleting B sets it to null, not back to A.
    if (last == this) last = nullptr;
  }
  int32_t OnAudioDeviceOwnershipChanged(bool, MediaJobBase*) override { return 0; }
  int32_t OnAudioDeviceAvailableChanged(int32_t) override { return 0; }
  int32_t OnApplicationEvent(int32_t, void*) override { return 0; }
  int32_t ActiveSession() override {
    // Counted before the result is looked at, so refused activations count too; the state moves to
    // actived only when activeResult is 0.
    ++activations;
    if (activeResult == 0) SetState(kMediaJobStateActived);
    return activeResult;
  }
  int32_t DeActiveSession() override {
    ++deactivations;
    SetState(kMediaJobStateNotActived);
    return 0;
  }
  int32_t UpdateServerAddrs(uint32_t appId, const MediaLibrary::MediaSrvAddr* a, uint32_t count, uint32_t timestamp,
                            uint32_t videoVersion, uint32_t videoGroupId) override {
    // Replaces the earlier list: only the latest update can be read back, and a count of 0 leaves
    // it empty.
    addrs.assign(a, a + count);
    lastAppId = appId, lastTimestamp = timestamp, lastVideoVersion = videoVersion, lastVideoGroupId = videoGroupId;
    return 0;
  }
  int32_t RejectAudio(bool reject) override {
    audioRejected = reject;
    return 0;
  }
  int32_t RejectText(bool reject) override {
    textRejected = reject;
    return 0;
  }
  bool IsAudioRejected() override { return audioRejected; }
  bool IsTextRejected() override { return textRejected; }
  // As the job: an app id whose addresses are held back (noAddressApps) turns its streams down, and only the
  // streams it took are opened.
  int32_t OpenVideoStream(uint64_t streamId, uint64_t group) override {
    // Recorded before the refusal, so `opened` holds every attempt, repeats included, while
    // `listed` holds each accepted stream once.
    opened.push_back({streamId, group});
    // The app id is the low 32 bits of the group: group 0x500000007 is turned down when
    // noAddressApps contains 7.
    if (noAddressApps.count(uint32_t(group))) return kSessionNoServerAddress;
    listed.insert({streamId, group});
    return 0;
  }
  int32_t CloseVideoStream(uint64_t streamId, uint64_t group) override {
    // Closing a stream that was never accepted is still recorded and answers 0; the erase then
    // finds nothing.
    closed.push_back({streamId, group});
    listed.erase({streamId, group});
    return 0;
  }
  bool IsVideoStreamOpened(uint64_t streamId, uint64_t group) override { return listed.count({streamId, group}) != 0; }
  int32_t SendSessionText(const void* t, uint32_t n, uint32_t, uint32_t) override {
    return text(0, t, n, nullptr, 0);
  }
  int32_t SendSessionText(const void* t, uint32_t n, const void* nick, uint32_t nickLength, uint32_t,
                          uint32_t) override {
    return text(1, t, n, nick, nickLength);
  }
  int32_t SendSessionText3(const void* t, uint32_t n, uint32_t, uint32_t) override {
    return text(2, t, n, nullptr, 0);
  }
  int32_t SwitchSubSid(uint32_t subSid) override {
    switchedTo = subSid;
    return 0;
  }
  int32_t UploadAVRecorderStreams(MediaJobBase* recorder, bool upload, int32_t audioAppId, int32_t videoAppId,
                                  uint32_t roomType, const char* programId) override {
    // Recorded whatever uploadResult says, so a test can make the upload fail and still check its
    // arguments.
    uploads.push_back({recorder, upload, audioAppId, videoAppId, roomType, programId ? programId : "",
                       programId != nullptr});
    return uploadResult;
  }
  int32_t ForceMediaLinkAlive(uint32_t appId, bool alive) override {
    forcedAlive.push_back({appId, alive});
    return 0;
  }
  uint32_t GetLinkAverageRTT(uint32_t) override { return rtt; }
  int32_t NotifyNetworkStateChange(int32_t type) override {
    networkType = type;
    return 0;
  }

  static inline FakeSessionJob* last = nullptr;
  // The record is a member-wise copy; `cookie` beside it holds its own copy of the cookie bytes,
  // to be compared later.
  MediaJobSessionRecord record;
  std::vector<uint8_t> cookie;
  int32_t activeResult = 0;
  int32_t uploadResult = 0;
  int activations = 0, deactivations = 0;
  std::vector<MediaLibrary::MediaSrvAddr> addrs;
  uint32_t lastAppId = 0, lastTimestamp = 0, lastVideoVersion = 0, lastVideoGroupId = 0;
  bool audioRejected = false, textRejected = false;
  std::vector<std::pair<uint64_t, uint64_t>> opened, closed;
  std::set<uint32_t> noAddressApps;
  std::set<std::pair<uint64_t, uint64_t>> listed;
  std::vector<TextCall> texts;
  uint32_t switchedTo = 0;
  std::vector<UploadCall> uploads;
  std::vector<std::pair<uint32_t, bool>> forcedAlive;
  uint32_t rtt = 0;
  // Stays -1 until the first NotifyNetworkStateChange.
  int32_t networkType = -1;

 private:
  int32_t text(int version, const void* t, uint32_t n, const void* nick, uint32_t nickLength) {
    const auto* b = static_cast<const uint8_t*>(t);
    texts.push_back({version, std::vector<uint8_t>(b, b + n),
                     nick ? std::string(static_cast<const char*>(nick), nickLength) : std::string()});
    return 0;
  }
};

class FakeRecorder : public MediaLibrary::MediaJobAVRecorder {
 public:
  explicit FakeRecorder(MediaLibrary::ObserverAnchor* anchor) : MediaJobAVRecorder(kMediaJobTypeAVRecorder, anchor) {
    // The recorder is actived from construction, with no activation step for a test to drive.
    SetState(kMediaJobStateActived);
    last = this;
  }
  ~FakeRecorder() override {
    if (last == this) last = nullptr;
  }
  int32_t OnAudioDeviceOwnershipChanged(bool, MediaJobBase*) override { return 0; }
  int32_t OnAudioDeviceAvailableChanged(int32_t) override { return 0; }
  int32_t OnApplicationEvent(int32_t, void*) override { return 0; }
  int32_t StartCapture(bool video, int32_t quality, int32_t) override {
    starts.push_back({video, quality});
    // Audio and video fail independently. With videoStartResult at -5, StartCapture(true, 2, 0)
    // adds {true, 2} to `starts`, returns -5 and leaves videoOn false, while audio can still
    // start.
    if (video ? videoStartResult : audioStartResult) return video ? videoStartResult : audioStartResult;
    (video ? videoOn : audioOn) = true;
    return 0;
  }
  int32_t StopCapture(bool video) override {
    // Recorded even when that capture was not running.
    stops.push_back(video);
    (video ? videoOn : audioOn) = false;
    return 0;
  }
  bool IsCaptureStarted(bool video) override { return video ? videoOn : audioOn; }
  int32_t OpenPreview() override { return 0; }
  int32_t ClosePreview() override {
    ++previewCloses;
    return 0;
  }
  int32_t SetCameraParameter(int32_t name, const void* value) override {
    // Parameter 8 points to a VideoWatermark, so it is listed with value 0 and its content goes to
    // `watermark`; other names are read as an int32_t. The value must therefore not be null, and
    // both records are made even when parameterResult reports a failure.
    parameters.push_back({name, name == 8 ? 0 : *static_cast<const int32_t*>(value)});
    if (name == 8) watermark = *static_cast<const VideoWatermark*>(value);
    return parameterResult;
  }

  static inline FakeRecorder* last = nullptr;
  bool audioOn = false, videoOn = false;
  int32_t audioStartResult = 0, videoStartResult = 0, parameterResult = 0;
  std::vector<std::pair<bool, int32_t>> starts;
  std::vector<bool> stops;
  int previewCloses = 0;
  std::vector<std::pair<int32_t, int32_t>> parameters;
  VideoWatermark watermark{};
};

// Installs both fakes as the makers of their job types.
inline void InstallFakeJobs() {
  // The record comes untyped and is cast, so a session job has to be requested with a
  // MediaJobSessionRecord. The new job is handed over through `job`; `last` only refers to it and
  // does not own it.
  SetMediaJobMaker(kMediaJobTypeSession, [](MediaLibrary::ObserverAnchor* anchor, const void* record,
                                            MediaLibrary::MediaJobBase** job) {
    *job = new FakeSessionJob(anchor, *static_cast<const MediaJobSessionRecord*>(record));
    return 0;
  });
  SetMediaJobMaker(kMediaJobTypeAVRecorder,
                   [](MediaLibrary::ObserverAnchor* anchor, const void*, MediaLibrary::MediaJobBase** job) {
                     *job = new FakeRecorder(anchor);
                     return 0;
                   });
}

// A delegate that records every call and the thread it came on.
class RecordingDelegate : public ChannelSessionDelegate {
 public:
  // One callback; fields it has no argument for keep their defaults. `value` carries the uid, or
  // the app id for "refetch", and `nickname` keeps an absent name apart from an empty one.
  struct Call {
    std::string name;
    uint64_t group = 0;
    std::vector<uint64_t> ids;
    std::string text;
    std::optional<std::string> nickname;
    uint32_t value = 0, color = 0, channel = 0;
    bool onMainThread = false;
  };
  void onChannelSessionVideoLinkConnected() override { add(named("videoLinkConnected")); }
  void onChannelSessionVideoLinkDisconnected() override { add(named("videoLinkDisconnected")); }
  void onChannelSessionLogined() override { add(named("logined")); }
  void onChannelSessionLoginFailed() override { add(named("loginFailed")); }
  void onChannelSessionText(const std::string& text, uint32_t color, uint32_t uid,
                            const std::optional<std::string>& nickname, uint32_t channelId) override {
    Call c = named("text", 0, {}, uid);
    c.text = text, c.color = color, c.nickname = nickname, c.channel = channelId;
    add(c);
  }
  void onChannelSessionAudioStreamStarted(uint32_t uid) override { add(named("audioStarted", 0, {}, uid)); }
  void onChannelSessionAudioStreamStopped(uint32_t uid) override { add(named("audioStopped", 0, {}, uid)); }
  void onChannelSessionVideoStreamStartedOfUserGroupId(uint64_t group, const std::vector<uint64_t>& ids) override {
    add(named("videoStarted", group, ids));
  }
  void onChannelSessionVideoStreamStoppedOfUserGroupId(uint64_t group, const std::vector<int64_t>& ids) override {
    // The stopped ids come signed, unlike those of the other callbacks, and are converted so that
    // all calls compare alike; an id of -1 would read as 18446744073709551615.
    add(named("videoStopped", group, std::vector<uint64_t>(ids.begin(), ids.end())));
  }
  void onChannelSessionVideoStreamNotifyOfUserGroupId(uint64_t group, const std::vector<uint64_t>& ids) override {
    add(named("videoNotify", group, ids));
  }
  void onChannelSessionMicIsClosed() override { add(named("micClosed")); }
  void onRefetchVideoProxyInfo(uint32_t appId) override { add(named("refetch", 0, {}, appId)); }

  std::vector<Call> calls() const {
    // Returns a copy made under the lock, so a test can walk it while callbacks keep arriving on
    // other threads.
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // Takes no lock itself because calls() does; the mutex is not recursive, so holding it here
    // would deadlock.
    for (const Call& c : calls()) out.push_back(c.name);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.clear();
  }

 private:
  static Call named(const std::string& name, uint64_t group = 0, std::vector<uint64_t> ids = {},
                    uint32_t value = 0) {
    Call c;
    c.name = name, c.group = group, c.ids = std::move(ids), c.value = value;
    return c;
  }
  void add(Call c) {
    // Asked on the thread that delivers the callback, since the test reading the list later may be
    // on another one.
    c.onMainThread = platform::RunLoop::isMainThread();
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(std::move(c));
  }
  // Mutable so that the const calls() can lock it.
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace facadetest
