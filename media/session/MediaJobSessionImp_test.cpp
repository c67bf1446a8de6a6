// The channel session job against the loopback media proxy: its links log in over real sockets, what it
// sends is read from the proxy's record, and what it receives is handed to its dispatch as a link would.
// Timers and delayed deliveries run on the manual clock.
#include "media/session/MediaJobSessionImp.h"

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/base/AnchorRegistry.h"
#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/PooledBuffer.h"
#include "media/cache/CacheSessionState.h"
#include "media/cache/NetPacketParseBase.h"
#include "media/cache/PlayStatistics.h"
#include "media/codec/AudioCodec.h"
#include "media/codec/VideoCodec.h"
#include "media/device/AudioSession.h"
#include "media/link/AudioUpload.h"
#include "media/link/MediaLink.h"
#include "media/link/UploadSendRequest.h"
#include "media/link/VideoUpload.h"
#include "media/protocol/MediaProxyLink.h"
#include "media/protocol/ProtocolFactory.h"
#include "media/protocol/QualityStatistics.h"
#include "media/protocol/StreamControl.h"
#include "media/protocol/StreamReports.h"
#include "media/protocol/VideoProxyNotices.h"
#include "media/protocol/VoicePacketCounters.h"
#include "media/protocol/VoiceText.h"
#include "media/session/MediaJobMgr.h"
#include "media/session/SessionDataStore.h"
#include "media/session/SessionNetPacketParse.h"
#include "media/session/SynTimeTable.h"
#include "media/startup/MediaStartup.h"
#include "platform/audio/AudioHardware.h"
#include "platform/video/Camera.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/MediaProxyPeer.h"
#include "testing/peers/mediaproxy/PeerRelay.h"
#include "testing/peers/mediaproxy/UploadRelay.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/p2p/P2PLoopbackSupport.h"
#include "testing/support/media/session/SessionJobTestAccess.h"
#include "testing/support/media/session/SessionTestSupport.h"

using Access = MediaJobSessionTestAccess;

namespace {

using kivotest::MediaProxyPeer;
using kivotest::ProxyMessage;
using kivotest::ProxyReader;
using kivotest::ProxyTransport;
using MediaLibrary::MediaSrvAddr;

constexpr uint32_t kUid = 1001;
constexpr uint32_t kTopSid = 2002;
constexpr uint32_t kSubSid = 5;  // the sub-channel of the voice builders of the session tests
constexpr uint32_t kVideoApp = 3;
const std::string kCookie = "session-cookie";

constexpr uint32_t kSwitchUri = 20000 << 8 | 2;
constexpr uint32_t kSubChannelUri = 13301 << 8 | 2;
constexpr uint32_t kTextUri = 36 << 8 | 2;
constexpr uint32_t kCountReportUri = 868 << 8 | 2;
constexpr uint32_t kLossReportUri = 861 << 8 | 2;
constexpr uint32_t kSubscribe3Uri = 10419 << 8 | 2;

struct OwnerMessage {
  int32_t id = 0;
  uint32_t appId = 0;
  uint8_t tcp = 0;
  uint16_t recorderPort = 0;
  uint32_t uid = 0;
  int32_t code = 0;
  std::vector<uint64_t> streamIds;
  std::vector<uint32_t> metas;
  std::string text;
};

// The owner: records every message the job delivers.
class Owner {
 public:
  Owner() {
    anchor = NewObserverAnchor(&Owner::Callback);
    anchor->SetContext(this);
  }
  ~Owner() { DeleteObserverAnchor(&anchor); }

  static bool Callback(MediaLibrary::ObserverAnchor* a, void*, int32_t id, void* payload) {
    auto* self = static_cast<Owner*>(a->GetContext());
    OwnerMessage m;
    m.id = id;
    switch (id) {
      case kMJSessionMsgConnected:
      case kMJSessionMsgDisconnected: {
        auto* p = static_cast<MJSessionConnectedMsg*>(payload);
        m.appId = p->appId, m.tcp = p->tcp, m.recorderPort = p->recorderPort;
        break;
      }
      case kMJSessionMsgText: {
        auto* p = static_cast<MJSessionTextMsg*>(payload);
        m.uid = p->uid;
        m.text.assign(reinterpret_cast<const char*>(p->text), p->textLength);
        break;
      }
      case kMJSessionMsgAudioStreamStarted:
      case kMJSessionMsgAudioStreamStopped:
        m.uid = static_cast<MJSessionUidMsg*>(payload)->uid;
        break;
      case kMJSessionMsgUploadStarted:
      case kMJSessionMsgUploadStopped: {
        auto* p = static_cast<MJSessionUploadMsg*>(payload);
        m.appId = p->appId;
        m.code = p->code;
        break;
      }
      case kMJSessionMsgVideoStreamNotify:
      case kMJSessionMsgVideoStreamStarted:
      case kMJSessionMsgVideoStreamStopped: {
        auto* p = static_cast<MJSessionVideoStreamMsg*>(payload);
        m.appId = uint32_t(p->userGroupId);
        m.code = p->code;
        m.streamIds.assign(p->streamIds, p->streamIds + p->count);
        if (p->metaValues) m.metas.assign(p->metaValues, p->metaValues + p->count);
        break;
      }
      default:
        break;
    }
    std::lock_guard<std::mutex> hold(self->mutex);
    self->messages.push_back(m);
    return false;
  }
  std::vector<OwnerMessage> of(int32_t id) {
    std::lock_guard<std::mutex> hold(mutex);
    std::vector<OwnerMessage> out;
    for (const auto& m : messages)
      if (m.id == id) out.push_back(m);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> hold(mutex);
    messages.clear();
  }

  MediaLibrary::ObserverAnchor* anchor = nullptr;

 private:
  std::mutex mutex;
  std::vector<OwnerMessage> messages;
};

MediaSrvAddr AddrOf(const MediaProxyPeer& peer) {
  MediaSrvAddr a;
  a.ip = peer.address();
  for (uint16_t port : peer.tcpPorts()) a.tcpPorts[a.tcpPortCount++] = port;
  for (uint16_t port : peer.udpPorts()) a.udpPorts[a.udpPortCount++] = port;
  return a;
}

// The voice and text switch as the proxy read it: (voice enabled, text enabled).
std::pair<bool, bool> SwitchOf(const ProxyMessage& m) {
  ProxyReader r(m.packet.substr(kivotest::kProxyHeaderSize));
  r.u32();
  const bool voice = r.u8() != 0;
  const bool text = r.u8() != 0;
  return {voice, text};
}

std::vector<uint8_t> Utf16(const std::string& ascii) {
  std::vector<uint8_t> out;
  for (char c : ascii) out.insert(out.end(), {uint8_t(c), 0});
  return out;
}

int LinesStarting(const std::string& prefix) {
  int n = 0;
  for (const auto& line : mediatest::Lines()) n += line.text.rfind(prefix, 0) == 0;
  return n;
}

class SessionJobTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::ClearLines();
    InstallSessionJobServices();
    platform::audio::AudioHardware::sharedObject().setStepMode(true);
    platform::audio::AudioHardware::sharedObject().setPlayoutMemory(1 << 20);
    ASSERT_TRUE(RestartAudioSessionForTesting());
    ASSERT_TRUE(proxy.start({0}, {0}));
    MediaJobSessionRecord record;
    record.uid = kUid;
    record.topSid = kTopSid;
    record.subSid = kSubSid;
    record.cookie = reinterpret_cast<const uint8_t*>(kCookie.data());
    record.cookieLength = uint32_t(kCookie.size());
    job = new MediaJobSessionImp(owner.anchor, record);
  }
  void TearDown() override {
    delete job;
    // The released links end on the socket thread: every one is gone before the proxy is.
    EXPECT_TRUE(runUntil(
        [] { return LinesStarting("MediaLink::MediaLink,") == LinesStarting("MediaLink::~MediaLink"); }));
    proxy.stop();
    SetCacheSessionAnswers({});
    SetMediaLinkSessionStore(nullptr);
    ResetAudioSessionForTesting();
    KivoTest::TearDown();
  }

  void giveAddress(uint32_t appId = 0, uint32_t timestamp = 7, uint32_t version = 0) {
    MediaSrvAddr a = AddrOf(proxy);
    job->UpdateServerAddrs(appId, &a, 1, timestamp, version, 0);
  }
  // Activates and waits until the audio link is logged in over both points.
  void activate() {
    giveAddress();
    ASSERT_EQ(job->ActiveSession(), 0);
    ASSERT_TRUE(runUntil([&] { return owner.of(kMJSessionMsgConnected).size() == 2; }));
  }
  void deliver(ProtocolBase* message, uint32_t appId = 0) {
    Access::DeliverProtocol(job, appId, MediaLibrary::kSocketTypeUdp, 20, message);
    message->Release();
  }
  void voice(uint32_t seq, uint32_t uid = 7) {
    deliver(sessiontest::Voice(seq, sessiontest::kSpeexNb, sessiontest::Bytes(20, 0x11), uid));
  }
  // Speaker 7's next frame of the count report tests.
  void frame(uint32_t& seq) {
    deliver(sessiontest::Voice(seq, sessiontest::kSpeexNb, sessiontest::Bytes(20, 0x11), 7, MakeUri(38),
                               20 * (seq / 2)));
    seq += 2;
  }
  // Moves the clock and waits until the audio link's pings that the move sent are answered, so that the link
  // stays logged in however far the clock goes in small moves.
  void advanceKeepingTheLink(uint32_t ms) {
    clock().advance(std::chrono::milliseconds(ms));
    MediaLink* link = job->FindMediaLink(0);
    EXPECT_TRUE(runUntil([&] { return link->GetTcpPingMisses() == 0 && link->GetUdpPingMisses() == 0; }));
  }
  // The speaker goes on talking until the next count report falls due: the clock moves in half seconds with a
  // frame after each, so the cache never finds the stream silent for its buffering time-out, and the last
  // millisecond makes the report due only once every frame is in. Answers the frames sent.
  uint32_t speakUntilTheNextCountReport(uint32_t& seq) {
    constexpr uint32_t kStepMs = 500;
    uint32_t frames = 0;
    for (uint32_t ms = 0; ms < kSessionCountReportMs; ms += kStepMs, ++frames) {
      advanceKeepingTheLink(kStepMs);
      frame(seq);
    }
    advanceKeepingTheLink(1);
    return frames;
  }
  // Answers a ping so the due count report goes out, and answers the frames played it carries.
  uint32_t countReportPlayed(size_t reports) {
    deliver(ProtocolMediaProxyPingRes::New(0, 0, 0));
    EXPECT_TRUE(proxy.waitFor([&](const auto&) { return proxy.countUri(kCountReportUri) == reports; }));
    const auto counts = proxy.receivedUri(kCountReportUri);
    if (counts.size() != reports) return ~0u;
    ProxyReader r(counts.back().packet.substr(kivotest::kProxyHeaderSize));
    for (int field = 0; field < 5; ++field) r.u32();  // sent messages, uid, received, lost, sent
    return r.u32();
  }
  std::vector<ProxyMessage> switches() { return proxy.receivedUri(kSwitchUri); }

  MediaProxyPeer proxy;
  Owner owner;
  MediaJobSessionImp* job = nullptr;
};

