// The uploads end to end: voice and video packets leave through real media links to the loopback proxy,
// which acknowledges video, loses what a test tells it to, asks for voice again and answers a viewer's resend
// request from its cache. Logins and proxy answers arrive in real time; the upload's timing reads the manual
// clock.
#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "media/base/AnchorRegistry.h"
#include "media/base/MediaPlatform.h"
#include "media/base/PooledBuffer.h"
#include "media/codec/AudioCodec.h"
#include "media/codec/VideoCodec.h"
#include "media/link/AudioUpload.h"
#include "media/link/MediaLink.h"
#include "media/link/VideoUpload.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoiceText.h"
#include "media/startup/MediaStartup.h"
#include "platform/core/Dispatch.h"
#include "platform/device/InterfaceAddresses.h"
#include "testing/fixture/KivoTest.h"
#include "testing/peers/mediaproxy/UploadRelay.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/link/UploadTestSupport.h"

namespace {

using kivotest::MediaProxyPeer;
using kivotest::ProxyMessage;
using kivotest::UploadRelay;
using kivotest::UploadVideoPacket;
namespace uri = kivotest::proxyuri;

constexpr uint32_t kUid = 5150;
constexpr uint32_t kSid = 616;
constexpr uint32_t kVideoAppId = 15;
const std::string kCookie = "upload-cookie";

int destroyedLinks() {
  int n = 0;
  for (const auto& line : mediatest::Lines())
    if (line.text.rfind("MediaLink::~MediaLink", 0) == 0) ++n;
  return n;
}

// The owner of the links and the uploads, as the channel media session is: received acknowledgements and
// resend requests go to the uploads; every packet an upload delivers goes out on the link of its app id.
class UploadSession {
 public:
  static int32_t OnLinkEvent(int32_t, void* self, void*, int32_t value, void* buffer, bool final) {
    if (final || buffer == nullptr || value != kMediaLinkMsgProtocol) return 0;
    auto* session = static_cast<UploadSession*>(self);
    ProtocolBase* message = static_cast<MediaLinkMsgParam*>(buffer)->protocol;
    if (message == nullptr) return 0;
    const uint32_t u = message->GetUri();
    if (u == ProtocolVideoAck::kUri && session->video && session->video->IsStarted()) session->video->HandleAck(message);
    if ((u == ProtocolResendVoice::kUri || u == ProtocolResendVoice::kUri2) && session->audio &&
        session->audio->IsStarted())
      session->audio->HandleResend(message);
    return 0;
  }

  void Send(const UploadSendRequest& request) {
    MediaLink* link = request.appId == 0 ? audioLink : videoLink;
    if (link == nullptr) return;
    if ((request.socketKind == kUploadSocketAny || request.socketKind == kUploadSocketTcp) &&
        link->IsLinkReady(MediaLibrary::kSocketTypeTcp) && request.socketKind != kUploadSocketUdp) {
      link->SendProtocol(MediaLibrary::kSocketTypeTcp, request.packet);
    } else if ((request.socketKind == kUploadSocketAny || request.socketKind == kUploadSocketUdp) &&
               link->IsLinkReady(MediaLibrary::kSocketTypeUdp)) {
      link->SendProtocol(MediaLibrary::kSocketTypeUdp, request.packet);
    }
  }

