// The channel session facade over fakes of its jobs: what it asks of the session job and the recorder, and
// how it turns their messages into delegate calls, on the main loop with the manual clock.
#include "media/facade/ChannelSession.h"

#include <atomic>
#include <thread>

#include "media/base/PooledBuffer.h"
#include "media/session/MJAVRecorderImp.h"
#include "media/session/MediaJobSessionImp.h"
#include "media/startup/MediaStartup.h"
#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/video/GL.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/device/VideoTestSupport.h"
#include "testing/support/media/facade/FacadeTestSupport.h"

namespace {

using facadetest::FakeRecorder;
using facadetest::FakeSessionJob;
using facadetest::RecordingDelegate;

// The high half of a stream id holds the uid and the low half of a user group id holds the app id,
// as getUid and getAppId show in the last test. So this is uid 7's stream in app 3, and kStreamB
// differs from it only in its uid, 8.
const VideoInfo kStreamA(uint64_t(7) << 32 | 1, uint64_t(5) << 32 | 3);
const VideoInfo kStreamB(uint64_t(8) << 32 | 1, uint64_t(5) << 32 | 3);

// Ports count up from 1000 for TCP and 2000 for UDP, so a port's value tells its position in the
// list: the eighth TCP port is 1007. Tests that cut or reorder ports can therefore see which ones
// were kept.
MediaProxyInfo Proxy(int32_t ip, size_t tcpPorts, size_t udpPorts) {
  MediaProxyInfo p;
  p.ipv4 = ip;
  p.ispType = 2;
  for (size_t i = 0; i < tcpPorts; ++i) p.tcpPorts.push_back(uint32_t(1000 + i));
  for (size_t i = 0; i < udpPorts; ++i) p.udpPorts.push_back(uint32_t(2000 + i));
  return p;
}

class ChannelSessionTest : public kivotest::KivoTest {
 protected:
  // The fakes go in before the facade is made, because the facade creates its recorder job while
  // it is constructed; FakeRecorder::last is read straight afterwards and has to be set by then.
  // The delegate is set before any connect, so that no login result is missed.
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::ClearLines();
    platform::gl::GL::resetRecording();
    facadetest::InstallFakeJobs();
    session = std::make_shared<ChannelSession>();
    session->setDelegate(&delegate);
    recorder = FakeRecorder::last;
    ASSERT_NE(recorder, nullptr);
  }
  // The facade goes first, while the library and the fake jobs it drives are still there. The job
  // makers are process-wide and some tests replace them, so both are cleared for the next test.
  void TearDown() override {
    session.reset();
    SetMediaJobMaker(kMediaJobTypeSession, nullptr);
    SetMediaJobMaker(kMediaJobTypeAVRecorder, nullptr);
    platform::gl::GL::resetRecording();
    KivoTest::TearDown();
  }
  // Answers the job the connect left behind, which is null when none was made. Timestamp 77 is the
  // one later proxy list changes are expected to repeat.
  FakeSessionJob* connect(std::vector<MediaProxyInfo> proxies = {Proxy(0x0100007F, 1, 1)}) {
    session->connect(proxies, 1001, 2002, 5, platform::Bytes{'c', 'k'}, 77, nullptr);
    return FakeSessionJob::last;
  }
  // Hands the facade a session message as the job's delivery on the main queue does.
  void deliver(int32_t id, void* record) {
    // Needs a live session job, since the anchor is taken from it. The handler has run by the time
    // this returns, so records and the arrays they point to can live on the caller's stack, and it
    // runs on whichever thread calls it.
    PinAndNotifyObserver(FakeSessionJob::last->GetAnchor(), FakeSessionJob::last, id, record);
  }
  // A decoded picture of the stream handed over as the decoding thread does; answers whether it was taken.
  bool render(const VideoInfo& info) {
    MJSessionVideoRenderMsg record;
    record.streamId = info.streamId();
    record.userGroupId = info.userGroupId();
    record.picture = devicetest::MakeNV12(16, 16);
    deliver(kMJSessionMsgVideoRender, &record);
    // Taking a picture means taking its buffer: the facade clears the data pointer in the record.
    // A picture it declines keeps the pointer, and the buffer is still the caller's to free, as on
    // the next line.
    const bool taken = record.picture.data == nullptr;
    FreeBuffer(record.picture.data);
    return taken;
  }