TEST_F(SessionJobTest, ActivationLogsTheAudioLinkInAndTellsTheProxyVoiceAndTextAreWanted) {
  proxy.setLogin([](const ProxyMessage&) {
    kivotest::ProxyLoginPlan plan;
    plan.recorderPort = 4321;
    return plan;
  });
  activate();
  EXPECT_EQ(job->GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_TRUE(job->IsActivated());
  EXPECT_EQ(job->Flags() & kSessionFlagAudioOutputOff, 0u);
  const auto logins = owner.of(kMJSessionMsgConnected);
  EXPECT_EQ(logins[0].tcp, 1);
  EXPECT_EQ(logins[0].recorderPort, 4321);
  EXPECT_EQ(logins[1].tcp, 0);
  EXPECT_EQ(logins[1].recorderPort, 0);
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    for (const auto& m : all)
      if (m.uri == kSwitchUri) return true;
    return false;
  }));
  const auto sent = switches();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].transport, ProxyTransport::Tcp);
  EXPECT_EQ(SwitchOf(sent[0]), std::make_pair(true, true));

  EXPECT_EQ(job->DeActiveSession(), 0);
  EXPECT_EQ(job->GetState(), kMediaJobStateNotActived);
  EXPECT_EQ(job->FindMediaLink(0), nullptr);
  EXPECT_EQ(job->DeActiveSession(), 0);
}

TEST_F(SessionJobTest, ActivationWithoutAnAudioAddressFailsAndLeavesTheJobInactive) {
  EXPECT_EQ(job->ActiveSession(), kSessionNoServerAddress);
  EXPECT_EQ(job->GetState(), kMediaJobStateNotActived);
  EXPECT_TRUE(job->IsActivated());
  EXPECT_EQ(job->DeActiveSession(), 0);
  EXPECT_EQ(job->Reserved1(), kSessionUnsupported);
  EXPECT_EQ(job->ForceMediaLinkAlive(0, true), kBaseBadArgument);
  EXPECT_EQ(job->ForceMediaLinkAlive(0xFFFFFFFF, true), kBaseBadArgument);
  EXPECT_EQ(job->ForceMediaLinkAlive(5, false), 0);
  EXPECT_EQ(job->GetLinkAverageRTT(9), 0u);
}

TEST_F(SessionJobTest, AddressesAreFilteredAndTheirPortCountsClampedToTheRecord) {
  MediaSrvAddr addrs[4];
  addrs[0].ip = 0x0100007F, addrs[0].tcpPortCount = 12, addrs[0].udpPortCount = 1;  // more than it holds
  for (int i = 0; i < 8; ++i) addrs[0].tcpPorts[i] = 1000 + i;
  addrs[1] = addrs[0];                                                             // the same address again
  addrs[2].ip = 0x0200007F, addrs[2].tcpPortCount = 1, addrs[2].udpPortCount = 0;  // no UDP port
  addrs[3].ip = 0x0300007F, addrs[3].tcpPortCount = 2, addrs[3].udpPortCount = 9;
  job->UpdateServerAddrs(0, addrs, 4, 11, 0, 0);
  MediaJobSessionImp::MediaSrvAddrWrapper entry;
  ASSERT_TRUE(Access::HasServerAddrs(job, 0, &entry));
  ASSERT_EQ(entry.addrs.size(), 2u);
  EXPECT_EQ(entry.addrs[0].ip, 0x0100007Fu);
  EXPECT_EQ(entry.addrs[0].tcpPortCount, 8u);
  EXPECT_EQ(entry.addrs[1].ip, 0x0300007Fu);
  EXPECT_EQ(entry.addrs[1].udpPortCount, 8u);
  EXPECT_EQ(entry.timestamp, 11u);

  // A video list of another protocol version is refused; an empty list clears the app id.
  job->UpdateServerAddrs(kVideoApp, addrs, 1, 11, 3, 0);
  EXPECT_FALSE(Access::HasServerAddrs(job, kVideoApp));
  job->UpdateServerAddrs(0, nullptr, 0, 12, 0, 0);
  EXPECT_FALSE(Access::HasServerAddrs(job, 0));
}

TEST_F(SessionJobTest, ANewTimestampReplacesTheAudioLinkAndReportsTheOldOneGone) {
  activate();
  MediaLink* first = job->FindMediaLink(0);
  giveAddress(0, 7);
  EXPECT_EQ(job->FindMediaLink(0), first);
  giveAddress(0, 8);
  EXPECT_EQ(job->FindMediaLink(0)->GetJoinedTime(), 8u);
  const auto gone = owner.of(kMJSessionMsgDisconnected);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].tcp, 1);
  EXPECT_TRUE(runUntil([&] { return owner.of(kMJSessionMsgConnected).size() == 4; }));

  // Clearing the audio addresses ends the session.
  job->UpdateServerAddrs(0, nullptr, 0, 9, 0, 0);
  EXPECT_EQ(job->GetState(), kMediaJobStateNotActived);
}

TEST_F(SessionJobTest, TextsAreSentOnTheAudioLinksTcpPointOnlyWhenTheyCanBe) {
  const auto text = Utf16("hello");
  EXPECT_EQ(job->SendSessionText(text.data(), uint32_t(text.size()), 0, 0), kSessionNotActive);
  activate();
  EXPECT_EQ(job->SendSessionText(text.data(), 0, 0, 0), kBaseBadArgument);
  EXPECT_EQ(job->SendSessionText(nullptr, 4, 0, 0), kBaseBadArgument);
  const std::vector<uint8_t> huge(70000, 'a');
  EXPECT_EQ(job->SendSessionText(huge.data(), uint32_t(huge.size()), 0, 0), kBaseBadArgument);
  EXPECT_EQ(job->SendSessionText(text.data(), uint32_t(text.size()), 0, 0), 0);
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    for (const auto& m : all)
      if (m.uri == kTextUri) return true;
    return false;
  }));
  const auto sent = proxy.receivedUri(kTextUri);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].transport, ProxyTransport::Tcp);
  ProxyReader r(sent[0].packet.substr(kivotest::kProxyHeaderSize));
  EXPECT_EQ(r.u32(), kUid);
  EXPECT_EQ(r.u32(), kSubSid);
  EXPECT_NE(sent[0].packet.find(std::string(text.begin(), text.end())), std::string::npos);

  // Without the TCP point the text is refused.
  proxy.closeAll();
  ASSERT_TRUE(runUntil([&] { return !job->FindMediaLink(0)->IsLinkReady(MediaLibrary::kSocketTypeTcp); }));
  EXPECT_EQ(job->SendSessionText(text.data(), uint32_t(text.size()), 0, 0), kSessionAudioLinkNotConnected);
}

TEST_F(SessionJobTest, ATcpSendThatWritesNothingIsNotReportedAsSent) {
  activate();
  // A message that marshals to no bytes: the link's TCP point is ready, yet nothing goes out.
  class EmptyMessage : public ProtocolBase {
   public:
    EmptyMessage() : ProtocolBase(MakeUri(1), 0) {}
    uint32_t Serialize(void*, uint32_t) override { return 0; }
    void Release() override { delete this; }
  };
  auto* empty = new EmptyMessage;
  EXPECT_EQ(Access::SendProtocolToLink(job, 0, 1, empty), 0);
  EXPECT_EQ(Access::SendProtocolToLink(job, 0, 0, empty), 0);
  ProtocolBase* notice = NewProtocolVoiceTextSwitch(kUid, 3, true, true);
  EXPECT_EQ(Access::SendProtocolToLink(job, 0, 1, notice), 1);
  EXPECT_EQ(Access::SendProtocolToLink(job, 0, 2, notice), 2);
  EXPECT_EQ(Access::SendProtocolToLink(job, kVideoApp, 0, notice), 0);
  notice->Release();
  empty->Release();
}

TEST_F(SessionJobTest, TheLastTextOfABurstIsDeliveredWhenItsNoticeFallsDue) {
  activate();
  auto text = [&](const std::string& s) {
    const auto u = Utf16(s);
    deliver(NewProtocolChatText(MakeUri(36), 77, kSubSid, 0, 0, 0, u.data(), uint32_t(u.size()), nullptr, 0));
  };
  text("a");
  runFor(0.1);
  ASSERT_EQ(owner.of(kMJSessionMsgText).size(), 1u);
  text("b");  // 100 ms after the first notice
  runFor(0.05);
  EXPECT_EQ(owner.of(kMJSessionMsgText).size(), 1u);
  EXPECT_EQ(Access::PendingTextCount(job), 1u);
  // No later text comes; the second is delivered when the 200 ms are up.
  runFor(0.1);
  const auto texts = owner.of(kMJSessionMsgText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].uid, 77u);
  EXPECT_EQ(texts[1].text, std::string("b\0", 2));
  EXPECT_EQ(Access::PendingTextCount(job), 0u);

  // Two texts inside one window go out together with one notice.
  runFor(0.3);
  text("c");
  text("d");
  runFor(0.01);
  EXPECT_EQ(owner.of(kMJSessionMsgText).size(), 4u);
}

TEST_F(SessionJobTest, RejectedTextsAreDroppedAndTheProxyIsToldOnce) {
  activate();
  ASSERT_TRUE(proxy.waitFor([](const auto& all) { return !all.empty(); }));
  job->RejectText(true);
  ASSERT_TRUE(proxy.waitFor([&](const auto&) { return switches().size() == 2; }));
  EXPECT_EQ(SwitchOf(switches()[1]), std::make_pair(true, false));
  const auto u = Utf16("x");
  for (int i = 0; i < 3; ++i)
    deliver(NewProtocolChatText(MakeUri(36), 77, kSubSid, 0, 0, 0, u.data(), uint32_t(u.size()), nullptr, 0));
  runFor(0.5);
  EXPECT_TRUE(owner.of(kMJSessionMsgText).empty());
  job->RejectText(true);  // no change
  // The switch travels in order on TCP: once the next change has arrived, a repeat would have come before it.
  job->RejectText(false);
  ASSERT_TRUE(proxy.waitFor([&](const auto&) { return switches().size() >= 3; }));
  ASSERT_EQ(switches().size(), 3u);
  EXPECT_EQ(SwitchOf(switches()[2]), std::make_pair(true, true));
}