  MediaLink* audioLink = nullptr;
  MediaLink* videoLink = nullptr;
  AudioUpload* audio = nullptr;
  VideoUpload* video = nullptr;
};

class UploadLoopbackTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
    platform::InterfaceAddress lo;
    lo.name = "lo0";
    lo.systemName = "lo";
    lo.flags = IFF_UP | IFF_RUNNING | IFF_LOOPBACK;
    lo.address = {127, 0, 0, 1};
    platform::InterfaceAddresses::setOverride(std::vector<platform::InterfaceAddress>{lo});
    ASSERT_TRUE(proxy.start({0}, {0}));
    linkOwner = AnchorRegistryAdd(&UploadSession::OnLinkEvent, &session);
    owner.setHook([this](const UploadSendRequest& request) { session.Send(request); });
    destroyedBefore = destroyedLinks();
  }

  void TearDown() override {
    audioUpload.Stop();
    videoUpload.Stop();
    int released = 0;
    for (MediaLink* link : {session.audioLink, session.videoLink}) {
      if (link == nullptr) continue;
      link->Release();
      ++released;
    }
    EXPECT_TRUE(runUntil([&] { return destroyedLinks() >= destroyedBefore + released; }));
    owner.setHook(nullptr);
    proxy.stop();
    AnchorRegistryRemove(linkOwner, &session);
    platform::InterfaceAddresses::setOverride(std::nullopt);
    KivoTest::TearDown();
  }

  MediaLink* LogIn(uint32_t appId) {
    auto* link = new MediaLink(kUid, appId, kSid, 0, 1, kCookie.data(), uint32_t(kCookie.size()), appId ? 2 : 0,
                               linkOwner, nullptr);
    MediaLibrary::MediaSrvAddr addr;
    addr.ip = proxy.address();
    addr.tcpPorts[addr.tcpPortCount++] = proxy.tcpPorts()[0];
    addr.udpPorts[addr.udpPortCount++] = proxy.udpPorts()[0];
    link->UpdateSrvAddrs({addr});
    EXPECT_TRUE(link->EnableLogin(true, false));
    EXPECT_TRUE(runUntil([&] { return link->GetLinkState() == kLinkStateUDPLogined; }));
    return link;
  }

  // Moves the clock and lets what fell due on the queues run.
  void Advance(uint32_t ms) {
    clock().advance(std::chrono::milliseconds(ms));
    platform::DispatchQueue::drainAll();
  }

  void Queue(const std::vector<std::pair<uint32_t, size_t>>& units, uint8_t seed = 1) {
    auto* array = static_cast<MediaLibrary::VideoEncodedData*>(
        AllocBuffer(uint32_t(units.size() * sizeof(MediaLibrary::VideoEncodedData)), true));
    for (size_t i = 0; i < units.size(); ++i) {
      auto* data = static_cast<uint8_t*>(AllocBuffer(uint32_t(units[i].second), false));
      for (size_t b = 0; b < units[i].second; ++b) data[b] = uint8_t(seed + b);
      if (units[i].first == kVideoUnitSps) std::memcpy(data, "\x67\x42\xC0\x1E", 4);
      array[i] = {units[i].first, 40, 40, uint32_t(units[i].second), data};
    }
    VideoEncodedFrame frame{int32_t(units.size()), array};
    videoUpload.InputVideo(&frame);
  }
  // Queues the units and waits until the proxy has seen `arrivals` video packets in all.
  bool QueueAndAwait(const std::vector<std::pair<uint32_t, size_t>>& units, size_t arrivals) {
    Queue(units);
    return runUntil([&] { return relay.videoArrivals().size() >= arrivals; });
  }

  MediaProxyPeer proxy;
  UploadRelay relay{proxy};
  UploadSession session;
  uploadtest::RecordingUploadOwner owner;
  AudioUpload audioUpload{owner.anchor(), kUid, kSid};
  VideoUpload videoUpload{owner.anchor(), kUid};
  int32_t linkOwner = -1;
  int destroyedBefore = 0;
};