  // Declared before the session, so it is destroyed after it: the facade holds only a raw pointer
  // to its delegate.
  RecordingDelegate delegate;
  std::shared_ptr<ChannelSession> session;
  FakeRecorder* recorder = nullptr;
};

TEST_F(ChannelSessionTest, ConnectCreatesTheJobGivesItTheProxiesLogsInAndAttachesTheRecorder) {
  // There is no job yet at this point. The facade has to remember the network type and hand it to
  // the job that connect creates, which is checked below as networkType 3.
  session->networkStateChange(3);
  FakeSessionJob* job = connect({Proxy(0x0100007F, 9, 2), Proxy(0x0200007F, 0, 1)});
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->record.uid, 1001u);
  EXPECT_EQ(job->record.topSid, 2002u);
  EXPECT_EQ(job->record.subSid, 5u);
  EXPECT_EQ(job->cookie, (std::vector<uint8_t>{'c', 'k'}));
  EXPECT_EQ(job->networkType, 3);
  ASSERT_EQ(job->addrs.size(), 2u);
  EXPECT_EQ(job->addrs[0].ip, 0x0100007Fu);
  EXPECT_EQ(job->addrs[0].tcpPortCount, 8u);  // more ports than the record holds: the first eight
  EXPECT_EQ(job->addrs[0].tcpPorts[7], 1007u);
  EXPECT_EQ(job->addrs[0].udpPortCount, 2u);
  EXPECT_EQ(job->addrs[1].tcpPortCount, 0u);
  EXPECT_EQ(job->addrs[1].udpPorts[0], 2000u);
  EXPECT_EQ(job->lastTimestamp, 77u);
  EXPECT_EQ(job->lastAppId, 0u);
  EXPECT_EQ(job->activations, 1);
  EXPECT_EQ(delegate.names(), std::vector<std::string>{"logined"});
  ASSERT_EQ(job->uploads.size(), 1u);
  EXPECT_EQ(job->uploads[0].recorder, recorder);
  EXPECT_TRUE(job->uploads[0].upload);
  // No broadcast is running, so the app id is kNoVideoRecordAppId; 0xFFFFFFFF held as a signed
  // 32-bit value reads as -1. Connect thus attaches the recorder for audio with no video app and
  // no program id.
  EXPECT_EQ(job->uploads[0].videoAppId, -1);
  EXPECT_FALSE(job->uploads[0].hasProgramId);

  // The proxy list changes later keep the connect's timestamp; video lists carry their protocol version.
  session->changeMediaProxyList({Proxy(0x0300007F, 1, 1)});
  EXPECT_EQ(job->lastTimestamp, 77u);
  // The flag and the group id stand in the opposite order to prepareVideoWithServerList: here it
  // is (true, 12), there (12, false). Both types convert to each other silently, so swapped
  // arguments would still compile. A true flag reaches the job as version 2, a false one as
  // version 1.
  session->changeVideoProxyList({Proxy(0x0300007F, 1, 1)}, 90, 3, true, 12);
  EXPECT_EQ(job->lastVideoVersion, 2u);
  EXPECT_EQ(job->lastVideoGroupId, 12u);
  session->prepareVideoWithServerList({}, 91, 3, 12, false);
  EXPECT_TRUE(job->forcedAlive.empty());  // nothing for an empty list
  session->prepareVideoWithServerList({Proxy(0x0300007F, 1, 1)}, 91, 3, 12, false);
  EXPECT_EQ(job->lastVideoVersion, 1u);
  // Only prepareVideoWithServerList forces the app's link alive. The changeVideoProxyList call
  // above gave the same app its servers and left this list empty.
  EXPECT_EQ(job->forcedAlive, (std::vector<std::pair<uint32_t, bool>>{{3, true}}));

  session->disconnect();
  EXPECT_EQ(session->sessionJob(), nullptr);
  // The job is destroyed by disconnect, not just forgotten by the facade, so the job pointer taken
  // above must not be used from here on.
  EXPECT_EQ(FakeSessionJob::last, nullptr);
}