TEST_F(SessionJobTest, VoiceAfterAStopEventClearsItSoTheResumedSpeakerKeepsItsSlot) {
  activate();
  voice(2, 7);
  const int32_t slot = job->FindCacheIdx(7);
  ASSERT_GE(slot, 0);
  deliver(ProtocolStopVoice::New(7, kSubSid));
  EXPECT_EQ(Access::StopEvents(job).count(slot), 1u);
  runFor(0.01);
  ASSERT_EQ(owner.of(kMJSessionMsgAudioStreamStopped).size(), 1u);
  EXPECT_EQ(owner.of(kMJSessionMsgAudioStreamStopped)[0].uid, 7u);

  voice(4, 7);  // the speaker talks again
  EXPECT_TRUE(Access::StopEvents(job).empty());
  runFor(11);
  voice(2, 8);  // another speaker's slot is made: the resumed one is not freed
  EXPECT_EQ(job->FindCacheIdx(7), slot);
  EXPECT_GE(job->FindCacheIdx(8), 0);

  // A speaker that stays stopped loses its slot 10 s later, at the next slot creation.
  deliver(ProtocolStopVoice::New(8, kSubSid));
  runFor(10);
  voice(2, 9);
  EXPECT_LT(job->FindCacheIdx(8), 0);
  EXPECT_EQ(job->FindCacheIdx(7), slot);
}

TEST_F(SessionJobTest, ASpeakerWhoTalksAgainAfterHisStopEventIsReportedStartedOncePerStop) {
  activate();
  uint32_t seq = 2;
  const auto started = [&] { return owner.of(kMJSessionMsgAudioStreamStarted).size(); };
  frame(seq);
  ASSERT_TRUE(runUntil([&] { return started() == 1; }));

  // He stops and talks again while his stream is still open.
  deliver(ProtocolStopVoice::New(7, kSubSid));
  ASSERT_TRUE(runUntil([&] { return owner.of(kMJSessionMsgAudioStreamStopped).size() == 1; }));
  frame(seq);
  ASSERT_TRUE(runUntil([&] { return started() == 2; }));
  EXPECT_EQ(owner.of(kMJSessionMsgAudioStreamStarted).back().uid, 7u);
  frame(seq);  // talking on is no new start
  runUntilIdle();
  EXPECT_EQ(started(), 2u);

  // He stops for longer than the cache keeps a silent stream: the reopened stream is his one start.
  deliver(ProtocolStopVoice::New(7, kSubSid));
  advanceKeepingTheLink(5000);
  ASSERT_TRUE(runUntil([&] { return owner.of(kMJSessionMsgAudioStreamStopped).size() == 3; }));
  frame(seq);
  ASSERT_TRUE(runUntil([&] { return started() == 3; }));
  runUntilIdle();
  EXPECT_EQ(started(), 3u);
}

TEST_F(SessionJobTest, AfterPlayoutIsLostTheSwitchGoesOutOncePerChange) {
  activate();
  ASSERT_TRUE(proxy.waitFor([&](const auto&) { return switches().size() == 1; }));
  voice(2, 7);
  ASSERT_GE(job->FindCacheIdx(7), 0);
  job->OnAudioDeviceAvailableChanged(kAudioUseCapture);  // play-out gone
  EXPECT_NE(job->Flags() & kSessionFlagAudioOutputOff, 0u);
  EXPECT_LT(job->FindCacheIdx(7), 0);
  EXPECT_EQ(owner.of(kMJSessionMsgAudioStreamStopped).size(), 1u);
  for (uint32_t seq = 4; seq < 40; seq += 2) voice(seq, 7);
  EXPECT_LT(job->FindCacheIdx(7), 0);
  EXPECT_EQ(Access::Counters(job).audioReceived, 19u);

  // The switch travels in order on TCP: a repeat for the voice above would arrive before the one for the
  // play-out coming back.
  job->OnAudioDeviceAvailableChanged(kAudioUseBoth);  // back
  EXPECT_EQ(job->Flags() & kSessionFlagAudioOutputOff, 0u);
  ASSERT_TRUE(proxy.waitFor([&](const auto&) {
    const auto all = switches();
    return all.size() >= 3 && SwitchOf(all.back()) == std::make_pair(true, true);
  }));
  ASSERT_EQ(switches().size(), 3u);
  EXPECT_EQ(SwitchOf(switches()[1]), std::make_pair(false, true));
  voice(40, 7);
  EXPECT_GE(job->FindCacheIdx(7), 0);
}

TEST_F(SessionJobTest, VoiceOfAnotherSubChannelOrLinkIsNotCached) {
  activate();
  VoiceFields f;
  f.uid = 7, f.sid = kSubSid + 1, f.seq = 2, f.numFrames = 1, f.payloadLength = 20,
  f.codec = sessiontest::kSpeexNb;
  const auto payload = sessiontest::Bytes(20, 1);
  deliver(ProtocolVoice::Make(MakeUri(38), 60, f, 20, payload.data()));
  voice(2, 7);
  deliver(sessiontest::Voice(4, sessiontest::kSpeexNb, payload, 9), kVideoApp);
  EXPECT_GE(job->FindCacheIdx(7), 0);
  EXPECT_LT(job->FindCacheIdx(9), 0);
  const auto k = Access::Counters(job);
  EXPECT_EQ(k.audioPackets, 3u);
  EXPECT_EQ(k.totalAudioReceived, 1u);
  EXPECT_TRUE(k.version3Report);
}

TEST_F(SessionJobTest, CountAndLossReportsGoOutOnUdp) {
  activate();
  voice(2, 7);
  voice(4, 7);
  deliver(ProtocolMediaProxyPingRes::New(0, 0, 0));  // the first answer after activation reports at once
  deliver(ProtocolNotifyVoicePkgNumRes::New(50, 0));
  deliver(ProtocolNotifyVoicePkgNumRes::New(80, 0));
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    size_t n = 0;
    for (const auto& m : all) n += m.uri == kCountReportUri || m.uri == kLossReportUri;
    return n == 3;
  }));
  const auto counts = proxy.receivedUri(kCountReportUri);
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0].transport, ProxyTransport::Udp);
  ProxyReader c(counts[0].packet.substr(kivotest::kProxyHeaderSize));
  c.u32();  // messages sent
  EXPECT_EQ(c.u32(), kUid);
  EXPECT_EQ(c.u32(), 2u);  // voice received
  EXPECT_EQ(Access::Counters(job).audioReceived, 0u);

  const auto losses = proxy.receivedUri(kLossReportUri);
  ASSERT_EQ(losses.size(), 2u);
  ProxyReader first(losses[0].packet.substr(kivotest::kProxyHeaderSize));
  EXPECT_EQ(first.u32(), 50u);
  EXPECT_EQ(first.u32(), 2u);
  ProxyReader second(losses[1].packet.substr(kivotest::kProxyHeaderSize));
  EXPECT_EQ(second.u32(), 30u);

  // The next ping answer inside the minute reports nothing: a loss report sent after it on the same UDP
  // point arrives behind anything it would have sent.
  deliver(ProtocolMediaProxyPingRes::New(0, 0, 0));
  runFor(1);
  deliver(ProtocolNotifyVoicePkgNumRes::New(90, 0));
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    size_t n = 0;
    for (const auto& m : all) n += m.uri == kLossReportUri;
    return n == 3;
  }));
  EXPECT_EQ(proxy.receivedUri(kCountReportUri).size(), 1u);
}

TEST_F(SessionJobTest, VideoStreamsAreOpenedCheckedAndSubscribedAtTheVideoLinksLogin) {
  const uint64_t group = uint64_t(kSubSid) << 32 | kVideoApp;
  const uint64_t a = uint64_t(7) << 32 | 1, b = uint64_t(7) << 32 | 2;
  EXPECT_EQ(job->OpenVideoStream(a, group), kSessionNotActive);
  activate();
  EXPECT_EQ(job->OpenVideoStream(a, uint64_t(kSubSid + 1) << 32 | kVideoApp), kBaseBadArgument);
  EXPECT_EQ(job->OpenVideoStream(0, group), kBaseBadArgument);
  EXPECT_EQ(job->OpenVideoStream(a, uint64_t(kSubSid) << 32), kBaseBadArgument);
  EXPECT_EQ(job->OpenVideoStream(a, group), kSessionNoServerAddress);
  EXPECT_TRUE(Access::OpenedVideoStreams(job).empty());

  giveAddress(kVideoApp, 9, 2);
  EXPECT_EQ(job->FindMediaLink(kVideoApp), nullptr);  // nothing needs it yet
  EXPECT_EQ(job->OpenVideoStream(a, group), 0);
  EXPECT_EQ(job->OpenVideoStream(a, group), 0);
  EXPECT_EQ(job->OpenVideoStream(b, group), 0);
  EXPECT_EQ(Access::OpenedVideoStreams(job).size(), 2u);
  EXPECT_TRUE(job->IsVideoStreamOpened(a, kVideoApp));
  EXPECT_NE(job->FindMediaLink(kVideoApp), nullptr);
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    size_t n = 0;
    for (const auto& m : all) n += m.uri == kSubscribe3Uri;
    return n == 2;
  }));

  // Closing one of the publisher's two streams keeps the publisher accepted for the other.
  const uint64_t key = uint64_t(7) << 32 | kVideoApp;
  job->CloseVideoStream(a, group);
  EXPECT_EQ(Access::AcceptedVideoPublishers(job).count(key), 1u);
  EXPECT_FALSE(job->IsVideoStreamOpened(a, kVideoApp));
  job->CloseVideoStream(b, group);
  EXPECT_EQ(Access::AcceptedVideoPublishers(job).count(key), 0u);
  EXPECT_EQ(job->FindMediaLink(kVideoApp), nullptr);  // released: nothing names the app id
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    size_t n = 0;
    for (const auto& m : all) n += m.uri == kSubscribe3Uri;
    return n == 4;
  }));
}

TEST_F(SessionJobTest, ClearedVideoAddressesReleaseTheLinkAndKeepTheStreamsListed) {
  activate();
  const uint64_t group = uint64_t(kSubSid) << 32 | kVideoApp;
  const uint64_t stream = uint64_t(7) << 32 | 1;
  giveAddress(kVideoApp, 9, 2);
  ASSERT_EQ(job->OpenVideoStream(stream, group), 0);
  ASSERT_TRUE(runUntil([&] { return owner.of(kMJSessionMsgConnected).size() == 4; }));
  job->UpdateServerAddrs(kVideoApp, nullptr, 0, 10, 2, 0);
  EXPECT_EQ(job->FindMediaLink(kVideoApp), nullptr);
  EXPECT_EQ(Access::OpenedVideoStreams(job).size(), 1u);
  // Addresses back: the link comes back and subscribes the listed stream again at its UDP login.
  proxy.clearReceived();
  job->ForceMediaLinkAlive(kVideoApp, true);
  giveAddress(kVideoApp, 11, 2);
  EXPECT_NE(job->FindMediaLink(kVideoApp), nullptr);
  EXPECT_TRUE(proxy.waitFor([](const auto& all) {
    for (const auto& m : all)
      if (m.uri == kSubscribe3Uri) return true;
    return false;
  }));
}