TEST_F(UploadLoopbackTest, VoiceReachesTheProxyOverUdpAndIsSentAgainWhenTheProxyAsks) {
  session.audioLink = LogIn(0);
  session.audio = &audioUpload;
  MediaLibrary::AudioStreamFormat record{};
  record.formatCode = MediaLibrary::kFormatCodePCM;
  record.sampleRate = 16000;
  record.channels = 1;
  record.bitsPerSample = 16;
  record.samplesPerFrame = 320;
  record.reserved2 = 4;
  record.reserved3 = 3;
  ASSERT_EQ(audioUpload.Start(record), 0);
  Advance(kAudioUploadStepMs);
  const uint32_t first = AudioUpload::PeekVoiceSequence();
  const uint32_t stamp = PlatTickCountMs();

  // 0.4 s of a tone: five steps, ten packets.
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 6400; ++i) {
    const int16_t v = int16_t(std::lround(6000 * std::sin(2 * M_PI * 300 * i / 16000.0)));
    pcm.push_back(uint8_t(v));
    pcm.push_back(uint8_t(uint16_t(v) >> 8));
  }
  audioUpload.InputAudio(pcm.data(), uint32_t(pcm.size()));
  ASSERT_TRUE(proxy.waitFor([](const std::vector<ProxyMessage>& all) {
    return std::count_if(all.begin(), all.end(), [](const ProxyMessage& m) { return m.uri == uri::kVoiceFrames; }) >= 10;
  }));
  const auto voices = proxy.receivedUri(uri::kVoiceFrames);
  ASSERT_EQ(voices.size(), 10u);
  for (size_t i = 0; i < voices.size(); ++i) {
    EXPECT_EQ(voices[i].transport, kivotest::ProxyTransport::Udp);
    const auto v = kivotest::decodeUploadVoice(voices[i].packet);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->seq, first + 2 * i);
    EXPECT_EQ(v->timestamp, stamp + 40 * i);
    EXPECT_EQ(v->codec, 3);
  }

  // The proxy asks for a run of four numbers from an odd one: the three packets from the even number below.
  ASSERT_TRUE(relay.askVoiceResend(voices.back(), 777, kUid, first + 3, 4));
  ASSERT_TRUE(proxy.waitFor([](const std::vector<ProxyMessage>& all) {
    return std::count_if(all.begin(), all.end(), [](const ProxyMessage& m) { return m.uri == uri::kVoiceFrames; }) >= 13;
  }));
  const auto again = proxy.receivedUri(uri::kVoiceFrames);
  ASSERT_EQ(again.size(), 13u);
  EXPECT_EQ(again[10].packet, voices[1].packet);
  EXPECT_EQ(again[11].packet, voices[2].packet);
  EXPECT_EQ(again[12].packet, voices[3].packet);
}

