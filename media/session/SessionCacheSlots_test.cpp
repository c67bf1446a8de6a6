// The speakers' cache slots on their own: slots taken in order and found by speaker, a ninth speaker refused,
// an emptied slot taken again, the opened streams counted over all slots, and pulls through empty or
// out-of-range slots answering nothing.
#include "media/session/SessionCacheSlots.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/cache/SessionStreamCache.h"
#include "media/protocol/ProtocolFactory.h"
#include "media/session/SessionDataStore.h"
#include "media/session/SessionNetPacketParse.h"
#include "media/session/SessionResult.h"
#include "media/session/SynTimeTable.h"
#include "media/startup/MediaStartup.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/session/SessionTestSupport.h"

namespace {

class RecordingTarget : public SessionCacheSlots::RenderTarget {
 public:
  MediaLibrary::ObserverAnchor* RenderOwner() override { return nullptr; }
  void* RenderSender() override { return this; }
  uint32_t RenderSubSid() override { return 5; }
};

class SessionCacheSlotsTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary(DefaultMediaStartup());
  }
  void TearDown() override {
    for (int32_t i = 0; i < kSessionCacheSlots; ++i) SessionCacheSlots::Free(slots.Take(i));
    SessionDataStore::Release();
    KivoTest::TearDown();
  }
  int32_t Create(uint32_t uid, uint64_t streamId = 0) {
    SessionCacheSlots::Speaker s;
    s.uid = uid;
    s.streamId = streamId;
    s.ownUid = 99;
    s.subSid = 5;
    s.format.formatCode = MediaLibrary::kFormatCodePCM;
    s.format.sampleRate = 44100;
    s.format.channels = 2;
    s.format.samplesPerFrame = 1;
    s.format.bitsPerSample = 16;
    s.syncTable = &syncTable;
    return slots.Create(s);
  }

  RecordingTarget target;
  SynTimeTable syncTable;
  SessionCacheSlots slots{&target};
};

TEST_F(SessionCacheSlotsTest, SpeakersTakeTheFreeSlotsInOrderUntilAllAreTaken) {
  for (uint32_t i = 0; i < uint32_t(kSessionCacheSlots); ++i) EXPECT_EQ(Create(100 + i), int32_t(i));
  EXPECT_EQ(Create(200), kSessionNoCacheSlot);
  EXPECT_EQ(slots.Find(103), 3);
  EXPECT_EQ(slots.Find(200), kSessionNoCacheSlot);
  SessionCacheSlots::Context* c = slots.Get(3);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->slot, 3);
  EXPECT_EQ(c->target, &target);
  EXPECT_EQ(c->parser->GetUid(), 103u);
  EXPECT_EQ(slots.Get(-1), nullptr);
  EXPECT_EQ(slots.Get(kSessionCacheSlots), nullptr);

  // An emptied slot is the first free one again.
  SessionCacheSlots::Free(slots.Take(3));
  EXPECT_EQ(slots.Get(3), nullptr);
  EXPECT_EQ(slots.Find(103), kSessionNoCacheSlot);
  EXPECT_EQ(slots.Take(3), nullptr);
  EXPECT_EQ(Create(200, uint64_t(200) << 32 | 1), 3);
  EXPECT_EQ(slots.Get(3)->streamId, uint64_t(200) << 32 | 1);
  EXPECT_EQ(slots.Get(3)->parser->GetStreamId(), uint64_t(200) << 32 | 1);
}

TEST_F(SessionCacheSlotsTest, OpenedStreamsAreCountedOverAllSlots) {
  uint32_t video = 9, audio = 9;
  slots.CountOpenedStreams(&video, &audio);
  EXPECT_EQ(video, 0u);
  EXPECT_EQ(audio, 0u);
  ASSERT_EQ(Create(7), 0);
  ASSERT_EQ(Create(8), 1);
  for (uint32_t uid : {7u, 8u}) {
    ProtocolPtr<> voice(sessiontest::Voice(2, sessiontest::kSpeexNb, sessiontest::Bytes(20, 1), uid));
    slots.Get(slots.Find(uid))->parser->ParsePacket(0, voice.get());
  }
  slots.CountOpenedStreams(&video, &audio);
  EXPECT_EQ(video, 0u);
  EXPECT_EQ(audio, 2u);
}

TEST_F(SessionCacheSlotsTest, PullsThroughEmptyOrUnknownSlotsAnswerNothing) {
  uint8_t buffer[640] = {};
  EXPECT_EQ(slots.Pull(0, 0.02f, buffer, sizeof buffer, false), 0u);
  EXPECT_EQ(slots.Pull(-1, 0.02f, buffer, sizeof buffer, false), 0u);
  EXPECT_EQ(slots.Pull(kSessionCacheSlots, 0.02f, buffer, sizeof buffer, false), 0u);
  ASSERT_EQ(Create(7), 0);
  // A slot with nothing opened pulls nothing; a request of no bytes is refused before the cache.
  EXPECT_EQ(slots.Pull(0, 0.02f, buffer, sizeof buffer, false), 0u);
  EXPECT_EQ(slots.Pull(0, 0.02f, buffer, 0, false), 0u);
}

}  // namespace