TEST_F(SessionJobTest, VideoOfPublishersNotOpenedIsCountedAndDropped) {
  activate();
  const auto payload = sessiontest::Bytes(30, 2);
  deliver(NewProtocolVideo(MakeUri(10417), 7, kVideoApp, uint64_t(kSubSid) << 32 | kVideoApp,
                           uint64_t(7) << 32 | 1, 2, 0, 1, 1, 0, 100, 0, 0, payload.data(),
                           uint32_t(payload.size())),
          kVideoApp);
  EXPECT_EQ(Access::Counters(job).unknownVideo, 1u);
  EXPECT_LT(job->FindCacheIdx(7), 0);
}

TEST_F(SessionJobTest, TheCurrentStreamNoticeReachesTheOwnerWithEachStreamsMetaValue) {
  activate();
  const uint64_t mine = uint64_t(kUid) << 32 | 1, other = uint64_t(7) << 32 | 4;
  ProtocolNotifyCurrentStream::StreamDataMap meta;
  meta[other] = {{10, 300000}, {100, 5}};
  deliver(NewProtocolNotifyCurrentStream(7, kVideoApp, kSubSid, {mine, other}, meta), kVideoApp);
  runFor(0.01);
  const auto notices = owner.of(kMJSessionMsgVideoStreamNotify);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].appId, kVideoApp);
  EXPECT_EQ(notices[0].streamIds, (std::vector<uint64_t>{other, mine}));
  EXPECT_EQ(notices[0].metas, (std::vector<uint32_t>{5, 0}));
  EXPECT_TRUE(Access::Counters(job).hasVideo);

  deliver(NewProtocolNotifyCurrentStream(7, kVideoApp, kSubSid, {}, {}), kVideoApp);
  runFor(0.01);
  ASSERT_EQ(owner.of(kMJSessionMsgVideoStreamNotify).size(), 2u);
  EXPECT_TRUE(owner.of(kMJSessionMsgVideoStreamNotify)[1].streamIds.empty());
}

TEST_F(SessionJobTest, ASubChannelSwitchSendsItsNoticeNowOrAtTheNextTcpLogin) {
  job->SwitchSubSid(9);
  EXPECT_EQ(job->SubSid(), 9u);
  job->SwitchSubSid(kSubSid);
  activate();
  job->SwitchSubSid(kSubSid);  // the same: nothing
  job->SwitchSubSid(0);
  EXPECT_FALSE(Access::HasPendingSubChannelNotice(job));
  job->SwitchSubSid(6);
  EXPECT_EQ(job->SubSid(), 6u);
  EXPECT_FALSE(Access::HasPendingSubChannelNotice(job));
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    for (const auto& m : all)
      if (m.uri == kSubChannelUri) return true;
    return false;
  }));
  const auto sent = proxy.receivedUri(kSubChannelUri);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].transport, ProxyTransport::Tcp);

  // Without the TCP point the notice waits for the next login.
  proxy.closeAll();
  ASSERT_TRUE(runUntil([&] { return !job->FindMediaLink(0)->IsLinkReady(MediaLibrary::kSocketTypeTcp); }));
  job->SwitchSubSid(8);
  EXPECT_TRUE(Access::HasPendingSubChannelNotice(job));
}

TEST_F(SessionJobTest, AFailedSubscriptionOrAStoppedStreamStopsTheOpenedStream) {
  activate();
  const uint64_t group = uint64_t(kSubSid) << 32 | kVideoApp;
  const uint64_t stream = uint64_t(7) << 32 | 1;
  giveAddress(kVideoApp, 9, 2);
  ASSERT_EQ(job->OpenVideoStream(stream, group), 0);
  // Video of the opened publisher makes its cache slot and opens the stream there.
  const auto payload = sessiontest::KeyFramePayload(40, 200);
  deliver(NewProtocolVideo(MakeUri(10417), 7, kVideoApp, group, stream, 2, 0, 1, 1, 0, 40, 0, 0,
                           payload.data(), uint32_t(payload.size())),
          kVideoApp);
  ASSERT_GE(job->FindCacheIdx(7), 0);
  EXPECT_EQ(Access::Counters(job).unknownVideo, 0u);

  // An answer of success only logs; an unsubscribe answer is ignored whatever its result.
  auto answer = [&](uint16_t code, bool subscribe) {
    return NewHeapProtocol<ProtocolSubscribeStream>(ProtocolSubscribeStream::kResUri3, code, kUid,
                                                    uint32_t(stream), uint32_t(stream >> 32), kVideoApp,
                                                    kSubSid, subscribe, 0);
  };
  deliver(answer(200, true), kVideoApp);
  deliver(answer(404, false), kVideoApp);
  runFor(0.01);
  EXPECT_TRUE(owner.of(kMJSessionMsgVideoStreamStopped).empty());

  deliver(answer(404, true), kVideoApp);
  runFor(0.01);
  auto stopped = owner.of(kMJSessionMsgVideoStreamStopped);
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].code, kBaseBadArgument);
  EXPECT_EQ(stopped[0].streamIds, std::vector<uint64_t>{stream});
  EXPECT_LT(job->FindCacheIdx(7), 0);                    // nothing else was opened in the slot
  EXPECT_TRUE(job->IsVideoStreamOpened(stream, group));  // still the owner's wish

  // The proxy's stop of a stream the owner never opened posts nothing.
  deliver(NewProtocolStopStream(MakeUri(10416), uint64_t(8) << 32 | 1, 8, kVideoApp, kSubSid), kVideoApp);
  runFor(0.01);
  EXPECT_EQ(owner.of(kMJSessionMsgVideoStreamStopped).size(), 1u);
}

TEST_F(SessionJobTest, ProxyAnswersAndNoticesAreHandedOn) {
  activate();
  auto detectPing = [&] {
    deliver(NewHeapProtocol<ProtocolMediaProxyDetectPing>(
        ProtocolMediaProxyDetectPing::kUri, ProtocolMediaProxyDetectPing::PacketSize({{0, "a"}, {1, "b"}}), 1,
        2, 3, 4, std::map<uint32_t, std::string>{{0, "a"}, {1, "b"}}));
  };
  // The detect ping is answered on the point it came on.
  detectPing();
  // The downlink count of the current sub-channel is answered with the received count; another
  // sub-channel's is not.
  deliver(ProtocolPNotifyStreamPkgNum4::New(kUid, uint64_t(kSubSid) << 32 | kVideoApp, 40));
  deliver(ProtocolPNotifyStreamPkgNum4::New(kUid, uint64_t(kSubSid + 1) << 32 | kVideoApp, 40));
  // A second detect ping last: its answer goes on the same UDP point, behind any answer to the other
  // sub-channel's count.
  detectPing();
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    size_t n = 0;
    for (const auto& m : all) n += m.uri == (879u << 8 | 2);
    return n == 2;
  }));
  const auto detect = proxy.receivedUri(879u << 8 | 2);
  ASSERT_EQ(detect.size(), 2u);
  EXPECT_EQ(detect[0].transport, ProxyTransport::Udp);
  EXPECT_EQ(proxy.receivedUri(10434u << 8 | 2).size(), 1u);

  // A speaker's sync time goes to the time-sync table.
  deliver(
      ProtocolVideoSyncSpeakerTime3::New(uint64_t(kSubSid) << 32 | kVideoApp, 7, 5000, 123, 0, {}, 0, 0, {}));
  EXPECT_TRUE(job->SyncTable()->HasSyncTime(7));
}

TEST_F(SessionJobTest, ApplicationEventsReachTheSessionData) {
  activate();
  job->OnApplicationEvent(kAppEventEnteredBackground, nullptr);
  EXPECT_TRUE(SessionDataStore::Instance()->IsInBackground());
  EXPECT_TRUE(job->AudioOutput()->IsOpened());
  clock().advance(std::chrono::milliseconds(50));
  job->OnApplicationEvent(kAppEventWillEnterForeground, nullptr);
  EXPECT_FALSE(SessionDataStore::Instance()->IsInBackground());
  EXPECT_EQ(SessionDataStore::Instance()->GetForegroundTick(), PlatTickCountMs());
}

TEST_F(SessionJobTest, EachCountReportCarriesTheFramesSinceThePreviousOne) {
  activate();
  uint32_t seq = 2;
  for (int i = 0; i < 3; ++i) frame(seq);
  std::vector<uint32_t> sent = {3}, played = {countReportPlayed(1)};
  for (size_t report = 2; report <= 3; ++report) {
    sent.push_back(speakUntilTheNextCountReport(seq));
    played.push_back(countReportPlayed(report));
  }
  EXPECT_EQ(played, sent);
}

TEST_F(SessionJobTest, ACountReportWithoutTheSpeakersStreamCarriesNoFramesAndTheNextStreamCountsFromItsStart) {
  activate();
  uint32_t seq = 2;
  for (int i = 0; i < 3; ++i) frame(seq);
  EXPECT_EQ(countReportPlayed(1), 3u);
  // The speaker falls silent: past the buffering time-out the cache closes the stream, and only then does the
  // next report fall due.
  constexpr uint32_t kSilentMs = 5000;
  advanceKeepingTheLink(kSilentMs);
  // (The stream's opening may be told only after it closed, and then as a stop of its own.)
  ASSERT_TRUE(runUntil([&] { return !owner.of(kMJSessionMsgAudioStreamStopped).empty(); }));
  advanceKeepingTheLink(kSessionCountReportMs + 1 - kSilentMs);
  EXPECT_EQ(countReportPlayed(2), 0u);
  // The speaker again: a new stream, counted whole.
  const uint32_t spoken = speakUntilTheNextCountReport(seq);
  EXPECT_EQ(countReportPlayed(3), spoken);
}

TEST_F(SessionJobTest, RoundTripsOfALinkSmoothTheSpeakersServerDelay) {
  activate();
  voice(2, 7);  // the new slot's parser starts from the link's delay value (20 ms here)
  NetPacketParseBase* parser = job->GetCacheContext(job->FindCacheIdx(7))->parser;
  auto delay = [&] {
    NetPacketStatis stats;
    parser->CopyNetworkStatis(&stats, 0);
    return stats.serverDelay;
  };
  ASSERT_EQ(delay(), 20u);
  MediaLinkMsgParam rtt;
  rtt.value = 400;
  AnchorRegistryPost(Access::MediaLinkHandlerId(job), job->FindMediaLink(0), kMediaLinkMsgRtt, &rtt);
  EXPECT_EQ(delay(), (2 * 20 + 200) / 3u);
  AnchorRegistryPost(Access::MediaLinkHandlerId(job), job->FindMediaLink(0), kMediaLinkMsgRtt, &rtt);
  EXPECT_EQ(delay(), (2 * 80 + 200) / 3u);
  // An event from a link that is not the session's is refused.
  rtt.value = 3000;
  AnchorRegistryPost(Access::MediaLinkHandlerId(job), nullptr, kMediaLinkMsgRtt, &rtt);
  EXPECT_EQ(delay(), 120u);
}

