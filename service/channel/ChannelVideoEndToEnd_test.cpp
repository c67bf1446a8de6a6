// Channel video and the own live end to end: the real channel model and channel session facade against the
// loopback front end and the loopback media proxy. A scripted publisher's stream is announced, opened,
// drawn in the video view and closed; an own live's camera pictures are encoded, uploaded to the proxy and
// relayed to a viewer.
#include <gtest/gtest.h>

#include <fstream>

#include "media/protocol/ProtocolFactory.h"
#include "media/protocol/StreamControl.h"
#include "platform/video/Camera.h"
#include "testing/peers/mediaproxy/ChannelRelay.h"
#include "testing/peers/mediaproxy/ChannelTestClient.h"
#include "testing/peers/mediaproxy/ScriptedPublisher.h"
#include "testing/peers/mediaproxy/UploadRelay.h"
#include "testing/support/service/channel/ChannelVideoTestSupport.h"

namespace {

using KvProtos::KvProto;
constexpr uint32_t A = 10001;  // the signed-in user
constexpr uint32_t kBob = 20002;
constexpr uint32_t kApp = 5;

std::string serialize(ProtocolBase* message) {
  std::string out(message->GetBufferSize(), '\0');
  out.resize(message->Serialize(out.data(), uint32_t(out.size())));
  ReleaseProtocol(message);
  return out;
}

class ChannelVideoEndToEndTest : public channeltest::ChannelVideoTest {
 protected:
  void SetUp() override {
    ChannelVideoTest::SetUp();
    relay = std::make_unique<kivotest::ChannelRelay>(proxy);
    proxy.setLogin([](const kivotest::ProxyMessage&) {
      kivotest::ProxyLoginPlan plan;
      plan.recorderPort = 4321;
      return plan;
    });
  }

  // Waits in real time for the peers while the manual clock moves the media jobs' delayed work on.
  bool waitWithClock(const std::function<bool()>& pred, int rounds = 400) {
    for (int i = 0; i < rounds; ++i) {
      runFor(0.02);
      if (pred()) return true;
      runUntil(pred, std::chrono::milliseconds(25));
      if (pred()) return true;
    }
    return false;
  }

  kivotest::PeerVideoApp videoApp(uint32_t appId, uint32_t subsid) {
    kivotest::PeerVideoApp app;
    app.appId = appId;
    app.userGroupId = uint64_t(subsid) << 32 | appId;
    app.newProtocol = true;
    app.proxies = {videoProxy()};
    app.timestamp = kTimestamp;
    return app;
  }

  // The statistics acts the client sent over the front-end link, with their application ids.
  std::vector<std::pair<std::string, int64_t>> videoActs() const {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& r : peer.receivedOfType(KvProto::UPLOAD_STATISTICS))
      for (const auto& pack : r.proto.upload_statistics().packs())
        if (pack.act().rfind("sjkivochvideo", 0) == 0) out.emplace_back(pack.act(), pack.p1());
    return out;
  }

  int statusOf(uint32_t uid) {
    auto status = channel().getChannelUserVideoStatus(uid);
    return status ? status->videoStatus : -1;
  }

  // Declared after the proxy: it goes first, once the proxy has stopped in TearDown.
  std::unique_ptr<kivotest::ChannelRelay> relay;
};

