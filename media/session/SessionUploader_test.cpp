// The session's upload life on its own: a real recorder job on the simulated microphone, a stand-in job
// that owns the upload and a host that records what the uploader asks of the job.
#include "media/session/SessionUploader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "media/base/MediaLibrary.h"
#include "media/device/AudioSession.h"
#include "media/link/UploadSendRequest.h"
#include "media/protocol/ProtocolBase.h"
#include "media/session/MJAVRecorderImp.h"
#include "media/session/MediaJobMgr.h"
#include "media/session/SessionResult.h"
#include "platform/audio/AudioHardware.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/session/RecorderTestSupport.h"

namespace {

using MediaLibrary::MediaJobBase;
using MediaLibrary::ObserverAnchor;

// The job the upload belongs to, as the device arbitration and the recorder see it.
class UploadingJob : public MediaJobBase {
 public:
  // The job starts activated; Deactivate below is the way a test takes that state away again.
  UploadingJob() : MediaJobBase(kMediaJobTypeSession, nullptr) { SetState(kMediaJobStateActived); }
  // The manager is a singleton that outlives this job, so the job gives the device ownership back
  // before its memory goes.
  ~UploadingJob() override { MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this); }
  int32_t OnAudioDeviceOwnershipChanged(bool, MediaJobBase*) override { return 0; }
  int32_t OnAudioDeviceAvailableChanged(int32_t) override { return 0; }
  int32_t OnApplicationEvent(int32_t, void*) override { return 0; }
  // Changes the job's own state and nothing in the host: IsUploadJobActive goes on answering true,
  // so a refusal after this call comes from the job's state.
  void Deactivate() { SetState(kMediaJobStateNotActived); }
};

// The job's side of the upload: links present and ready per app id, and everything the uploader asked.
class RecordingHost : public SessionUploadHost {
 public:
  MediaJobBase* UploadJob() override { return job; }
  bool IsUploadJobActive() override { return true; }
  uint32_t UploadUid() override { return 7; }
  uint32_t UploadSubSid() override { return 9; }
  bool HasUploadLink(uint32_t appId) override { return links.count(appId) != 0; }
  bool IsUploadLinkReady(uint32_t appId) override { return ready.count(appId) != 0; }
  // Records the request and makes no link, so links and ready stay as the test set them.
  void CheckUploadLink(uint32_t appId) override { checked.push_back(appId); }
  bool HasVideoV2Addrs(uint32_t appId) override { return v2.count(appId) != 0; }
  void SetVoiceUploading(bool on) override { voiceUploading.push_back(on); }
  void SetUploadOwnsDevice(bool owns) override { ownsDevice = owns; }
  void SendUploadPacket(const UploadSendRequest*) override { ++packets; }
  void SendRecordRegistration(bool start) override { registrations.push_back(start); }
  void SendStopVoice() override { ++stopVoices; }
  void SendStopStream(uint32_t appId, uint64_t) override { stopStreams.push_back(appId); }
  bool HasUploadOwner() override { return true; }
  void TellUploadChange(int32_t id, uint32_t appId) override { told.emplace_back(id, appId); }
  // Keeps the id and drops the record. A test that wants the record handled passes it to
  // OnJobAnchorRecord itself, playing the job anchor's thread.
  void HandToJobAnchor(int32_t id, void*) override { handed.push_back(id); }

  // Not owned. It must be set before the uploader is used, since the uploader gets its job from
  // here.
  MediaJobBase* job = nullptr;
  std::set<uint32_t> links, ready, v2;
  std::vector<uint32_t> checked;
  // One entry for each call, so {true, false} shows the order and the number of calls, not just
  // the last value.
  std::vector<bool> voiceUploading, registrations;
  bool ownsDevice = false;
  int packets = 0, stopVoices = 0;
  std::vector<uint32_t> stopStreams;
  std::vector<std::pair<int32_t, uint32_t>> told;
  std::vector<int32_t> handed;
};

// Callback for the anchor the recorder is created with. False says that the callback did not
// release the anchor's pin itself.
bool Ignore(ObserverAnchor*, void*, int32_t, void*) { return false; }