// ---------------------------------------------------------------------------------------------------------
// The upload side.

constexpr uint32_t kStopVoiceUri = 66 << 8 | 2;
constexpr uint32_t kStartRecordUri = 10502 << 8 | 2;
constexpr uint32_t kStopRecordUri = 10503 << 8 | 2;
constexpr uint32_t kStopStream2Uri = 10039 << 8 | 2;
constexpr uint32_t kStopStream3Uri = 10416 << 8 | 2;

size_t CountOf(const std::vector<ProxyMessage>& all, uint32_t uri, ProxyTransport transport) {
  size_t n = 0;
  for (const auto& m : all) n += m.uri == uri && m.transport == transport;
  return n;
}

TEST_F(SessionJobTest, UploadSendRequestsGoOutOnTheAskedPointNowOrThroughTheJobAnchor) {
  activate();
  MediaLibrary::ObserverAnchor* anchor = Access::UploadAnchor(job, false);
  struct Case {
    bool sendNow;
    uint32_t socketKind;
    ProxyTransport expected;
  };
  const std::vector<Case> cases = {{true, kUploadSocketUdp, ProxyTransport::Udp},
                                   {false, kUploadSocketTcp, ProxyTransport::Tcp},
                                   {false, kUploadSocketAny, ProxyTransport::Tcp}};
  size_t udp = 0, tcp = 0;
  for (const Case& c : cases) {
    ProtocolStopVoice* packet = ProtocolStopVoice::New(kUid, kSubSid);
    UploadSendRequest request{0, c.sendNow, c.socketKind, packet};
    EXPECT_TRUE(PinAndNotifyObserver(anchor, nullptr, kUploadSendEvent, &request));
    packet->Release();
    (c.expected == ProxyTransport::Udp ? udp : tcp) += 1;
    ASSERT_TRUE(proxy.waitFor([&](const auto& all) {
      return CountOf(all, kStopVoiceUri, ProxyTransport::Udp) == udp &&
             CountOf(all, kStopVoiceUri, ProxyTransport::Tcp) == tcp;
    }));
  }
  // Another event, an empty request and an app id without a link send nothing.
  ProtocolStopVoice* packet = ProtocolStopVoice::New(kUid, kSubSid);
  UploadSendRequest other{0, true, kUploadSocketAny, packet};
  PinAndNotifyObserver(anchor, nullptr, kUploadSendEvent + 1, &other);
  UploadSendRequest empty{0, true, kUploadSocketAny, nullptr};
  PinAndNotifyObserver(anchor, nullptr, kUploadSendEvent, &empty);
  UploadSendRequest noLink{kVideoApp, false, kUploadSocketAny, packet};
  PinAndNotifyObserver(anchor, nullptr, kUploadSendEvent, &noLink);
  packet->Release();
  // A marker behind them shows they were handled and sent nothing.
  SessionJobTest::voice(1);
  job->SendStopVoice();
  ASSERT_TRUE(proxy.waitFor([&](const auto& all) {
    return CountOf(all, kStopVoiceUri, ProxyTransport::Udp) +
               CountOf(all, kStopVoiceUri, ProxyTransport::Tcp) ==
           udp + tcp + 1;
  }));
  EXPECT_EQ(proxy.receivedUri(kStopVoiceUri).size(), udp + tcp + 1);
}

// The session's upload tests drive a real recorder job on the simulated microphone (periods pumped by the
// test) and camera (no frames: encoded video is handed to the job as the recorder reports it).
class SessionUploadTest : public SessionJobTest {
 protected:
  void SetUp() override {
    SessionJobTest::SetUp();
    platform::audio::AudioHardware::sharedObject().setCaptureTone(440, 0.5f);
    platform::video::CameraHardware::sharedObject().setStepMode(true);
    recorder = new MJAVRecorderImp(creator.anchor, nullptr);
  }
  void TearDown() override {
    delete recorder;
    SessionJobTest::TearDown();
  }
  std::vector<OwnerMessage> uploads(int32_t id) { return owner.of(id); }
  bool videoLinkUp(bool tcp) {
    return runUntil([&] {
      for (const auto& m : owner.of(kMJSessionMsgConnected))
        if (m.appId == kVideoApp && m.tcp == tcp) return true;
      return false;
    });
  }
  // Moves the manual clock on a second at a time, letting the video link read the proxy's answers to its
  // pings before the next second: moved on in one burst, the clock outruns the answers on a loaded machine
  // and the link drops its point after four pings it counts unanswered, as for a proxy that went silent.
  void runForAnsweringPings(double seconds) {
    while (seconds > 1e-9) {
      const double step = std::min(1.0, seconds);
      runFor(step);
      seconds -= step;
      ASSERT_TRUE(runUntil([&] {
        MediaLink* link = job->FindMediaLink(kVideoApp);
        return link && link->GetTcpPingMisses() == 0;
      })) << "the proxy's answer to a ping was not read";
    }
  }
  // Hands one P frame of that many bytes to the job as the recorder reports an encoded frame.
  void captureVideo(uint32_t bytes) {
    auto* units = static_cast<MediaLibrary::VideoEncodedData*>(
        AllocBuffer(sizeof(MediaLibrary::VideoEncodedData), true));
    auto* data = static_cast<uint8_t*>(AllocBuffer(bytes, false));
    std::memset(data, 0x5A, bytes);
    units[0] = {kVideoUnitP, 1000, 1000, bytes, data};
    VideoEncodedFrame frame{1, units};
    AVRecorderEventRecord record;
    record.video = 1;
    record.frame = &frame;
    EXPECT_FALSE(job->OnAVRecorderHandler(kAVRecorderMsgCapturedData, &record));
    for (int32_t i = 0; i < frame.count && frame.units; ++i) FreeBuffer(frame.units[i].data);
    FreeBuffer(frame.units);
  }

  Owner creator;
  MJAVRecorderImp* recorder = nullptr;
};

TEST_F(SessionUploadTest, TheMicrophoneOfAnAttachedRecorderIsUploadedAndTheProxysResendRequestsAreAnswered) {
  activate();
  // Attached with no capture running: nothing is uploaded yet.
  ASSERT_EQ(job->UploadAVRecorderStreams(recorder, true, 0, -1, 0, nullptr), 0);
  EXPECT_EQ(Access::AttachedRecorder(job), recorder);
  EXPECT_EQ(recorder->GetOwnerJob(), job);
  EXPECT_FALSE(Access::IsUploadStarted(job, false));

  // The channel's microphone: the job holds the device, the capture runs and its upload starts at once.
  const uint32_t first = AudioUpload::PeekVoiceSequence();
  ASSERT_EQ(recorder->StartCapture(false, 1, 0), 0);
  EXPECT_EQ(recorder->GetState(), kMediaJobStateActived);
  EXPECT_EQ(job->GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_TRUE(Access::IsUploadStarted(job, false));
  runFor(0.01);
  ASSERT_EQ(owner.of(kMJSessionMsgUploadStarted).size(), 1u);
  EXPECT_EQ(owner.of(kMJSessionMsgUploadStarted)[0].appId, 0u);

  // 400 ms of the tone become voice packets of the own uid on UDP, from the first number on.
  for (int i = 0; i < 20; ++i) {
    platform::audio::AudioHardware::sharedObject().pumpPeriods(1);
    runFor(0.02);
  }
  ASSERT_TRUE(runUntil([&] { return proxy.receivedUri(kivotest::proxyuri::kVoiceFrames).size() >= 6; }));
  const auto sent = proxy.receivedUri(kivotest::proxyuri::kVoiceFrames);
  for (const auto& m : sent) {
    EXPECT_EQ(m.transport, ProxyTransport::Udp);
    auto v = kivotest::decodeUploadVoice(m.packet);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->uid, kUid);
    EXPECT_EQ(v->codec, 0);
  }
  EXPECT_EQ(kivotest::decodeUploadVoice(sent[0].packet)->seq, first);

  // The proxy asks for one packet again (73) and for a run (88): the cached packets go out again.
  const size_t before = proxy.receivedUri(kivotest::proxyuri::kVoiceFrames).size();
  recorder->StopCapture(false);
  EXPECT_FALSE(Access::IsUploadStarted(job, false));
  // The capture's stop ended the upload and told the proxy and the owner.
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    for (const auto& m : all)
      if (m.uri == kStopVoiceUri) return true;
    return false;
  }));
  runFor(0.01);
  ASSERT_EQ(owner.of(kMJSessionMsgUploadStopped).size(), 1u);
  EXPECT_EQ(owner.of(kMJSessionMsgUploadStopped)[0].appId, 0u);
  deliver(NewProtocolResendVoice(ProtocolResendVoice::kUri, 1, first + 3, kUid, 0));
  EXPECT_EQ(proxy.receivedUri(kivotest::proxyuri::kVoiceFrames).size(), before);

  // A second capture starts the upload again; resend requests are answered from its cache.
  const uint32_t second = AudioUpload::PeekVoiceSequence();
  ASSERT_EQ(recorder->StartCapture(false, 1, 0), 0);
  for (int i = 0; i < 12; ++i) {
    platform::audio::AudioHardware::sharedObject().pumpPeriods(1);
    runFor(0.02);
  }
  ASSERT_TRUE(runUntil([&] {
    return kivotest::decodeUploadVoice(proxy.receivedUri(kivotest::proxyuri::kVoiceFrames).back().packet)
               ->seq >= second + 4;
  }));
  auto copiesOf = [&](uint32_t seq) {
    size_t n = 0;
    for (const auto& m : proxy.receivedUri(kivotest::proxyuri::kVoiceFrames))
      n += kivotest::decodeUploadVoice(m.packet)->seq == seq;
    return n;
  };
  ASSERT_EQ(copiesOf(second + 2), 1u);
  deliver(NewProtocolResendVoice(ProtocolResendVoice::kUri, 1, second + 3, kUid, 0));
  EXPECT_TRUE(runUntil([&] { return copiesOf(second + 2) == 2; }));

  // Detaching tells the proxy the voice stopped, not the owner; the recorder takes its device back.
  const size_t stopsBefore = proxy.receivedUri(kStopVoiceUri).size();
  EXPECT_EQ(job->UploadAVRecorderStreams(recorder, false, 0, -1, 0, nullptr), 0);
  EXPECT_EQ(Access::AttachedRecorder(job), nullptr);
  EXPECT_EQ(recorder->GetOwnerJob(), nullptr);
  EXPECT_EQ(recorder->GetOwnerAnchor(), nullptr);
  EXPECT_EQ(recorder->GetState(), kMediaJobStateOwnsAudioDevice);
  ASSERT_TRUE(
      proxy.waitFor([&](const auto&) { return proxy.receivedUri(kStopVoiceUri).size() == stopsBefore + 1; }));
  runFor(0.01);
  EXPECT_EQ(owner.of(kMJSessionMsgUploadStopped).size(), 1u);
}

