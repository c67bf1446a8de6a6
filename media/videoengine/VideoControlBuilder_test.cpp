/*
 * Checks the builder and then uses the hub it makes together with real neighbours: the relay
 * handler, the encoder and the send window. A fixture owns the fake collaborators, and filled()
 * gives a builder with every slot set, from which a test can clear or replace some. The last tests
 * cover the message listener and the deletion of raw pointers at tear-down. Hubs keep plain
 * pointers to the fixture's members, so they must not outlive the test body.
 */
#include "media/videoengine/VideoControlBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/runtime/MachClock.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/SafeDelete.h"
#include "media/runtime/SharedRecords.h"
#include "testing/support/media/videoengine/ControlTestSupport.h"
#include "media/videoengine/MediaTransmissionHandler.h"
#include "media/videoengine/MsgListener.h"
#include "media/videoengine/OnPacketSendDoneListener.h"
#include "media/videoengine/P2pHolePuncher.h"
#include "media/videoengine/RTOProvider.h"
#include "media/videoengine/SendWindow.h"
#include "media/videoengine/StatRecords.h"
#include "media/videoengine/VideoControl.h"
#include "media/videoengine/VideoEncoder.h"
#include "media/videoengine/VideoId.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace {

using videosdk::VideoControlBuilder;

class ComponentGraphTest : public kivotest::KivoTest {
 protected:
  // Returned by value, so every call starts from a complete builder and a slot cleared in one case
  // does not carry over to the next. The one fake connection fills three roles: raw sender, RTO
  // provider and traffic counters.
  VideoControlBuilder filled() {
    VideoControlBuilder b;
    b.setRawDataSender(&conn)
        .setRtoProvider(&conn)
        .setVideoEncoder(&encoder)
        .setVideoSender(&sender)
        .setVideoReceiver(&receiver)
        .setNetStatProvider(&conn)
        .setVideoId(&id)
        .setPlayedFrameCounter(&played);
    return b;
  }
  videotest::FakeConnection conn;
  videotest::FakeSender sender;
  videotest::FakeReceiver receiver;
  videotest::FakeEncoder encoder;
  videosdk::VideoId id;
  std::atomic<uint32_t> played{0};
};

TEST_F(ComponentGraphTest, BuildsOnlyWithEveryCollaborator) {
  // The temporary builder is gone after this statement; the hub goes on working because it was
  // handed the fixture's pointers, not the builder's.
  auto control = filled().build();
  ASSERT_NE(control, nullptr);
  // These are the values of a hub on which init() has not been called.
  EXPECT_EQ(control->getCodeRate(), 1000u);
  EXPECT_EQ(control->getFrameRate(), 5u);
  EXPECT_EQ(control->getIFrameVal(), 5u);
  EXPECT_EQ(control->getSendWindowSize(), 12u);

  // Each pass clears one of the eight slots; the value 7 falls to the default branch. A slot left
  // out of the check in build() would show up here as a non-null hub.
  for (int missing = 0; missing < 8; ++missing) {
    kivotest::LogCapture log;
    VideoControlBuilder b = filled();
    switch (missing) {
      case 0:
        b.setRawDataSender(nullptr);
        break;
      case 1:
        b.setRtoProvider(nullptr);
        break;
      case 2:
        b.setVideoEncoder(nullptr);
        break;
      case 3:
        b.setVideoSender(nullptr);
        break;
      case 4:
        b.setVideoReceiver(nullptr);
        break;
      case 5:
        b.setNetStatProvider(nullptr);
        break;
      case 6:
        b.setVideoId(nullptr);
        break;
      default:
        b.setPlayedFrameCounter(nullptr);
        break;
    }
    EXPECT_EQ(b.build(), nullptr) << missing;
    EXPECT_TRUE(log.contains("invalid state for creating VideoControl")) << missing;
  }
}

// The built hub serves peer command 1 through the relay handler.
TEST_F(ComponentGraphTest, RelayedReportReachesTheBuiltHub) {
  auto control = filled().build();
  videosdk::MediaTransmissionHandler relay;
  // The relay is given a plain pointer. It is declared after the hub and therefore destroyed
  // before it.
  relay.registerPeerCmd(videosdk::VideoControl::kPeerStatCmd, control.get());
  videosdk::PeerStat report;
  report.rto = 456;
  // The command takes the report's address and the envelope takes the command's, so both locals
  // must stay alive until the packet has been built.
  const videosdk::PayloadPeerCmd<videosdk::PeerStat> command(1, &report);
  PMediaTransmissionData envelope;
  envelope.payload = &command;
  kivomobile::core::Sender packet(PMediaTransmissionData::uri, envelope);
  packet.finish();
  EXPECT_TRUE(relay.onData(int(PMediaTransmissionData::uri), packet.packetData(), packet.packetLength()));
  EXPECT_EQ(control->rtoProvider()->rto(), 456);
}