TEST_F(ChannelVideoEndToEndTest, APublishersStreamIsPreparedOpenedDrawnAndClosed) {
  relay->setSubChannel(A, kLobby);
  enterLobby();
  kivotest::VideoPublisherConfig config;
  config.uid = kBob;
  config.subSid = kLobby;
  config.appId = kApp;
  kivotest::ScriptedVideoPublisher publisher(*relay, config);
  ASSERT_TRUE(publisher.open());
  // The publisher is on air before anyone subscribes.
  while (publisher.framesSent() == 0) ASSERT_TRUE(publisher.step());

  // The lobby's video is prepared; the same application named for another sub-channel changes nothing.
  ASSERT_TRUE(video().pushVideoInfo(0, videoApp(kApp, kLobby)));
  ASSERT_TRUE(video().pushVideoInfo(0, videoApp(kApp, kLocked)));
  ASSERT_TRUE(video().pushVideoStreams(kLobby, {{publisher.streamId(), kApp}}));
  ASSERT_TRUE(waitPosted(kChannelVideoStreamArrived));
  EXPECT_EQ(channel().videoUserGroupId(kApp), publisher.userGroupId());
  const auto info = channel().getVideoInfoByUid(kBob);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->streamId(), publisher.streamId());
  EXPECT_EQ(info->userGroupId(), publisher.userGroupId());

  // Opened into the primary surface: loading, then playing with the first picture drawn.
  auto view = channel().createVideoViewWithSize({320, 240}, 0);
  ASSERT_NE(view, nullptr);
  channel().setAutoPlayVideo(false);
  const size_t changes = countOf(kChannelVideoStatusChangedNotification);
  channel().openVideo(info, true);
  EXPECT_EQ(statusOf(kBob), ChannelUserVideoStatus::kLoading);
  EXPECT_EQ(countOf(kChannelVideoStatusChangedNotification), changes + 1);
  EXPECT_TRUE(channel().autoPlayVideo());
  ASSERT_TRUE(waitWithClock([&] { return relay->subscriptions(A, kApp).count(publisher.streamId()) == 1; }))
      << "the stream was not subscribed";
  ASSERT_TRUE(waitWithClock([&] {
    publisher.step();
    return statusOf(kBob) == ChannelUserVideoStatus::kPlaying;
  })) << "no picture was drawn";
  EXPECT_EQ(countOf(kChannelVideoStatusChangedNotification), changes + 2);
  EXPECT_TRUE(view->primaryVideoStarted());
  EXPECT_EQ(view->primaryVideoInfo(), info);
  // Opening what the surface already plays does nothing.
  channel().openVideo(info, true);
  EXPECT_EQ(statusOf(kBob), ChannelUserVideoStatus::kPlaying);

  // Closed for the user: his status goes, automatic play stops, and both acts were reported.
  channel().closeVideoOfUid(kBob);
  EXPECT_EQ(channel().getChannelUserVideoStatus(kBob), nullptr);
  EXPECT_FALSE(channel().autoPlayVideo());
  EXPECT_EQ(countOf(kChannelVideoStatusChangedNotification), changes + 3);
  // A first-picture report still on its way from the media thread when the video was closed.
  ASSERT_NE(channel().core().channelSession(), nullptr);
  channel().core().channelSession()->delegate()->onChannelSessionVideoStreamStartedOfUserGroupId(
      publisher.userGroupId(), {publisher.streamId()});
  EXPECT_EQ(channel().getChannelUserVideoStatus(kBob), nullptr);
  EXPECT_EQ(countOf(kChannelVideoStatusChangedNotification), changes + 3);
  ASSERT_TRUE(waitWithClock([&] { return videoActs().size() >= 2; }));
  EXPECT_EQ(videoActs().front(), (std::pair<std::string, int64_t>{"sjkivochvideoplay", kApp}));
  EXPECT_EQ(videoActs().back(), (std::pair<std::string, int64_t>{"sjkivochvideostop", kApp}));

  channel().releaseVideoView();
  EXPECT_TRUE(waitPosted(kVideoViewReleasedNotification));
  publisher.stop(false);
}

// After a rejoin the room can open the stream before the front end names the video servers: the job turns
// that open down, and the stream is opened and subscribed once the servers arrive.
TEST_F(ChannelVideoEndToEndTest, AStreamOpenedBeforeItsVideoServersArriveIsSubscribedWhenTheyDo) {
  relay->setSubChannel(A, kLobby);
  enterLobby();
  kivotest::VideoPublisherConfig config;
  config.uid = kBob;
  config.subSid = kLobby;
  config.appId = kApp;
  kivotest::ScriptedVideoPublisher publisher(*relay, config);
  ASSERT_TRUE(publisher.open());
  while (publisher.framesSent() == 0) ASSERT_TRUE(publisher.step());

  ASSERT_TRUE(video().pushVideoStreams(kLobby, {{publisher.streamId(), kApp}}));
  ASSERT_TRUE(waitPosted(kChannelVideoStreamArrived));
  const auto info = channel().getVideoInfoByUid(kBob);
  ASSERT_TRUE(info.has_value());
  auto view = channel().createVideoViewWithSize({320, 240}, 0);
  ASSERT_NE(view, nullptr);
  channel().openVideo(info, true);
  EXPECT_EQ(statusOf(kBob), ChannelUserVideoStatus::kLoading);
  auto session = channel().core().channelSession();
  ASSERT_NE(session, nullptr);
  runFor(1);
  EXPECT_FALSE(session->isVideoOpenedOfStreamId(info->streamId(), info->userGroupId()));

  ASSERT_TRUE(video().pushVideoInfo(0, videoApp(kApp, kLobby)));
  ASSERT_TRUE(waitWithClock([&] { return relay->subscriptions(A, kApp).count(publisher.streamId()) == 1; }))
      << "the stream was not subscribed";
  EXPECT_TRUE(session->isVideoOpenedOfStreamId(info->streamId(), info->userGroupId()));
  ASSERT_TRUE(waitWithClock([&] {
    publisher.step();
    return statusOf(kBob) == ChannelUserVideoStatus::kPlaying;
  })) << "no picture was drawn";
  EXPECT_TRUE(view->primaryVideoStarted());
  EXPECT_EQ(view->primaryVideoInfo(), info);
  channel().releaseVideoView();
  publisher.stop(false);
}