TEST_F(SessionUploadTest, ACaptureRunningBeforeTheUploadHasItsDeviceTakenOverByTheJob) {
  activate();
  ASSERT_EQ(recorder->StartCapture(false, 0, 0), 0);
  ASSERT_EQ(recorder->GetState(), kMediaJobStateOwnsAudioDevice);
  ASSERT_EQ(job->UploadAVRecorderStreams(recorder, true, 0, -1, 0, nullptr), 0);
  EXPECT_EQ(job->GetState(), kMediaJobStateOwnsAudioDevice);
  EXPECT_EQ(recorder->GetState(), kMediaJobStateActived);
  EXPECT_TRUE(recorder->IsCaptureStarted(false));
  EXPECT_TRUE(job->Flags() & kSessionFlagUploadOwnsDevice);
  EXPECT_TRUE(Access::IsUploadStarted(job, false));

  // The recorder's end detaches it: the uploads stop and the owner hears it.
  delete recorder;
  recorder = nullptr;
  EXPECT_EQ(Access::AttachedRecorder(job), nullptr);
  EXPECT_FALSE(Access::IsUploadStarted(job, false));
  EXPECT_FALSE(job->Flags() & kSessionFlagUploadOwnsDevice);
  runFor(0.01);
  EXPECT_EQ(owner.of(kMJSessionMsgUploadStopped).size(), 1u);
}

TEST_F(SessionUploadTest, UploadStartsAndStopsCheckTheRecorderTheAppIdsAndTheJob) {
  // Inactive: refused.
  EXPECT_EQ(job->UploadAVRecorderStreams(recorder, true, 0, -1, 0, nullptr), kSessionRefused);
  activate();
  giveAddress(kVideoApp, 9, 1);
  MJAVRecorderImp other(nullptr, nullptr);
  MediaJobSessionImp* self = job;
  struct Case {
    const char* what;
    MediaLibrary::MediaJobBase* recorder;
    int32_t audioAppId, videoAppId;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"no recorder", nullptr, 0, -1, kBaseBadArgument},
      {"not a recorder", self, 0, -1, kBaseBadArgument},
      {"video app id 0", recorder, 0, 0, kSessionBadUploadAppIds},
      {"audio app id 5", recorder, 5, -1, kSessionBadUploadAppIds},
      {"video proxy of version 1", recorder, 0, int32_t(kVideoApp), kSessionNoVideoAddress},
      {"video app id without addresses", recorder, 0, 11, kSessionNoVideoAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(job->UploadAVRecorderStreams(c.recorder, true, c.audioAppId, c.videoAppId, 0, nullptr),
              c.expected);
    EXPECT_EQ(Access::AttachedRecorder(job), nullptr);
  }
  // A recorder that already has an owner anchor is someone else's.
  other.SetSessionAnchor(owner.anchor);
  EXPECT_EQ(job->UploadAVRecorderStreams(&other, true, 0, -1, 0, nullptr), kBaseBadArgument);
  other.SetSessionAnchor(nullptr);

  ASSERT_EQ(job->UploadAVRecorderStreams(recorder, true, 0, -1, 0, "show-9"), 0);
  EXPECT_EQ(Access::ProgramId(job), "show-9");
  EXPECT_EQ(job->UploadAVRecorderStreams(&other, true, 0, -1, 0, nullptr), kSessionAlreadyStarted);
  // Stops must name the attached recorder.
  EXPECT_EQ(job->UploadAVRecorderStreams(nullptr, false, 0, -1, 0, nullptr), kBaseBadArgument);
  EXPECT_EQ(job->UploadAVRecorderStreams(&other, false, 0, -1, 0, nullptr), kBaseBadArgument);
  EXPECT_EQ(job->UploadAVRecorderStreams(recorder, false, 0, -1, 0, nullptr), 0);
  EXPECT_EQ(job->UploadAVRecorderStreams(recorder, false, 0, -1, 0, nullptr), kBaseBadArgument);
}

TEST_F(SessionUploadTest, ASwitchOfTheAudioAppIdStopsAndRestartsTheVoiceWithoutTellingTheOwner) {
  activate();
  ASSERT_EQ(job->UploadAVRecorderStreams(recorder, true, 0, -1, 0, nullptr), 0);
  ASSERT_EQ(recorder->StartCapture(false, 0, 0), 0);
  ASSERT_TRUE(Access::IsUploadStarted(job, false));
  runFor(0.01);
  owner.clear();

  EXPECT_EQ(job->UploadAVRecorderStreams(recorder, true, 7, -1, 0, nullptr), kSessionBadUploadAppIds);
  ASSERT_EQ(job->UploadAVRecorderStreams(recorder, true, -1, -1, 0, nullptr), 0);
  EXPECT_FALSE(Access::IsUploadStarted(job, false));
  EXPECT_EQ(Access::UploadAppIds(job), std::make_pair(-1, -1));
  ASSERT_TRUE(proxy.waitFor([](const auto& all) {
    for (const auto& m : all)
      if (m.uri == kStopVoiceUri) return true;
    return false;
  }));
  ASSERT_EQ(job->UploadAVRecorderStreams(recorder, true, 0, -1, 0, nullptr), 0);
  EXPECT_TRUE(Access::IsUploadStarted(job, false));
  runFor(0.01);
  EXPECT_TRUE(owner.of(kMJSessionMsgUploadStarted).empty());
  EXPECT_TRUE(owner.of(kMJSessionMsgUploadStopped).empty());
}

TEST_F(SessionUploadTest, ABroadcastUploadsItsVideoAndIsRegisteredEveryTenSecondsUntilItStops) {
  activate();
  giveAddress(kVideoApp, 9, 2);
  kivotest::UploadRelay relay(proxy);
  ASSERT_EQ(recorder->StartCapture(true, 1, 0), 0);
  // The video app id has no link yet: it is made for the upload, which starts at its UDP login.
  ASSERT_EQ(job->UploadAVRecorderStreams(recorder, true, -1, int32_t(kVideoApp), 1, "prog-1"), 0);
  ASSERT_NE(job->FindMediaLink(kVideoApp), nullptr);
  ASSERT_TRUE(videoLinkUp(false));
  ASSERT_TRUE(runUntil([&] { return Access::IsUploadStarted(job, true); }));
  EXPECT_FALSE(Access::IsUploadStarted(job, false));
  runFor(0.01);
  ASSERT_TRUE(runUntil([&] {
    runFor(0.001);
    return !owner.of(kMJSessionMsgUploadStarted).empty();
  }));
  EXPECT_EQ(owner.of(kMJSessionMsgUploadStarted)[0].appId, kVideoApp);

  auto starts = [&] { return CountOf(proxy.received(), kStartRecordUri, ProxyTransport::Tcp); };
  ASSERT_TRUE(proxy.waitFor([&](const auto&) { return starts() == 1; }));
  EXPECT_NE(proxy.receivedUri(kStartRecordUri)[0].packet.find("prog-1"), std::string::npos);
  // The stream is announced with mode 3 (room type 1) and the recorder's bit rate.
  ASSERT_TRUE(proxy.waitFor(
      [&](const auto&) { return !proxy.receivedUri(kivotest::proxyuri::kStreamNotify).empty(); }));
  auto notify = kivotest::decodeStreamNotify(proxy.receivedUri(kivotest::proxyuri::kStreamNotify)[0].packet);
  ASSERT_TRUE(notify.has_value());
  ASSERT_EQ(notify->meta.size(), 1u);
  const uint64_t stream = notify->meta.begin()->first;
  EXPECT_EQ(uint32_t(stream >> 32), kUid);
  EXPECT_EQ(notify->meta.begin()->second.at(kVideoMetaKeySecond), 3u);
  EXPECT_EQ(notify->meta.begin()->second.at(kVideoMetaKeyBitRate), 250000u);

  // Encoded frames go out and are acknowledged.
  captureVideo(2000);
  ASSERT_TRUE(runUntil([&] { return relay.videoTaken().size() == 3; }));

  runForAnsweringPings(9.9);
  EXPECT_EQ(starts(), 1u);
  runForAnsweringPings(0.2);
  ASSERT_TRUE(proxy.waitFor([&](const auto&) { return starts() == 2; }));
  runForAnsweringPings(10.0);
  ASSERT_TRUE(proxy.waitFor([&](const auto&) { return starts() == 3; }));

  // The stop cancels the registration, tells the proxy the recording and the stream stopped, and leaves the
  // owner uninformed; the link made for the upload goes.
  ASSERT_EQ(job->UploadAVRecorderStreams(recorder, false, -1, int32_t(kVideoApp), 0, nullptr), 0);
  EXPECT_FALSE(Access::VideoPingArmed(job));
  EXPECT_EQ(Access::ProgramId(job), "");
  EXPECT_EQ(job->FindMediaLink(kVideoApp), nullptr);
  ASSERT_TRUE(
      proxy.waitFor([&](const auto& all) { return CountOf(all, kStopRecordUri, ProxyTransport::Tcp) == 1; }));
  ASSERT_TRUE(proxy.waitFor([&](const auto& all) {
    for (const auto& m : all)
      if (m.uri == kStopStream3Uri) return true;
    return false;
  }));
  std::string id(8, '\0');
  std::memcpy(id.data(), &stream, 8);
  EXPECT_NE(proxy.receivedUri(kStopStream3Uri)[0].packet.find(id), std::string::npos);
  runFor(30.0);
  EXPECT_EQ(starts(), 3u);
  EXPECT_TRUE(owner.of(kMJSessionMsgUploadStopped).empty());
}

TEST_F(SessionUploadTest, ClearingTheVideoAddressesStopsTheVideoUploadAndTellsTheOwner) {
  activate();
  giveAddress(kVideoApp, 9, 2);
  ASSERT_EQ(recorder->StartCapture(true, 0, 0), 0);
  ASSERT_EQ(job->UploadAVRecorderStreams(recorder, true, -1, int32_t(kVideoApp), 0, nullptr), 0);
  ASSERT_TRUE(runUntil([&] { return Access::IsUploadStarted(job, true); }));
  job->UpdateServerAddrs(kVideoApp, nullptr, 0, 10, 2, 0);
  EXPECT_FALSE(Access::IsUploadStarted(job, true));
  EXPECT_EQ(Access::AttachedRecorder(job), recorder);
  ASSERT_TRUE(runUntil([&] {
    runFor(0.001);
    return owner.of(kMJSessionMsgUploadStopped).size() == 1;
  }));
  EXPECT_EQ(owner.of(kMJSessionMsgUploadStopped)[0].appId, kVideoApp);
}