// A sender whose send window is the plain window of the engine.
class WindowSender : public videotest::FakeSender,
                     private videosdk::RTOProvider,
                     private videosdk::OnPacketSendDoneListener {
 public:
  // The hub sees the window only through these three calls: it sets the limit, reads the free
  // count and clears the window on a reset.
  int32_t emptyFrameSize() override { return window.getFreeFrameCount(); }
  void setFrameCountLimit(int frames) override { window.setFrameCountLimit(frames); }
  void resetSendWindow() override { window.clear(); }
  // The sender passes itself twice, once as RTO source and once as send-done listener. Both bases
  // are private, so the conversion works only inside the class, and both are already constructed
  // when this member is.
  videosdk::SendWindow window{this, this};

 private:
  // The same 300 ms that the test gives the fake connection, so the window and the hub work from
  // one RTO.
  int32_t rto() override { return 300; }
  void onPacketSendDone(const std::shared_ptr<videosdk::PPackVideoStreamData>&) override {}
};

// One pass of the built hub sets the real encoder's parameters and the real send window's limit.
TEST_F(ComponentGraphTest, BuiltHubDrivesTheEncoderAndTheSendWindow) {
  kivomobile::MachClock::instance()->tick();
  clock().advance(std::chrono::seconds(1));
  videosdk::VideoEncoder realEncoder;
  WindowSender windowSender;
  VideoControlBuilder b = filled();
  // Replaces the two fakes that filled() had put in; the other six stay.
  auto control = b.setVideoEncoder(&realEncoder).setVideoSender(&windowSender).build();
  ASSERT_NE(control, nullptr);
  // Encoder and hub refer to each other. The hub needs the encoder to be built, so the way back is
  // set only afterwards.
  realEncoder.setVideoControl(control.get());
  realEncoder.setSender(&windowSender);
  control->init(150000, 7);
  realEncoder.updateParams(7, 150000, 15, false, 7);
  conn.rtoMs = 300;
  // Four collections give three whole intervals of 37500 bytes in 3 s, which is 100 kbit/s.
  for (int i = 0; i < 4; ++i) {
    clock().advance(std::chrono::seconds(3));
    windowSender.bytesNoDup += 37500;
    control->collectMyStat(-1.0f, -1.0f);
  }
  videosdk::PeerStat peer;
  peer.playPktLossRate = 0.005f;  // clean: step up from the encoder's rate
  peer.playPktCodeRate = 140000;
  peer.recvPktCodeRate = 150000;
  // The third report completes the peer's mean, and only then is the rate raised: 150000 + 10000 =
  // 160000, which maps to 8 frames/s.
  for (int i = 0; i < 3; ++i) control->onRecvPeerStat(peer);

  int32_t codec, frameRate, codeRate, width, height, iFrameVal;
  realEncoder.getParams(codec, frameRate, codeRate, width, height, iFrameVal);
  EXPECT_EQ(codeRate, 160000);
  EXPECT_EQ(frameRate, 8);
  // The interval the earlier passes gave the encoder (5), scaled from its 7 frames/s to 8.
  EXPECT_EQ(iFrameVal, 5 * 8 / 7);
  // 8 frames/s over four RTOs of 300 ms, plus one.
  EXPECT_EQ(control->getSendWindowSize(), 10u);
  // The hub's figure must also have arrived in the real window: 8 x 1.2 s = 9.6, plus one, cut to
  // 10, and all of it free because nothing was sent.
  EXPECT_EQ(windowSender.emptyFrameSize(), 10);
}

TEST_F(ComponentGraphTest, MessagesReachTheHostOnlyWhenItListens) {
  kivotest::LogCapture log;
  videosdk::MsgListener listener;
  listener.sendMsg(videosdk::kMsgConnected);  // only logged
  EXPECT_TRUE(log.contains("### videosdk msg callback, code=0"));
  std::vector<int> codes;
  listener.setMsgHandler([&codes](int code) { codes.push_back(code); });
  listener.sendMsg(videosdk::kMsgLowQuality);
  listener.sendMsg(videosdk::kMsgRegetAddresses);
  // The first message, sent before a handler was set, is not delivered later: only the two sent
  // afterwards appear.
  EXPECT_EQ(codes, (std::vector<int>{5, 8}));
}

TEST_F(ComponentGraphTest, TearDownClearsEachPointer) {
  // Ownership leaves the unique_ptr here, because SafeDelete works on a raw pointer, which it
  // deletes and then sets to null.
  auto* control = filled().build().release();
  videosdk::MsgListener messages;
  auto* puncher = new videosdk::P2pHolePuncher(nullptr, &id, &messages);
  auto* relay = new videosdk::MediaTransmissionHandler;
  auto* board = new videosdk::CodeRateStat;
  SafeDelete(control);
  SafeDelete(puncher);
  SafeDelete(relay);
  SafeDelete(board);
  EXPECT_EQ(control, nullptr);
  EXPECT_EQ(puncher, nullptr);
  EXPECT_EQ(relay, nullptr);
  EXPECT_EQ(board, nullptr);
  SafeDelete(control);  // a second step finds nothing
  EXPECT_EQ(control, nullptr);
}

}  // namespace