TEST_F(UploadLoopbackTest, VideoIsAcknowledgedResentOnLossAndServedToViewersFromTheProxyCache) {
  session.videoLink = LogIn(kVideoAppId);
  session.video = &videoUpload;
  videoUpload.SetStreamMeta(0, 0, 150000);
  ASSERT_TRUE(videoUpload.Start(kSid, kVideoAppId));
  ASSERT_TRUE(runUntil([&] { return proxy.countUri(uri::kStreamNotify) == 1; }));
  const auto notify = proxy.receivedUri(uri::kStreamNotify)[0];
  EXPECT_EQ(notify.transport, kivotest::ProxyTransport::Tcp);
  ASSERT_TRUE(kivotest::decodeStreamNotify(notify.packet).has_value());
  EXPECT_EQ(kivotest::decodeStreamNotify(notify.packet)->meta[videoUpload.GetStartedStreamId()][10], 150000u);

  // A key frame of 2,000 bytes behind its parameter sets: three packets, each acknowledged.
  const uint32_t first = PeekVideoSequence();
  ASSERT_TRUE(QueueAndAwait({{kVideoUnitSps, 10}, {kVideoUnitPps, 4}, {kVideoUnitIdr, 2000}}, 3));
  ASSERT_TRUE(runUntil([&] { return relay.acksSent() == 3 && videoUpload.SendListLength() == 0; }));
  EXPECT_EQ(relay.videoTaken(), (std::set<uint32_t>{first, first + 2, first + 4}));

  // The proxy loses the first arrival of the middle packet of the next frame; the acknowledgements of the
  // others leave it waiting until twice the round trip has passed, then it is sent again and taken.
  const uint32_t lost = PeekVideoSequence() + 2;
  relay.setArrivalPlan([lost](const UploadVideoPacket& p, uint32_t earlier) { return p.seq != lost || earlier > 0; });
  ASSERT_TRUE(QueueAndAwait({{kVideoUnitP, 2000}}, 6));
  ASSERT_TRUE(runUntil([&] { return relay.acksSent() == 5 && videoUpload.SendListLength() == 1; }));
  const uint32_t rtt = videoUpload.RoundTripEstimate();
  EXPECT_EQ(rtt, 100u);
  Advance(2 * rtt + 1);
  ASSERT_TRUE(QueueAndAwait({{kVideoUnitP, 30}}, 8));
  ASSERT_TRUE(runUntil([&] { return videoUpload.SendListLength() == 0; }));
  const auto arrivals = relay.videoArrivals();
  const UploadVideoPacket& resent = arrivals[6];
  EXPECT_EQ(resent.seq, lost);
  EXPECT_EQ(resent.playTime, 255);
  EXPECT_EQ(arrivals[7].seq, lost + 4);
  EXPECT_TRUE(relay.videoTaken().count(lost));

  // A viewer asks the proxy for the key frame's first packet: it comes from the cache, marked as resent.
  const int viewer = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(viewer, 0);
  timeval limit{5, 0};
  setsockopt(viewer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = proxy.address();
  to.sin_port = htons(proxy.udpPorts()[0]);
  ProtocolVideoResend* ask = NewProtocolVideoResend(ProtocolVideoResend::kUri3, videoUpload.GetStartedStreamId(),
                                                    kVideoAppId, kSid, first, 999, 0);
  ASSERT_NE(ask, nullptr);
  std::string bytes(ask->GetBufferSize(), '\0');
  bytes.resize(ask->Serialize(bytes.data(), uint32_t(bytes.size())));
  ReleaseProtocol(ask);
  ASSERT_EQ(sendto(viewer, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
            ssize_t(bytes.size()));
  char answer[2048];
  const ssize_t got = recv(viewer, answer, sizeof(answer), 0);
  close(viewer);
  ASSERT_GT(got, 0);
  const auto served = kivotest::decodeUploadVideo(std::string(answer, size_t(got)));
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->seq, first);
  EXPECT_EQ(served->timestamp, 0u);
  EXPECT_EQ(served->frameNum, 3);
  EXPECT_EQ(relay.resendsAnswered(), 1u);
}

TEST_F(UploadLoopbackTest, FramesAreDroppedWhileTheProxyLeavesTooManyPacketsUnacknowledged) {
  session.videoLink = LogIn(kVideoAppId);
  session.video = &videoUpload;
  ASSERT_TRUE(videoUpload.Start(kSid, kVideoAppId));
  relay.setAcknowledging(false);
  // Warm-up: a key frame of 10,000 bytes (11 packets) and 59 frames of 3,000 (4 packets each): 247 waiting,
  // above the 180 packets of six seconds of average frames.
  // Frames go one at a time, so no burst overflows the proxy's socket.
  ASSERT_TRUE(QueueAndAwait({{kVideoUnitIdr, 10000}}, 11));
  for (size_t i = 1; i < 60; ++i) ASSERT_TRUE(QueueAndAwait({{kVideoUnitP, 3000}}, 11 + 4 * i));
  ASSERT_TRUE(runUntil([&] { return videoUpload.SendListLength() == 247; }));

  // Non-key frames are dropped now; a key frame still goes out.
  const uint32_t passes = videoUpload.PassCount();
  Queue({{kVideoUnitP, 3000}, {kVideoUnitP, 3000}, {kVideoUnitIdr, 10000}});
  ASSERT_TRUE(runUntil([&] { return videoUpload.PassCount() > passes; }));
  EXPECT_EQ(videoUpload.SendListLength(), 258u);
  ASSERT_TRUE(runUntil([&] { return relay.videoArrivals().size() == 258; }));
  EXPECT_EQ(relay.videoArrivals().back().frameNum, 11);

  // The proxy acknowledges again: the waiting packets go out once more after twice the round trip and are
  // acknowledged (or given up after their fourth resend); with the backlog gone frames are sent again.
  relay.setAcknowledging(true);
  for (int round = 0; round < 5 && videoUpload.SendListLength() > 0; ++round) {
    const uint32_t before = videoUpload.PassCount();
    Advance(1001);
    Queue({{kVideoUnitP, 30}});
    ASSERT_TRUE(runUntil([&] { return videoUpload.PassCount() > before; }));
    runUntil([&] { return videoUpload.SendListLength() == 0; }, std::chrono::milliseconds(500));
  }
  ASSERT_EQ(videoUpload.SendListLength(), 0u);
  const size_t before = relay.videoArrivals().size();
  Queue({{kVideoUnitP, 3000}});
  ASSERT_TRUE(runUntil([&] { return relay.videoArrivals().size() == before + 4; }));
}

}  // namespace