TEST_F(SessionJobTest, StopSendersUseTheOldOrNewStreamUri) {
  activate();
  giveAddress(kVideoApp, 9, 2);
  job->ForceMediaLinkAlive(kVideoApp, true);
  ASSERT_TRUE(runUntil([&] {
    for (const auto& m : owner.of(kMJSessionMsgConnected))
      if (m.appId == kVideoApp && m.tcp) return true;
    return false;
  }));
  const uint64_t stream = uint64_t(kUid) << 32 | 4;
  job->SendStopStream(kVideoApp, stream, true);
  job->SendStopStream(kVideoApp, stream, false);
  job->SendStopVoice();
  ASSERT_TRUE(proxy.waitFor([&](const auto& all) {
    return CountOf(all, kStopStream2Uri, ProxyTransport::Tcp) == 1 &&
           CountOf(all, kStopStream3Uri, ProxyTransport::Tcp) == 1 &&
           CountOf(all, kStopVoiceUri, ProxyTransport::Tcp) == 1;
  }));
  const ProxyMessage m = proxy.receivedUri(kStopStream3Uri)[0];
  std::string id(8, '\0');
  std::memcpy(id.data(), &stream, 8);
  EXPECT_NE(m.packet.find(id), std::string::npos);
}

TEST_F(SessionJobTest, RecorderDeviceRequestsAreAnsweredByTheJob) {
  activate();
  MJAVRecorderImp recorder(nullptr, nullptr);
  ASSERT_EQ(job->UploadAVRecorderStreams(&recorder, true, 0, -1, 0, nullptr), 0);
  AVRecorderEventRecord audio;
  audio.result = 5;
  // The job owns the device: an audio capture may run.
  EXPECT_FALSE(job->OnAVRecorderHandler(kAVRecorderMsgMayCapture, &audio));
  EXPECT_EQ(audio.result, 0);
  AVRecorderEventRecord video;
  video.video = 1;
  video.result = 5;
  EXPECT_FALSE(job->OnAVRecorderHandler(kAVRecorderMsgMayCapture, &video));
  EXPECT_EQ(video.result, 0);
  video.result = 5;
  EXPECT_FALSE(job->OnAVRecorderHandler(kAVRecorderMsgReserved, &video));
  EXPECT_EQ(video.result, 0);
  EXPECT_FALSE(job->OnAVRecorderHandler(999, &video));

  // No capture device: the audio capture is refused.
  mediatest::SetBackground(true);
  audio.result = 5;
  job->OnAVRecorderHandler(kAVRecorderMsgMayCapture, &audio);
  EXPECT_EQ(audio.result, kSessionDeviceLost);
  mediatest::SetBackground(false);
  // Voice captured before any upload exists is dropped.
  const std::vector<uint8_t> step(2560, 0x21);
  AVRecorderEventRecord data;
  data.data = step.data();
  data.length = uint32_t(step.size());
  EXPECT_FALSE(job->OnAVRecorderHandler(kAVRecorderMsgCapturedData, &data));
  EXPECT_EQ(job->UploadAVRecorderStreams(&recorder, false, 0, -1, 0, nullptr), 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The periodic step: forced proxy reconnects, the video configuration and the receiver quality report. The
// job's own 100 ms timer runs on the manual clock, which these tests do not advance: every tick is one
// Access::Tick.

constexpr uint32_t kQualityUri = 10124 << 8 | 2;
constexpr uint32_t kForceConnectUri = 10490 << 8 | 2;
constexpr uint32_t kGetNodesUri = 10443 << 8 | 2;

class SessionJobTimerTest : public SessionJobTest {
 protected:
  void SetUp() override {
    SessionJobTest::SetUp();
    relay = std::make_unique<kivotest::ChannelRelay>(proxy);
  }
  // The audio link and the video link of kVideoApp logged in.
  void activateWithVideo() {
    activate();
    job->ForceMediaLinkAlive(kVideoApp, true);
    giveAddress(kVideoApp, 9, 2);
    ASSERT_TRUE(runUntil([&] { return owner.of(kMJSessionMsgConnected).size() == 4; }));
  }
  // n ticks, 100 ms apart on the job's own count of time.
  void tick(int n) {
    for (int i = 0; i < n; ++i) Access::Tick(job, now += 100);
  }
  bool sendToJob(const std::string& packet, uint32_t appId = kVideoApp) {
    return relay->sendTo(kUid, appId, packet);
  }
  static std::string forceOrder(uint32_t reconnectMs, uint8_t status, const std::vector<const MediaProxyPeer*>& to) {
    protocol::session::PForceConnectVideoProxy3 order;
    order.userGroupId = uint64_t(kSubSid) << 32 | kVideoApp;
    order.m_reconnectTime = reconnectMs;
    order.reconnectStatus = status;
    for (const MediaProxyPeer* p : to) {
      protocol::session::IpInfo info;
      info.ip = p->address();
      info.tcpPorts = p->tcpPorts();
      info.udpPorts = p->udpPorts();
      order.videoProxies.push_back(info);
    }
    return kivotest::recordPacket(kForceConnectUri, order);
  }

  std::unique_ptr<kivotest::ChannelRelay> relay;
  uint32_t now = 100000;
};

TEST_F(SessionJobTimerTest, AForcedOrderMovesTheVideoLinkToTheNewProxyAfterItsRandomDelay) {
  MediaProxyPeer second;
  ASSERT_TRUE(second.start({0}, {0}));
  activateWithVideo();
  Access::SetRandomSource(job, [] { return 7 * 5000u + 3250u; });
  ASSERT_TRUE(sendToJob(forceOrder(5000, 1, {&second})));
  ASSERT_TRUE(runUntil([&] { return Access::ForceCountdown(job) == 32; }));
  ASSERT_EQ(Access::ForcedProxyList(job).size(), 1u);
  EXPECT_EQ(Access::ForcedProxyList(job)[0].tcpPorts, second.tcpPorts());
  // The old video link stops logging in at once; the audio link is not touched.
  EXPECT_TRUE(runUntil([&] { return !job->FindMediaLink(kVideoApp)->IsLinkReady(MediaLibrary::kSocketTypeTcp); }));
  EXPECT_TRUE(job->FindMediaLink(0)->IsLinkReady(MediaLibrary::kSocketTypeTcp));

  tick(31);
  EXPECT_EQ(Access::ForceCountdown(job), 1);
  MediaJobSessionImp::MediaSrvAddrWrapper entry;
  ASSERT_TRUE(Access::HasServerAddrs(job, kVideoApp, &entry));
  EXPECT_EQ(entry.addrs[0].tcpPorts[0], proxy.tcpPorts()[0]);
  tick(1);
  EXPECT_EQ(Access::ForceCountdown(job), -1);
  ASSERT_TRUE(Access::HasServerAddrs(job, kVideoApp, &entry));
  ASSERT_EQ(entry.addrs.size(), 1u);
  EXPECT_EQ(entry.addrs[0].tcpPorts[0], second.tcpPorts()[0]);
  EXPECT_EQ(entry.timestamp, 9u);
  // A fresh video link logs in to the second proxy.
  EXPECT_TRUE(runUntil([&] {
    MediaLink* link = job->FindMediaLink(kVideoApp);
    uint32_t ip = 0;
    uint16_t port = 0;
    return link && link->IsLinkReady(MediaLibrary::kSocketTypeTcp) &&
           link->GetLoginAddr(MediaLibrary::kSocketTypeTcp, &ip, &port) && port == second.tcpPorts()[0];
  }));
  tick(50);
  EXPECT_EQ(Access::ForceCountdown(job), -1);

  // A second order before the countdown ends replaces the list and restarts the countdown; a remainder under
  // 100 ms connects at the next tick.
  Access::SetRandomSource(job, [] { return 4000u; });
  ASSERT_TRUE(relay->sendTo(kUid, 0, forceOrder(5000, 1, {&second, &proxy})));
  EXPECT_TRUE(runUntil([&] { return Access::ForceCountdown(job) == 40; }));
  Access::SetRandomSource(job, [] { return 5099u; });
  ASSERT_TRUE(relay->sendTo(kUid, 0, forceOrder(5000, 1, {&proxy})));
  ASSERT_TRUE(runUntil([&] { return Access::ForceCountdown(job) == 0; }));
  tick(1);
  ASSERT_TRUE(Access::HasServerAddrs(job, kVideoApp, &entry));
  ASSERT_EQ(entry.addrs.size(), 1u);
  EXPECT_EQ(entry.addrs[0].tcpPorts[0], proxy.tcpPorts()[0]);
  job->DeActiveSession();
  EXPECT_TRUE(runUntil(
      [] { return LinesStarting("MediaLink::MediaLink,") == LinesStarting("MediaLink::~MediaLink"); }));
}

TEST_F(SessionJobTimerTest, AnEmptyForcedOrderDropsAddressesAndAsksTheOwnerForANewList) {
  activateWithVideo();
  // Another proxy address besides the one the video link is logged in through.
  MediaSrvAddr addrs[2] = {AddrOf(proxy), AddrOf(proxy)};
  addrs[1].ip = 0x0200007F;
  job->UpdateServerAddrs(kVideoApp, addrs, 2, 9, 2, 0);
  // Status not 0: only the address the link is logged in through goes.
  ASSERT_TRUE(sendToJob(forceOrder(5000, 1, {})));
  ASSERT_TRUE(runUntil([&] { return owner.of(kMJSessionMsgRefetchVideoProxy).size() == 1; }));
  EXPECT_EQ(Access::ForceCountdown(job), -1);
  MediaJobSessionImp::MediaSrvAddrWrapper entry;
  ASSERT_TRUE(Access::HasServerAddrs(job, kVideoApp, &entry));
  ASSERT_EQ(entry.addrs.size(), 1u);
  EXPECT_EQ(entry.addrs[0].ip, 0x0200007Fu);
  // Status 0: every video address goes; the audio addresses stay.
  ASSERT_TRUE(relay->sendTo(kUid, 0, forceOrder(0, 0, {})));
  ASSERT_TRUE(runUntil([&] { return owner.of(kMJSessionMsgRefetchVideoProxy).size() == 2; }));
  ASSERT_TRUE(Access::HasServerAddrs(job, kVideoApp, &entry));
  EXPECT_TRUE(entry.addrs.empty());
  ASSERT_TRUE(Access::HasServerAddrs(job, 0, &entry));
  EXPECT_EQ(entry.addrs.size(), 1u);
  EXPECT_EQ(job->FindMediaLink(kVideoApp), nullptr);
  // The owner's new list brings the video link back.
  const size_t logins = owner.of(kMJSessionMsgConnected).size();
  giveAddress(kVideoApp, 9, 2);
  EXPECT_TRUE(runUntil([&] { return owner.of(kMJSessionMsgConnected).size() == logins + 2; }));
}

TEST_F(SessionJobTimerTest, TheVideoConfigurationSwitchesPeerToPeerModeAndCycleDetection) {
  activateWithVideo();
  job->NotifyNetworkStateChange(1);  // Wi-Fi
  tick(1);
  ASSERT_EQ(job->P2PNetworkType(), 3);
  const std::map<uint8_t, uint32_t> p2p = {{25, 2}, {46, 1}, {47, 1}, {33, 1}};

  // Another app id's configuration is ignored.
  ASSERT_TRUE(sendToJob(kivotest::peerVideoConfig(77, p2p)));
  ASSERT_TRUE(runUntil([] { return LinesStarting("UpdateVideoConfig: unknown video appid 77") == 1; }));
  EXPECT_FALSE(job->IsP2PAllowed());

  ASSERT_TRUE(sendToJob(kivotest::peerVideoConfig(kVideoApp, p2p)));
  ASSERT_TRUE(runUntil([&] { return job->IsP2PMode(); }));
  EXPECT_TRUE(job->IsP2PAllowed());
  EXPECT_TRUE(Access::HasP2PManager(job, kVideoApp));
  EXPECT_FALSE(job->IsCycleDetectOn());
  EXPECT_EQ(LinesStarting("recv video config for appid 3, 25:2, 33:1, 46:1, 47:1"), 1);
  // The manager reaches the proxy through the video link: it asks for peers.
  EXPECT_TRUE(proxy.waitFor([](const auto& all) {
    for (const auto& m : all)
      if (m.uri == kGetNodesUri) return true;
    return false;
  }));

  // Cycle detection alone changes: only its line is logged.
  auto cycle = p2p;
  cycle[33] = 2;
  ASSERT_TRUE(sendToJob(kivotest::peerVideoConfig(kVideoApp, cycle)));
  ASSERT_TRUE(runUntil([&] { return job->IsCycleDetectOn(); }));
  EXPECT_TRUE(job->IsP2PMode());
  EXPECT_EQ(LinesStarting("switch to support server subscribe cycle detect"), 1);
  EXPECT_EQ(LinesStarting("switch to support one off subscribe"), 1);

  // Leaving peer-to-peer mode drops the managers.
  ASSERT_TRUE(sendToJob(kivotest::peerVideoConfig(kVideoApp, {{25, 1}})));
  ASSERT_TRUE(runUntil([&] { return !job->IsP2PMode(); }));
  EXPECT_FALSE(Access::HasP2PManager(job, kVideoApp));
  EXPECT_EQ(LinesStarting("switch to unsupport one off subscribe"), 1);
}

// A link's socket thread may hold what it reaches the app id's manager through while the job drops the
// manager: its next call goes to the manager the job has then, never to the dropped one.
TEST_F(SessionJobTimerTest, WhatALinkReachesTheManagerThroughOutlivesTheManager) {
  activateWithVideo();
  EXPECT_EQ(job->GetAppP2PManager(0), nullptr);
  MediaLinkP2PManager* port = job->GetAppP2PManager(kVideoApp);
  ASSERT_NE(port, nullptr);
  port->SetPeerType(1);
  ASSERT_TRUE(Access::HasP2PManager(job, kVideoApp));
  EXPECT_EQ(job->GetP2PManagerOfApp(kVideoApp)->getPeerType(), 1);
  job->DeleteP2PManager(kVideoApp);
  port->SetPeerType(2);
  EXPECT_EQ(job->GetP2PManagerOfApp(kVideoApp)->getPeerType(), 2);
  EXPECT_EQ(job->GetAppP2PManager(kVideoApp), port);
}

TEST_F(SessionJobTimerTest, EveryTwoHundredTicksEachVideoProxyGetsTheReceiverQualityReport) {
  activateWithVideo();
  const uint64_t other = uint64_t(7) << 32 | 4;
  ProtocolNotifyCurrentStream::StreamDataMap meta;
  meta[other] = {{10, 300000}};
  deliver(NewProtocolNotifyCurrentStream(7, kVideoApp, kSubSid, {other}, meta), kVideoApp);
  auto play = QualityStatisticsMgr::Find(kVideoApp, other);
  ASSERT_NE(play, nullptr);
  play->AddPlayCount(kPlayMediaVideo);
  play->AddPlayCount(kPlayMediaVideo);
  play->AddLateCount();
  play->AddPendingPacket(1, 1000);
  play->RemovePendingPacket(1, 1040);

  // Wi-Fi from the start, 3G for a while, Wi-Fi again: three changes; one return from the background.
  job->NotifyNetworkStateChange(1);
  tick(50);
  job->NotifyNetworkStateChange(3);
  tick(50);
  job->NotifyNetworkStateChange(1);
  SessionDataStore::Instance()->MarkForeground(now);
  tick(99);
  EXPECT_EQ(Access::NetworkSwitchCount(job), 3u);
  tick(1);
  EXPECT_EQ(Access::NetworkSwitchCount(job), 0u);
  ASSERT_TRUE(relay->waitForReport([](const auto& all) {
    for (const auto& r : all)
      if (r.uri == kQualityUri) return true;
    return false;
  }));
  auto reports = relay->reports(kQualityUri);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].transport, ProxyTransport::Tcp);
  EXPECT_EQ(reports[0].appId, kVideoApp);
  EXPECT_EQ(reports[0].userGroupId, uint64_t(kSubSid) << 32 | kVideoApp);
  ASSERT_EQ(reports[0].streamFigures.count(other), 1u);
  auto figures = reports[0].streamFigures[other];
  EXPECT_EQ(figures[300], 2u);
  EXPECT_EQ(figures[303], 1u);
  EXPECT_EQ(figures[307], 40u);
  EXPECT_EQ(figures[6], 300000u);
  EXPECT_EQ(figures[802], 0u);
  EXPECT_EQ(figures[803], 1u);
  EXPECT_EQ(figures[805], 3u);
  EXPECT_EQ(figures[808], 1u);
  EXPECT_EQ(reports[0].linkFigures.count(500), 1u);
  EXPECT_EQ(reports[0].linkFigures.count(800), 1u);
  EXPECT_EQ(reports[0].linkFigures.count(801), 1u);
  // The play figures started a new interval.
  EXPECT_EQ(play->GetPlayCount(kPlayMediaVideo), 0u);

  // Nothing changed: the next report, 200 ticks on, reads 0 for the changes.
  tick(200);
  ASSERT_TRUE(relay->waitForReport([](const auto& all) {
    int n = 0;
    for (const auto& r : all) n += r.uri == kQualityUri;
    return n == 2;
  }));
  reports = relay->reports(kQualityUri);
  ASSERT_EQ(reports.size(), 2u);
  figures = reports[1].streamFigures[other];
  EXPECT_EQ(figures[300], 0u);
  EXPECT_EQ(figures[805], 0u);
  EXPECT_EQ(figures[808], 0u);
}