// Each test gets one idle recorder, one activated job and an uploader with nothing attached. A
// test starts the capture before or after the attachment, depending on which order it is about.
class SessionUploaderTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    ASSERT_TRUE(mediatest::StartLibraryForRecorder());
    creator = NewObserverAnchor(&Ignore);
    MediaJobBase* made = nullptr;
    ASSERT_EQ(CreateMediaJob(kMediaJobTypeAVRecorder, creator, nullptr, &made), 0);
    recorder = static_cast<MJAVRecorderImp*>(made);
    job = std::make_unique<UploadingJob>();
    host.job = job.get();
    // App ids 0 and 3 have ready links, and 3 and 5 have version 2 addresses. So 5 can be switched
    // to though it has no link yet, and 4 serves as the video app id that is refused for want of
    // an address.
    host.links = {0, 3};
    host.ready = {0, 3};
    host.v2 = {3, 5};
    uploader.MakeVideoPingAnchor();
  }
  // Undoes SetUp in an order that keeps pointers good: the recorder is detached from the job
  // first, and it is deleted before its creator anchor and the job go. The first stop may be
  // refused because the test detached the recorder already; its result is ignored.
  void TearDown() override {
    uploader.StopUploadAVRecorder(recorder);
    uploader.DeleteVideoPingAnchor();
    uploader.DestroyUploads();
    delete recorder;
    DeleteObserverAnchor(&creator);
    job.reset();
    mediatest::SetBackground(false);
    ResetAudioSessionForTesting();
    KivoTest::TearDown();
  }
  // Copies the plain fields under the lock. The uploads are held by unique_ptr and cannot be
  // copied, so audio and video are null in the result. The anchors are bare addresses that may be
  // dead by the time the test looks at them.
  SessionUploads snapshot() {
    MediaLibrary::ScopedLock hold(lock);
    SessionUploads out;
    out.recorder = state.recorder;
    out.recorderAnchor = state.recorderAnchor;
    out.audioAnchor = state.audioAnchor;
    out.videoAnchor = state.videoAnchor;
    out.audioAppId = state.audioAppId;
    out.videoAppId = state.videoAppId;
    out.roomType = state.roomType;
    return out;
  }
  // Asks the live state, because a snapshot carries no uploads and would answer false even while
  // the voice runs.
  bool voiceStarted() {
    MediaLibrary::ScopedLock hold(lock);
    return state.IsStarted(false);
  }

  ObserverAnchor* creator = nullptr;
  MJAVRecorderImp* recorder = nullptr;
  std::unique_ptr<UploadingJob> job;
  RecordingHost host;
  MediaMutex lock;
  SessionUploads state;
  // Holds references to the three members above it, so it is declared after them: members are
  // destroyed in reverse order and the uploader goes first.
  SessionUploader uploader{lock, state, host};
};

TEST_F(SessionUploaderTest, AStartIsRefusedForAnAttachedRecorderBadAppIdsAnUnusableRecorderOrJob) {
  UploadingJob notARecorder;
  struct Case {
    const char* what;
    MediaJobBase* recorder;
    int32_t audio, video;
    bool inactive;
    int32_t result;
  };
  // The inactive case has to stay last: Deactivate is not undone, and a later case would meet an
  // inactive job.
  const Case cases[] = {
      {"bad app ids", recorder, 1, 3, false, kSessionBadUploadAppIds},
      {"no recorder", nullptr, 0, 3, false, kBaseBadArgument},
      {"not a recorder", &notARecorder, 0, 3, false, kBaseBadArgument},
      {"no version 2 address", recorder, 0, 4, false, kSessionNoVideoAddress},
      {"inactive job", recorder, 0, 3, true, kSessionRefused},
  };
  for (const Case& c : cases) {
    if (c.inactive) job->Deactivate();
    EXPECT_EQ(uploader.StartUploadAVRecorderStreams(c.recorder, c.audio, c.video, 0), c.result) << c.what;
    // The cases share one recorder, so a refusal that left it attached or owned would also spoil
    // the cases after it.
    EXPECT_EQ(snapshot().recorder, nullptr) << c.what;
    EXPECT_EQ(recorder->GetOwnerJob(), nullptr) << c.what;
  }
  // The refusals all come before the step that checks links.
  EXPECT_TRUE(host.checked.empty());
}