TEST_F(ChannelSessionTest, AFailedActivationOrJobCreationIsAFailedLogin) {
  // This maker succeeds in creating the job but presets its activation to fail, which separates a
  // failed activation from a failed creation. The result must be set here, because connect
  // activates the job before the test gets hold of it.
  SetMediaJobMaker(kMediaJobTypeSession, [](MediaLibrary::ObserverAnchor* anchor, const void* record,
                                            MediaLibrary::MediaJobBase** job) {
    auto* fake = new FakeSessionJob(anchor, *static_cast<const MediaJobSessionRecord*>(record));
    fake->activeResult = -996;
    *job = fake;
    return 0;
  });
  FakeSessionJob* job = connect();
  EXPECT_EQ(delegate.names(), std::vector<std::string>{"loginFailed"});
  // After a failed activation the recorder is not attached, although the job exists.
  EXPECT_TRUE(job->uploads.empty());

  delegate.clear();
  session->connect({}, 1001, 2002, 5, platform::Bytes{}, 1, nullptr);  // no cookie: no job
  // The second connect also lets go of the job whose activation had failed, so a failed creation
  // leaves the facade with no job rather than the old one.
  EXPECT_EQ(session->sessionJob(), nullptr);
  EXPECT_EQ(delegate.names(), std::vector<std::string>{"loginFailed"});
  EXPECT_FALSE(session->openMic());
  EXPECT_TRUE(mediatest::HasLine("[ChannelSession] Open mic failed, channel session is null."));
}

TEST_F(ChannelSessionTest, PauseAndResumeFollowTheJobsStateAndResumeReattachesTheRecorder) {
  FakeSessionJob* job = connect();
  session->pause();
  EXPECT_EQ(job->deactivations, 1);
  session->pause();  // already inactive
  EXPECT_EQ(job->deactivations, 1);
  // Makes attaching the recorder fail during the resume. The job still becomes active and the
  // error is only logged, so a channel can be listened to even when the input device can't be
  // opened.
  job->uploadResult = -997;
  session->resume();
  EXPECT_EQ(job->activations, 2);
  EXPECT_EQ(job->uploads.size(), 2u);
  EXPECT_TRUE(mediatest::HasLine("[ChannelSession] Open input device failed when resume, error code: -997."));
  session->resume();  // active: nothing
  EXPECT_EQ(job->activations, 2);

  session->changeSubChannel(9);
  EXPECT_EQ(job->switchedTo, 9u);
  // Changing the sub-channel attaches the recorder once more. The count runs: connect 1, resume 2,
  // this change 3; failed attempts count too.
  EXPECT_EQ(job->uploads.size(), 3u);
}

TEST_F(ChannelSessionTest, TextsAreSentByVersion) {
  TextChatInfo info;
  info.text = "hi";
  EXPECT_FALSE(session->sendText(&info, 0));  // no job
  FakeSessionJob* job = connect();
  EXPECT_FALSE(session->sendText(nullptr, 0));
  EXPECT_TRUE(session->sendText(&info, 0));
  EXPECT_FALSE(session->sendText(&info, 1));  // version 1 needs a nickname
  info.nickname = "Bo";
  EXPECT_TRUE(session->sendText(&info, 1));
  EXPECT_TRUE(session->sendText(&info, 2));
  // The result is true although nothing goes out, so true does not prove that a text was sent. Of
  // the calls above, only those with versions 0, 1 and 2 reach the job, which makes three texts.
  EXPECT_TRUE(session->sendText(&info, 5));  // unknown versions send nothing
  ASSERT_EQ(job->texts.size(), 3u);
  EXPECT_EQ(job->texts[0].version, 0);
  // The text travels as UTF-16 with the low byte first, so "hi" becomes four bytes.
  EXPECT_EQ(job->texts[0].text, (std::vector<uint8_t>{'h', 0, 'i', 0}));
  EXPECT_EQ(job->texts[1].nick, "Bo");
  EXPECT_EQ(job->texts[2].version, 2);
}