// A session in peer-to-peer mode among viewers of the peer-to-peer loopback net (each a manager behind its
// own UDP socket): the session finds them through the video proxy, punches, takes sub-streams from them and
// serves them sub-streams of its own.
TEST_F(SessionJobTimerTest, APeerToPeerSessionExchangesVideoWithPeersThroughTheVideoProxysPeerList) {
  p2ptest::LoopbackNet net(clock());
  job->SwitchSubSid(p2ptest::kSub);
  activate();
  job->ForceMediaLinkAlive(p2ptest::kApp, true);
  MediaSrvAddr video = AddrOf(net.proxy);
  job->UpdateServerAddrs(p2ptest::kApp, &video, 1, 9, 2, 0);
  ASSERT_TRUE(runUntil([&] { return owner.of(kMJSessionMsgConnected).size() == 4; }));
  ASSERT_EQ(job->OpenVideoStream(p2ptest::kStream, p2ptest::kGroup), 0);
  job->NotifyNetworkStateChange(1);
  Access::Tick(job, PlatTickCountMs() + 5000);
  deliver(ProtocolUpdateVideoConfig2::New(p2ptest::kApp, std::map<uint8_t, uint32_t>{{25, 2}, {46, 1}, {47, 1}, {33, 1}}),
          p2ptest::kApp);
  ASSERT_TRUE(Access::InspectP2P(job, p2ptest::kApp).mode);
  ProtocolNotifyCurrentStream::StreamDataMap meta;
  meta[p2ptest::kStream] = {{10, 150000}};
  deliver(NewProtocolNotifyCurrentStream(p2ptest::kPublisher, p2ptest::kApp, p2ptest::kSub, {p2ptest::kStream}, meta),
          p2ptest::kApp);
  for (uint32_t uid : {201u, 202u, 203u}) net.add(uid);

  net.run(20000);
  const auto view = Access::InspectP2P(job, p2ptest::kApp);
  EXPECT_EQ(view.nodes, 4u);  // three peers and the proxy
  EXPECT_EQ(view.subscribed, 10u);
  EXPECT_GE(view.fromPeers, 5u);
  EXPECT_GT(view.videoFed, 500u);
  for (auto& c : net.clients) EXPECT_EQ(c->manager->nodeManager()->availableNodes().count(kUid), 1u) << c->uid;
  job->DeActiveSession();
  EXPECT_TRUE(runUntil(
      [] { return LinesStarting("MediaLink::MediaLink,") == LinesStarting("MediaLink::~MediaLink"); }));
}

namespace {

// The job that owned the audio device before the session: when told it lost the device, it has another
// thread take the session's lock (as a call on that thread would) and waits for that thread.
class YieldingJob : public MediaLibrary::MediaJobBase {
 public:
  explicit YieldingJob(MediaJobSessionImp* session)
      : MediaJobBase(kMediaJobTypeAudioPlayer, nullptr), session_(session) {
    SetState(kMediaJobStateActived);
  }
  ~YieldingJob() override {
    MediaJobMgr::Instance().ReleaseAudioDeviceOwnership(this);
    for (std::thread& other : others_) other.join();
  }
  int32_t OnAudioDeviceOwnershipChanged(bool toLost, MediaJobBase*) override {
    if (!toLost) return 0;
    ++told;
    auto done = std::make_shared<std::atomic<bool>>(false);
    others_.emplace_back([session = session_, done] {
      Access::HasP2PManager(session, 1);
      *done = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!*done && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    if (*done) ++reachedSession;
    return 0;
  }
  int32_t OnAudioDeviceAvailableChanged(int32_t) override { return 0; }
  int32_t OnApplicationEvent(int32_t, void*) override { return 0; }
  int told = 0;
  int reachedSession = 0;

 private:
  MediaJobSessionImp* session_;
  std::vector<std::thread> others_;
};

}  // namespace

// Two jobs that each told the other about the device under their own lock could deadlock.
TEST_F(SessionJobTest, ActivationTellsThePreviousDeviceOwnerWithoutHoldingTheSessionsLock) {
  YieldingJob previous(job);
  ASSERT_EQ(MediaJobMgr::Instance().RequestAudioDeviceOwnership(&previous), 0);
  activate();
  EXPECT_EQ(previous.told, 1);
  EXPECT_EQ(previous.reachedSession, 1);
  job->DeActiveSession();
}