TEST_F(ChannelVideoEndToEndTest, AnOwnLivesCameraPicturesReachTheProxyAndAViewer) {
  // The camera reads a clip of moving stripes.
  constexpr int kWidth = 176, kHeight = 144, kPictures = 12;
  const std::string clip = home() + "/camera.yuv";
  {
    std::ofstream out(clip, std::ios::binary);
    for (int n = 0; n < kPictures; ++n) {
      std::string picture(size_t(kWidth) * kHeight * 3 / 2, char(128));
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          picture[size_t(y) * kWidth + x] = char(((x + n * 4) / 16 % 2) ? 200 : 40);
      out.write(picture.data(), std::streamsize(picture.size()));
    }
  }
  ASSERT_TRUE(platform::video::CameraHardware::sharedObject().setYuvFile(clip, kWidth, kHeight));
  kivotest::UploadRelay uploads(proxy);  // acknowledges the upload; the channel relay passes it on
  relay->setSubChannel(A, kLiveSub);
  relay->setSubChannel(kBob, kLiveSub);
  loginAlice();

  auto preview = channel().createVideoPreview({kWidth, kHeight}, 1);
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(log->contains("video watermark not set"));
  EXPECT_TRUE(channel().switchCamera(1));
  EXPECT_TRUE(channel().switchCamera(0));
  EXPECT_TRUE(channel().setCameraFlashlightMode(0));
  EXPECT_FALSE(channel().startVideoRecord());  // no live yet
  startLive();
  ASSERT_TRUE(video().pushVideoInfo(0, videoApp(kLiveApp, kLiveSub)));
  ASSERT_TRUE(runUntil([&] { return channel().videoUserGroupId(kLiveApp).has_value(); }));
  ASSERT_TRUE(channel().startVideoRecord());

  // The broadcast is registered with its programme and its encoded pictures arrive, acknowledged.
  const uint64_t group = uint64_t(kLiveSub) << 32 | kLiveApp;
  ASSERT_TRUE(waitWithClock([&] {
    size_t mine = 0;
    for (const auto& packet : uploads.videoArrivals()) mine += packet.uid == A && packet.userGroupId == group;
    return mine >= 5;
  })) << "no camera picture reached the proxy";
  EXPECT_GT(uploads.acksSent(), 0u);
  bool registered = false;
  for (const auto& m : proxy.receivedUri(kivotest::proxyUri(10502)))
    registered = registered || m.packet.find("7_evening") != std::string::npos;
  EXPECT_TRUE(registered);

  // A viewer in the live's sub-channel subscribes to the broadcast and receives its packets.
  ASSERT_TRUE(waitWithClock([&] { return !proxy.receivedUri(kivotest::proxyuri::kStreamNotify).empty(); }));
  auto notice =
      kivotest::decodeStreamNotify(proxy.receivedUri(kivotest::proxyuri::kStreamNotify).at(0).packet);
  ASSERT_TRUE(notice.has_value());
  ASSERT_FALSE(notice->streams.empty());
  const uint64_t stream = *notice->streams.begin();
  EXPECT_EQ(stream >> 32, A);
  kivotest::ChannelTestClient viewer(kBob);
  ASSERT_TRUE(viewer.login(kLiveApp, proxy.address(), proxy.tcpPorts().at(0), proxy.udpPorts().at(0), kLive,
                           kLiveSub));
  ASSERT_TRUE(viewer.sendTcp(
      kLiveApp, serialize(NewProtocolSubscribeStream2(stream, kBob, kLiveApp, kLiveSub, true, 0))));
  bool relayed = false;
  ASSERT_TRUE(waitWithClock([&] {
    relayed = relayed || viewer.waitUri(kLiveApp, kivotest::proxyuri::kVideoUpload, 20).has_value();
    return relayed;
  })) << "the viewer got none of the broadcast";

  // Pause, resume and stop.
  channel().videoLivePause();
  EXPECT_EQ(channel().liveState(), ChannelModel::kLivePaused);
  ASSERT_NE(channel().videoLiveResume({kWidth, kHeight}, 1), nullptr);
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveLiving);
  channel().videoLiveStop();
  EXPECT_EQ(channel().liveState(), ChannelModel::kLiveNone);
  ASSERT_TRUE(waitForRequests(KvProto::VIDEO_STOP_REQ, 1));
}

}  // namespace