TEST_F(ChannelSessionTest, SignalStrengthComesFromTheRoundTripTime) {
  EXPECT_EQ(session->getSignalStrengthOfAppId(0), 0);
  FakeSessionJob* job = connect();
  // The values sit on both sides of each limit: 499 is still good and 500 only fair, 999 is fair
  // and 1000 poor. A round trip of 0 means no measurement and gives 0, not the best strength.
  const std::pair<uint32_t, int32_t> cases[] = {{0, 0}, {1, 3}, {499, 3}, {500, 2}, {999, 2}, {1000, 1}, {60000, 1}};
  for (auto [rtt, strength] : cases) {
    job->rtt = rtt;
    EXPECT_EQ(session->getSignalStrengthOfAppId(0), strength) << rtt;
  }
}

TEST_F(ChannelSessionTest, VoiceTextAndMicrophoneSwitchesNeedTheJob) {
  EXPECT_FALSE(session->isMediaVoiceEnabled());
  session->switchMediaVoice(true);
  EXPECT_TRUE(mediatest::HasLine("[ChannelSession] Switch media voice failed, channel session is null."));
  FakeSessionJob* job = connect();
  EXPECT_TRUE(session->isMediaVoiceEnabled());
  session->switchMediaVoice(false);
  session->switchMediaText(false);
  // The job's switch has the opposite sense to the facade's: voice switched off means audio
  // rejected.
  EXPECT_TRUE(job->audioRejected);
  EXPECT_FALSE(session->isMediaTextEnabled());
  EXPECT_TRUE(session->openMic());
  EXPECT_EQ(recorder->starts.back(), std::make_pair(false, 1));
  EXPECT_TRUE(session->isMicOpened());
  // Disconnecting closes the microphone first.
  session->disconnect();
  // The recorder belongs to the facade and not to the session job, so this pointer is still valid
  // after disconnect. Closing has to come before the job goes, because closeMic needs the job.
  EXPECT_FALSE(recorder->audioOn);
}