TEST_F(SessionUploaderTest, AStartAttachesTheRecorderAndAStopDetachesItAndDeletesItsAnchorsOnce) {
  kivotest::LogCapture logs;
  host.links = {0};  // the video link is not made yet
  ASSERT_EQ(uploader.StartUploadAVRecorderStreams(recorder, 0, 3, 1), 0);
  const SessionUploads started = snapshot();
  EXPECT_EQ(started.recorder, recorder);
  EXPECT_EQ(started.audioAppId, 0u);
  EXPECT_EQ(started.videoAppId, 3u);
  EXPECT_EQ(started.roomType, 1u);
  EXPECT_EQ(recorder->GetOwnerJob(), job.get());
  // The recorder points back to the anchor kept in the upload state, which is why a stop has to
  // clear both sides.
  EXPECT_EQ(recorder->GetOwnerAnchor(), started.recorderAnchor);
  EXPECT_EQ(host.checked, std::vector<uint32_t>{3});  // asked to be made
  EXPECT_FALSE(voiceStarted());                       // no capture runs: nothing is uploaded yet
  EXPECT_EQ(uploader.StartUploadAVRecorderStreams(recorder, 0, 3, 1), kSessionAlreadyStarted);

  host.checked.clear();
  EXPECT_EQ(uploader.StopUploadAVRecorder(job.get()), kBaseBadArgument);  // not the attached recorder
  ASSERT_EQ(uploader.StopUploadAVRecorder(recorder), 0);
  const SessionUploads stopped = snapshot();
  EXPECT_EQ(stopped.recorder, nullptr);
  EXPECT_EQ(stopped.recorderAnchor, nullptr);
  EXPECT_EQ(stopped.videoAppId, kVideoUploadAppIdNone);
  // The address was saved before the stop, as the state itself no longer holds it.
  EXPECT_FALSE(IsObserverAnchorAlive(started.recorderAnchor));
  EXPECT_EQ(recorder->GetOwnerJob(), nullptr);
  EXPECT_EQ(recorder->GetOwnerAnchor(), nullptr);
  EXPECT_EQ(host.checked, std::vector<uint32_t>{3});  // the video link may go
  EXPECT_EQ(host.stopVoices, 0);                      // nothing ran, nothing to stop at the proxies
  EXPECT_TRUE(host.told.empty());
  EXPECT_EQ(uploader.StopUploadAVRecorder(recorder), kBaseBadArgument);
  // A second teardown after the stop, and TearDown brings a third. Anchors are cleared when
  // deleted, so the log must show no repeated deletion.
  uploader.DestroyUploads();
  EXPECT_FALSE(logs.contains("double deleted"));
}