TEST_F(ChannelSessionTest, SessionMessagesBecomeDelegateCalls) {
  connect();
  // Drops the "logined" that connect reported, so that the list compared below holds only what the
  // messages caused.
  delegate.clear();
  MJSessionConnectedMsg tcp{0, 1, 0x0A00007F, 4000, 4321};
  deliver(kMJSessionMsgConnected, &tcp);
  MJSessionConnectedMsg udp{0, 0, 0x0B00007F, 4001, 0};
  deliver(kMJSessionMsgConnected, &udp);
  // The second login carried upload port 0 and did not overwrite 4321, while the media address is
  // the later link's.
  EXPECT_EQ(session->uploadPort(), 4321);
  EXPECT_EQ(session->mediaIP(), 0x0B00007Fu);
  EXPECT_TRUE(delegate.calls().empty());  // the audio link's logins only report addresses

  MJSessionConnectedMsg video{3, 1, 0, 0, 0};
  deliver(kMJSessionMsgConnected, &video);
  deliver(kMJSessionMsgDisconnected, &tcp);  // the audio link: nothing
  deliver(kMJSessionMsgDisconnected, &video);
  // Lengths in the text message count bytes, not characters: "yo" is two UTF-16 units and so 4
  // bytes.
  const std::vector<uint8_t> text{'y', 0, 'o', 0};
  MJSessionTextMsg plain{77, 5, 0xFF0000, 4, text.data(), 0, nullptr};
  deliver(kMJSessionMsgText, &plain);
  // The nickname ends at its first zero byte even when the given length runs on: of the 8 bytes
  // "Ann", zero, "junk", only "Ann" is delivered. A nickname of length 0, as in the message
  // before, arrives as no value rather than as an empty string.
  const char nick[] = "Ann\0junk";
  MJSessionTextMsg named{78, 5, 1, 4, text.data(), 8, reinterpret_cast<const uint8_t*>(nick)};
  deliver(kMJSessionMsgText, &named);
  MJSessionUidMsg speaker{42};
  deliver(kMJSessionMsgAudioStreamStarted, &speaker);
  deliver(kMJSessionMsgAudioStreamStopped, &speaker);
  // The second id has every bit set, because the stopped call hands ids over as signed numbers
  // while the others use unsigned ones. It must pass through as -1 and come back as the same 64
  // bits.
  const uint64_t ids[] = {uint64_t(7) << 32 | 1, 0xFFFFFFFFFFFFFFFFull};
  MJSessionVideoStreamMsg streams;
  streams.userGroupId = uint64_t(5) << 32 | 3;
  streams.count = 2;
  streams.streamIds = ids;
  deliver(kMJSessionMsgVideoStreamNotify, &streams);
  deliver(kMJSessionMsgVideoStreamStopped, &streams);
  MJSessionAppIdMsg refetch{3};
  deliver(kMJSessionMsgRefetchVideoProxy, &refetch);
  MJSessionAppIdMsg login{0};
  deliver(kMJSessionMsgLoginFailed, &login);
  // Messages the facade does not handle are left to the anchor.
  EXPECT_FALSE(ChannelSession::handleChannelSessionEvent(FakeSessionJob::last->GetAnchor(), nullptr, 1009, &login));

  const auto calls = delegate.calls();
  // The exact order is compared, so it also proves what is absent: the audio link's two connects
  // and its disconnect leave no entry.
  ASSERT_EQ(delegate.names(), (std::vector<std::string>{"videoLinkConnected", "videoLinkDisconnected", "text", "text",
                                                        "audioStarted", "audioStopped", "videoNotify", "videoStopped",
                                                        "refetch", "loginFailed"}));
  EXPECT_EQ(calls[2].text, "yo");
  EXPECT_EQ(calls[2].value, 77u);
  EXPECT_EQ(calls[2].color, 0xFF0000u);
  EXPECT_EQ(calls[2].channel, 5u);
  EXPECT_FALSE(calls[2].nickname.has_value());
  EXPECT_EQ(calls[3].nickname, std::optional<std::string>("Ann"));
  EXPECT_EQ(calls[4].value, 42u);
  EXPECT_EQ(calls[6].group, uint64_t(5) << 32 | 3);
  EXPECT_EQ(calls[6].ids, (std::vector<uint64_t>{ids[0], ids[1]}));
  EXPECT_EQ(calls[7].ids[1], ids[1]);  // -1 as a signed id
  EXPECT_EQ(calls[8].value, 3u);
  for (const auto& c : calls) EXPECT_TRUE(c.onMainThread) << c.name;
}

TEST_F(ChannelSessionTest, TheFirstDrawnPictureOfAStreamIsAnnouncedOnceOnTheMainQueue) {
  FakeSessionJob* job = connect();
  EXPECT_FALSE(render(kStreamA));  // no container yet
  auto view = session->createVideoViewWithSize(platform::Size{320, 480}, 0);
  ASSERT_NE(view->primaryVideoDevice(), nullptr);
  session->openVideo(&kStreamA, true);
  EXPECT_EQ(job->opened, (std::vector<std::pair<uint64_t, uint64_t>>{{kStreamA.streamId(), kStreamA.userGroupId()}}));
  // Connect accounts for the first activation. By the time the stream is open there is a second
  // one, although the job was never paused.
  EXPECT_EQ(job->activations, 2);
  delegate.clear();

  EXPECT_TRUE(render(kStreamA));
  EXPECT_TRUE(delegate.calls().empty());  // announced on the main queue, not on the drawing thread
  // Runs the main queue, where the started notice waits. Without it the list would still be empty,
  // as the check above shows.
  runFor(0.01);
  auto calls = delegate.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "videoStarted");
  EXPECT_EQ(calls[0].group, kStreamA.userGroupId());
  EXPECT_EQ(calls[0].ids, std::vector<uint64_t>{kStreamA.streamId()});
  EXPECT_EQ(view->backgroundColor(), platform::Color::black());

  EXPECT_TRUE(render(kStreamA));  // the primary area has started: no second notice
  runFor(0.01);
  EXPECT_EQ(delegate.calls().size(), 1u);

  // Opening another stream in the primary area closes the one it shows first.
  session->openVideo(&kStreamB, true);
  EXPECT_EQ(job->closed, (std::vector<std::pair<uint64_t, uint64_t>>{{kStreamA.streamId(), kStreamA.userGroupId()}}));
  EXPECT_EQ(*session->primaryVideoInfo(), kStreamB);

  // A picture announced for a facade that is gone by the time the main queue runs is dropped.
  EXPECT_TRUE(render(kStreamB));
  // The notice is queued but has not run when the facade goes. It must therefore not rely on the
  // facade still being there, and the count stays at the one earlier call.
  session.reset();
  runFor(0.01);
  EXPECT_EQ(delegate.calls().size(), 1u);
}

// A stream opened before the job holds its app's video servers stays on its surface and is opened in the job
// when they are given; one closed meanwhile, one of another app and one the job holds are left alone.
TEST_F(ChannelSessionTest, AStreamTurnedDownForWantOfItsServersIsOpenedWhenTheyAreGiven) {
  FakeSessionJob* job = connect();
  session->createVideoViewWithSize(platform::Size{320, 480}, 0);
  // The low half of the group id is 4, so this stream belongs to app 4, while kStreamA and
  // kStreamB belong to app 3.
  const VideoInfo otherApp(uint64_t(9) << 32 | 1, uint64_t(5) << 32 | 4);
  job->noAddressApps = {3, 4};
  session->openVideo(&kStreamA, true);
  session->openVideo(&otherApp, false);
  EXPECT_FALSE(session->isVideoOpenedOfStreamId(kStreamA.streamId(), kStreamA.userGroupId()));
  // The surface keeps the stream the job turned down. That is how the facade later knows what to
  // open, so "shown" and "opened in the job" are two separate states.
  EXPECT_EQ(*session->primaryVideoInfo(), kStreamA);
  // App 3 can now be opened while app 4 still can't. Clearing the list of opened streams then
  // leaves only what the coming server lists cause.
  job->noAddressApps = {4};
  job->opened.clear();

  session->prepareVideoWithServerList({}, 77, 3, 0, true);  // no servers: nothing to open with
  EXPECT_TRUE(job->opened.empty());
  session->prepareVideoWithServerList({Proxy(0x0200007F, 1, 1)}, 77, 3, 0, true);
  EXPECT_EQ(job->opened, (std::vector<std::pair<uint64_t, uint64_t>>{{kStreamA.streamId(), kStreamA.userGroupId()}}));
  EXPECT_TRUE(session->isVideoOpenedOfStreamId(kStreamA.streamId(), kStreamA.userGroupId()));
  session->changeVideoProxyList({Proxy(0x0300007F, 1, 1)}, 77, 3, true, 0);  // held already
  EXPECT_EQ(job->opened.size(), 1u);

  // A stream closed before its servers came is not opened behind the user's back.
  session->closeVideo(&kStreamA);
  session->closeVideo(&otherApp);
  job->noAddressApps = {3};
  session->openVideo(&kStreamB, true);
  session->closeVideo(&kStreamB);
  job->noAddressApps.clear();
  job->opened.clear();
  session->changeVideoProxyList({Proxy(0x0200007F, 1, 1)}, 77, 3, true, 0);
  EXPECT_TRUE(job->opened.empty());
}