TEST_F(SessionUploaderTest, ARunningCaptureIsUploadedAtOnceWithTheDeviceTakenAndStoppedAtTheProxy) {
  // The capture runs before the recorder is attached, so no capture message will come later: the
  // start itself has to find it running and begin the upload.
  ASSERT_EQ(recorder->StartCapture(false, 0, 0), 0);
  ASSERT_EQ(recorder->GetState(), kMediaJobStateOwnsAudioDevice);
  ASSERT_EQ(uploader.StartUploadAVRecorderStreams(recorder, 0, -1, 0), 0);
  EXPECT_EQ(job->GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_TRUE(host.ownsDevice);
  EXPECT_TRUE(voiceStarted());
  EXPECT_EQ(host.voiceUploading, std::vector<bool>{true});
  const std::vector<std::pair<int32_t, uint32_t>> startedMsg = {{SessionUploader::kMsgUploadStarted, 0}};
  EXPECT_EQ(host.told, startedMsg);
  // Saved now, because the capture stop below deletes this anchor and clears the field.
  const ObserverAnchor* voiceAnchor = snapshot().audioAnchor;
  ASSERT_NE(voiceAnchor, nullptr);

  // The recorder's capture stop ends the voice upload with the owner told; the recorder stays attached.
  host.told.clear();
  AVRecorderEventRecord stoppedCapture;
  stoppedCapture.video = 0;
  EXPECT_FALSE(uploader.OnAVRecorderHandler(kAVRecorderMsgCaptureStopped, &stoppedCapture));
  EXPECT_FALSE(voiceStarted());
  EXPECT_EQ(host.stopVoices, 1);
  EXPECT_EQ(host.voiceUploading, (std::vector<bool>{true, false}));
  const std::vector<std::pair<int32_t, uint32_t>> stoppedMsg = {{SessionUploader::kMsgUploadStopped, 0}};
  EXPECT_EQ(host.told, stoppedMsg);
  EXPECT_FALSE(IsObserverAnchorAlive(const_cast<ObserverAnchor*>(voiceAnchor)));
  EXPECT_EQ(snapshot().recorder, recorder);
  // The end of a capture leaves the device with the job; it is given back when the recorder is
  // detached.
  EXPECT_TRUE(host.ownsDevice);

  ASSERT_EQ(uploader.StopUploadAVRecorder(recorder), 0);
  EXPECT_FALSE(host.ownsDevice);
  EXPECT_EQ(host.stopVoices, 1);  // the voice was stopped already
}

TEST_F(SessionUploaderTest, ASwitchMovesTheUploadsToTheNewAppIdsAndChecksTheLinksOfBoth) {
  ASSERT_EQ(recorder->StartCapture(false, 0, 0), 0);
  ASSERT_EQ(uploader.StartUploadAVRecorderStreams(recorder, 0, 3, 0), 0);
  ASSERT_TRUE(voiceStarted());
  // Forgets what the start asked and told, so the lists below hold only what the switches cause.
  host.checked.clear();
  host.told.clear();

  // The same app ids: only nothing to do, whatever the room type.
  EXPECT_EQ(uploader.SwitchUploadAppIds(0, 3, 1), 0);
  EXPECT_EQ(snapshot().roomType, 0u);
  // Refused switches leave everything as it was.
  EXPECT_EQ(uploader.SwitchUploadAppIds(0, 0, 0), kSessionBadUploadAppIds);
  EXPECT_EQ(uploader.SwitchUploadAppIds(0, 4, 0), kSessionNoVideoAddress);
  EXPECT_TRUE(host.checked.empty());
  EXPECT_EQ(snapshot().videoAppId, 3u);

  // Another video app id and room type: the old link may go, the new one is made; the voice runs on.
  EXPECT_EQ(uploader.SwitchUploadAppIds(0, 5, 1), 0);
  EXPECT_EQ(snapshot().videoAppId, 5u);
  EXPECT_EQ(snapshot().roomType, 1u);
  // The old app id is checked before the new one. App id 0 is missing because the voice did not
  // change.
  EXPECT_EQ(host.checked, (std::vector<uint32_t>{3, 5}));
  EXPECT_TRUE(voiceStarted());
  EXPECT_EQ(host.stopVoices, 0);

  // No voice any more: its upload stops at the proxy, without the owner hearing of it.
  EXPECT_EQ(uploader.SwitchUploadAppIds(-1, 5, 1), 0);
  EXPECT_FALSE(voiceStarted());
  EXPECT_EQ(host.stopVoices, 1);
  // The app id is stored unsigned, so "no voice" is held as 0xFFFFFFFF and is cast back for the
  // comparison.
  EXPECT_EQ(int32_t(snapshot().audioAppId), -1);
  EXPECT_TRUE(host.told.empty());

  job->Deactivate();
  EXPECT_EQ(uploader.SwitchUploadAppIds(0, 5, 1), kSessionRefused);
}

// A stop asked from another thread while the start holds the job lock in the middle of its sequence waits
// for the attachment and then undoes all of it.
class StopDuringStartHost : public RecordingHost {
 public:
  // Runs with the start's lock held and does not return until the stopper thread is running. The
  // flag is set just before the stop is called, so the stop may reach the lock while it is held or
  // shortly after; the result must be the same.
  void CheckUploadLink(uint32_t appId) override {
    RecordingHost::CheckUploadLink(appId);
    // The stop calls this method too, from its own thread. The exchange keeps that call from
    // assigning the thread a second time, and by then the flag is set, so it does not wait either.
    if (uploader && !spawned.exchange(true))
      stopper = std::thread([this] {
        stopping = true;
        stopResult = uploader->StopUploadAVRecorder(stopped);
      });
    while (!stopping) std::this_thread::yield();
  }
  // Must be set before a start: without it no thread is spawned, and the wait above ends only once
  // the thread has run.
  SessionUploader* uploader = nullptr;
  MediaJobBase* stopped = nullptr;
  std::thread stopper;
  std::atomic<bool> spawned{false}, stopping{false};
  // Starts at 1 so that a 0 can only come from a stop that has finished.
  std::atomic<int32_t> stopResult{1};
};

TEST_F(SessionUploaderTest, AStopDuringAStartFindsTheRecorderAttachedAndDetachesIt) {
  StopDuringStartHost racing;
  racing.job = job.get();
  // App id 3 has no link, so the start asks for one, and that request is the moment at which the
  // race is set up.
  racing.links = {0};
  racing.ready = {0};
  racing.v2 = {3};
  // A lock and state of its own, as the fixture's uploader is bound to the fixture's host. That
  // uploader attaches nothing in this test.
  MediaMutex raceLock;
  SessionUploads raceState;
  SessionUploader raced(raceLock, raceState, racing);
  racing.uploader = &raced;
  racing.stopped = recorder;
  raced.MakeVideoPingAnchor();

  ASSERT_EQ(raced.StartUploadAVRecorderStreams(recorder, 0, 3, 0), 0);
  // Joined before any result is read, and needed in any case: destroying a std::thread that is
  // still joinable ends the program.
  racing.stopper.join();
  EXPECT_EQ(racing.stopResult.load(), 0);
  {
    MediaLibrary::ScopedLock hold(raceLock);
    EXPECT_EQ(raceState.recorder, nullptr);
    EXPECT_EQ(raceState.recorderAnchor, nullptr);
  }
  EXPECT_EQ(recorder->GetOwnerJob(), nullptr);
  EXPECT_EQ(recorder->GetOwnerAnchor(), nullptr);
  EXPECT_EQ(racing.checked, (std::vector<uint32_t>{3, 3}));  // made by the start, let go by the stop
  raced.DeleteVideoPingAnchor();
  raced.DestroyUploads();
}

TEST_F(SessionUploaderTest, SendRequestsGoOutNowOrThroughTheJobAnchorAndTheRecordingsEndIsHandedOn) {
  ASSERT_EQ(uploader.StartUploadAVRecorderStreams(recorder, 0, -1, 0), 0);
  // No capture runs, so the uploader has made no upload anchor. The test builds one with the same
  // callback and context.
  ObserverAnchor* anchor = NewObserverAnchor(&SessionUploader::OnAVUploadEvent);
  anchor->SetContext(&uploader);
  struct Packet : ProtocolBase {
    Packet() : ProtocolBase(MakeUri(1), 0) {}
    uint32_t Serialize(void*, uint32_t) override { return 0; }
  };
  auto* packet = new Packet;  // delivered either way: sent at once, or handed on to the job anchor
  UploadSendRequest now{0, true, kUploadSocketUdp, packet};
  // The result says that the event was delivered, not what the callback returned: it is true for
  // the request sent at once and for the one handed on.
  EXPECT_TRUE(PinAndNotifyObserver(anchor, nullptr, kUploadSendEvent, &now));
  EXPECT_EQ(host.packets, 1);
  UploadSendRequest later{0, false, kUploadSocketAny, packet};
  EXPECT_TRUE(PinAndNotifyObserver(anchor, nullptr, kUploadSendEvent, &later));
  EXPECT_EQ(host.packets, 1);
  // Delivers by hand the record that the host dropped; the packet goes out only now.
  EXPECT_FALSE(uploader.OnJobAnchorRecord(SessionUploader::kJobRecordSend, &later));
  EXPECT_EQ(host.packets, 2);
  // Another event id is delivered as well but sends nothing, although its request asks to be sent
  // now.
  EXPECT_TRUE(PinAndNotifyObserver(anchor, nullptr, kUploadSendEvent + 1, &now));
  EXPECT_EQ(host.packets, 2);
  packet->Release();
  DeleteObserverAnchor(&anchor);

  // The recording's end unpins the recorder anchor and is handled on the job anchor's thread: a full stop.
  ObserverAnchor* recorderAnchor = snapshot().recorderAnchor;
  // The handler is called directly here and releases one pin of this anchor, so the test takes
  // that pin first, as a real delivery would.
  ASSERT_EQ(PinObserverAnchor(recorderAnchor), 1);
  AVRecorderEventRecord ended;
  EXPECT_TRUE(uploader.OnAVRecorderHandler(kAVRecorderMsgRecordingEnded, &ended));
  EXPECT_EQ(host.handed, (std::vector<int32_t>{SessionUploader::kJobRecordSend,
                                               SessionUploader::kJobRecordRecordingEnded}));
  EXPECT_FALSE(uploader.OnJobAnchorRecord(SessionUploader::kJobRecordRecordingEnded, nullptr));
  EXPECT_EQ(snapshot().recorder, nullptr);
}

}  // namespace