TEST_F(ChannelSessionTest, PicturesDrawnOnTheDecodingThreadWhileTheContainerIsReplacedFindItOrNothing) {
  connect();
  std::atomic<bool> done{false};
  std::atomic<int> drawn{0};
  std::atomic<int> tries{0};
  // The thread reaches the job through FakeSessionJob::last, so the main thread must not
  // disconnect or replace the job until the thread is joined. Only the container changes
  // meanwhile.
  std::thread decoder([&] {
    while (!done) {
      drawn += render(kStreamA) ? 1 : 0;
      ++tries;
    }
  });
  for (int i = 0; i < 8; ++i) {
    session->createVideoViewWithSize(platform::Size{320, 480}, 0);
    session->openVideo(&kStreamA, true);
    // The decoding thread draws into this container a few times before it goes.
    const int before = tries;
    // Three more tries are asked for because one may have been under way when the count was read:
    // if it was 10, try 11 may have begun before this container existed, but 12 and 13 began after
    // it. This expects rather than asserts, since returning with the thread unjoined would end the
    // whole program.
    EXPECT_TRUE(runUntil([&] { return tries >= before + 3; }));
    session->releaseVideoView();
  }
  done = true;
  decoder.join();
  // Lets the started notices queued by the decoding thread run while the facade and the delegate
  // still exist.
  runFor(0.01);
  EXPECT_EQ(session->videoContainerView(), nullptr);
}

TEST_F(ChannelSessionTest, TheApplicationsBackgroundPausesTheVideoAndActivityResumesIt) {
  auto view = session->createVideoViewWithSize(platform::Size{320, 480}, 0);
  // No connect came before, so the facade must take these notifications without a session job. It
  // handles them inside the post, which is why the log can be checked on the next line.
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidEnterBackgroundNotification);
  EXPECT_TRUE(mediatest::HasLine("[ChannelSession] Pause video!"));
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
  EXPECT_TRUE(mediatest::HasLine("[ChannelSession] Resume video!"));
  session->releaseVideoView();
  EXPECT_EQ(session->videoContainerView(), nullptr);
}

TEST_F(ChannelSessionTest, TheRecordersStopReportTellsTheDelegateTheMicrophoneClosed) {
  // The first field tells the capture: 0 is audio, 1 is video. Both reports are handled, but only
  // the audio one reaches the delegate.
  MJAVRecorderStoppedMsg audio{0, -991}, video{1, -981};
  EXPECT_TRUE(PinAndNotifyObserver(recorder->GetAnchor(), recorder, kMJAVRecorderMsgStopped, &video));
  EXPECT_TRUE(delegate.calls().empty());
  EXPECT_TRUE(PinAndNotifyObserver(recorder->GetAnchor(), recorder, kMJAVRecorderMsgStopped, &audio));
  EXPECT_EQ(delegate.names(), std::vector<std::string>{"micClosed"});
  EXPECT_TRUE(mediatest::HasLine("AVRecorder is stopped, video: 0, error code: -991"));
}

TEST_F(ChannelSessionTest, BroadcastStopClosesTheMicrophoneAndTheUpload) {
  FakeSessionJob* job = connect();
  ASSERT_TRUE(session->openMic());
  EXPECT_TRUE(session->videoRecordUploadStartWithAppId(3, "show-1", 2));
  EXPECT_EQ(session->videoRecordAppId(), 3u);
  // Refers to an element of the job's upload list. Stopping the broadcast appends another entry,
  // which may move the elements, so this is read only before the stop.
  const auto& start = job->uploads.back();
  EXPECT_EQ(start.videoAppId, 3);
  EXPECT_EQ(start.roomType, 2u);
  EXPECT_EQ(start.programId, "show-1");
  session->videoRecordStop();
  EXPECT_FALSE(session->isMicOpened());
  EXPECT_EQ(session->videoRecordAppId(), kNoVideoRecordAppId);
  EXPECT_FALSE(job->uploads.back().upload);
  EXPECT_EQ(job->uploads.back().audioAppId, -1);
  // The stop closes the preview even though this test never opened one; it does not depend on how
  // the broadcast was started.
  EXPECT_EQ(recorder->previewCloses, 1);

  // A failed start keeps its app id until the next stop.
  job->uploadResult = -998;
  EXPECT_FALSE(session->videoRecordUploadStartWithAppId(4, "show-2", 0));
  EXPECT_EQ(session->videoRecordAppId(), 4u);
}

TEST_F(ChannelSessionTest, CameraParametersAndTheWatermarkGoToTheRecorder) {
  EXPECT_TRUE(session->switchCamera(false));
  EXPECT_TRUE(session->setCameraFlashlightMode(2));
  EXPECT_TRUE(session->setCameraFlashlightMode(7));
  // The facade translates before it passes values on: the camera that is not the front one is sent
  // as 1, and flashlight mode 7, which it does not know, is sent as 0 and still reports success.
  EXPECT_EQ(recorder->parameters, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {2, 0}}));
  recorder->parameterResult = -981;
  EXPECT_FALSE(session->switchCamera(true));
  EXPECT_TRUE(mediatest::HasLine("[ChannelSession] switch camera failed: -981"));
  recorder->parameterResult = 0;

  WatermarkInfo mark;
  EXPECT_FALSE(session->setVideoWatermark(&mark));  // no image
  // A grey image still hands the camera four bytes a pixel.
  mark.watermark = platform::Image::imageWithPixels(platform::Image::Format::Gray8, 2, 1, platform::Bytes{0x10, 0x20});
  mark.marginType = 1;
  mark.margin = platform::Point{4.7f, 9};
  ASSERT_TRUE(session->setVideoWatermark(&mark));
  // The record holds a bare pointer to the pixels and is read here after the call returned, so the
  // converted pixels must outlive setVideoWatermark.
  const VideoWatermark& w = recorder->watermark;
  EXPECT_EQ(w.width, 2);
  EXPECT_EQ(w.height, 1);
  // Equals the size of the converted pixels in bytes: 2 wide, 1 high, 4 bytes each. The grey
  // source had only 2 bytes.
  EXPECT_EQ(w.reserved, 8);
  EXPECT_EQ(w.position, 2);
  // Margins become whole numbers by dropping the fraction: 4.7 gives 4, not 5.
  EXPECT_EQ(w.xMargin, 4);
  EXPECT_EQ(w.yMargin, 9);
  // Each grey value is repeated for the three colours and followed by full opacity.
  EXPECT_EQ(std::vector<uint8_t>(w.pixels, w.pixels + 8),
            (std::vector<uint8_t>{0x10, 0x10, 0x10, 0xFF, 0x20, 0x20, 0x20, 0xFF}));
}

TEST(ChannelSessionValues, VideoInfoAndProxyDescriptions) {
  const VideoInfo info(uint64_t(7) << 32 | 9, uint64_t(5) << 32 | 3);
  EXPECT_EQ(info.getUid(), 7u);
  EXPECT_EQ(info.getAppId(), 3u);
  EXPECT_FALSE(info.isEmpty());
  // A zero user group id is enough to make the info empty, even with a stream id set.
  EXPECT_TRUE(VideoInfo(1, 0).isEmpty());
  EXPECT_TRUE(VideoInfo().isEqual(VideoInfo()));
  // The address is printed as a plain decimal number: 16777343 is the 0x0100007F used in the tests
  // above.
  MediaProxyInfo p = Proxy(16777343, 2, 1);
  EXPECT_EQ(p.description(), "ipv4=16777343, ispType=2, tcpPorts=(1000, 1001), udpPorts=(2000)");
}

}  // namespace
