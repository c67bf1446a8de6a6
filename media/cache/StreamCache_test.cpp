// The base cache: opening, closing and switching streams, frame insertion, and the lookup and statistics of
// the stages.
#include "media/cache/StreamCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/base/ObserverAnchor.h"
#include "media/cache/PlayStatistics.h"
#include "testing/fixture/KivoTest.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/cache/CacheTestSupport.h"

using namespace cachetest;

namespace {

// Drives a bare cache through opening, pushing, switching and closing, then checks both the
// returned codes and the per-stream detail those calls leave behind. Pushed frames land in a
// stream's input list. Decoding happens only when a test calls RunWorkerPass, so a test without
// that call sees everything it pushed still in the input. App id 0 is the audio stream and the
// other ids used here are video. The raw processor pointer lets a test change the processor's
// answers after the cache has been built on it, so it must not be used once the cache is gone.
class StreamCacheTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    KivoTest::SetUp();
    mediatest::StartLibrary();
    // Tick 0 means "never" to the cache; start the tests later than that.
    clock().advance(std::chrono::seconds(10));
    // Drops the lines recorded while the library starts, so that a test reading Lines() does not
    // find them.
    mediatest::ClearLines();
    processor = new TestCacheProcessor;
    cache = std::make_unique<BareCache>(processor);
  }
  void TearDown() override {
    // The cache goes first, while the statistics manager and the base fixture it ran under are
    // still in place.
    cache.reset();
    QualityStatisticsMgr::Release();
    KivoTest::TearDown();
  }

  // Lists the indexes held in the input in list order, placeholders included, so a bridged gap
  // shows up as consecutive numbers. Decoded frames have left this list. The stream must be open,
  // because the detail pointer is used unchecked.
  std::vector<uint32_t> InputIndexes(uint32_t appId) {
    std::vector<uint32_t> out;
    const StreamCache::StreamDetail* d = cache->FindOpenedStream(appId);
    if (appId == 0) {
      for (auto* f = d->audioInput->PeekNode(0); f; f = d->audioInput->PeekNodeNext(f)) out.push_back(f->index);
    } else {
      for (auto* f = d->videoInput->PeekNode(0); f; f = d->videoInput->PeekNodeNext(f)) out.push_back(f->index);
    }
    return out;
  }
  // Finds placeholders as well as frames with data; a placeholder is the node whose data is null.
  // Callers dereference the result directly, so the index must be in the input.
  StreamCache::CacheAudioFrame* AudioInput(uint32_t index) {
    return cache->FindOpenedStream(0)->audioInput->FindNodeByKey(index);
  }
  StreamCache::CacheVideoFrame* VideoInput(uint32_t appId, uint32_t index) {
    return cache->FindOpenedStream(appId)->videoInput->FindNodeByKey(index);
  }

  TestCacheProcessor* processor = nullptr;
  std::unique_ptr<BareCache> cache;
};

// One audio stream and four video streams fill the cache, so video app 5 finds no slot. App 6
// comes when the slots are just as full, yet its codec is what gets reported: the codec is judged
// before a slot is looked for.
TEST_F(StreamCacheTest, OpenRefusalsTable) {
  EXPECT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 300, false), 0);
  EXPECT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 300, false), kCacheAlreadyOpened);
  for (uint32_t app = 1; app <= 4; ++app) EXPECT_EQ(cache->OpenStreamInternal(app, 2000, 0, 500, false), 0);
  EXPECT_EQ(cache->OpenStreamInternal(5, 2000, 0, 500, false), kCacheNoFreeSlot);
  // Clears what the opens above recorded, so that the empty check below speaks for the unsupported
  // codec alone, which is refused without a line.
  mediatest::ClearLines();
  EXPECT_EQ(cache->OpenStreamInternal(6, 4, 0, 500, false), kCacheUnsupportedCodec);
  EXPECT_TRUE(mediatest::Lines().empty());
  EXPECT_EQ(cache->getOpenedStreamCnt(), 5u);
  std::vector<uint32_t> ids;
  cache->GetOpenedStreamAppIds(&ids);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

// The processor's own error code reaches the caller unchanged, and the stream neither counts as
// opened nor is found by its app id.
TEST_F(StreamCacheTest, ProcessorRefusalLeavesNothingOpened) {
  processor->openResult = -42;
  EXPECT_EQ(cache->OpenStreamInternal(7, 2000, 0, 500, false), -42);
  EXPECT_FALSE(cache->IsStreamOpened(7));
  EXPECT_EQ(cache->getOpenedStreamCnt(), 0u);
}

// The ids come back in slot order, not in order of opening. App 8 held the first video slot and 9
// the second; 10 takes over the freed first one, hence 10 before 9.
TEST_F(StreamCacheTest, ClosedVideoSlotIsReusedFirst) {
  ASSERT_EQ(cache->OpenStreamInternal(8, 2000, 0, 500, false), 0);
  ASSERT_EQ(cache->OpenStreamInternal(9, 2000, 0, 500, false), 0);
  cache->CloseStream(8);
  EXPECT_FALSE(processor->IsStreamOpened(8));
  ASSERT_EQ(cache->OpenStreamInternal(10, 2000, 0, 500, false), 0);
  std::vector<uint32_t> ids;
  cache->GetOpenedStreamAppIds(&ids);
  EXPECT_EQ(ids, (std::vector<uint32_t>{10, 9}));
}

TEST_F(StreamCacheTest, CloseHandsBackUndecodedFramesWithDataInIndexOrder) {
  ASSERT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 300, false), 0);
  // Frame 14 arrives before 13 and leaves placeholders for 12 and 13; the late 13 then fills its
  // own. Four frames with data remain, and only 12 is still empty.
  for (uint32_t i : {10u, 11u, 14u, 13u}) ASSERT_EQ(Push(cache.get(), 0, AudioFrame(i, i * 20)), 0);
  std::vector<CacheNetFrame> out;
  cache->CloseStreamInternal(0, false, &out);
  ASSERT_EQ(out.size(), 4u);
  std::vector<uint32_t> indexes;
  for (CacheNetFrame& f : out) {
    indexes.push_back(f.index);
    EXPECT_EQ(f.data[0], static_cast<uint8_t>(f.index));
    // The data of a handed back frame belongs to the caller, who has to free it.
    FreeBuffer(f.data);
  }
  EXPECT_EQ(indexes, (std::vector<uint32_t>{10, 11, 13, 14}));  // placeholder 12 is not handed back
  EXPECT_FALSE(cache->IsStreamOpened(0));
  std::vector<CacheNetFrame> none;
  cache->CloseStreamInternal(0, false, &none);
  EXPECT_TRUE(none.empty());
}

// Buffering is counted per entry into the state, not per call. The second switch succeeds but
// changes nothing; only after playing does the next one count, which makes 2 in the stream detail
// and in the play statistics alike. Opened is not a state that can be switched to, and a valid
// state for an app that is not open gets a different error.
TEST_F(StreamCacheTest, SwitchStateTableAndBufferingCount) {
  ASSERT_EQ(cache->OpenStreamInternal(3, 2000, 0, 500, false), 0);
  auto stats = std::make_shared<PlayStatics>();
  QualityStatisticsMgr::Instance()->AddPlayStatics(3, 77, stats);
  EXPECT_EQ(cache->SwitchStreamState(3, kStreamOpened, 77), kBaseBadArgument);
  EXPECT_EQ(cache->SwitchStreamState(4, kStreamPlaying, 77), kCacheStreamNotOpened);
  EXPECT_EQ(cache->SwitchStreamState(3, kStreamBuffering, 77), 0);
  EXPECT_EQ(cache->SwitchStreamState(3, kStreamBuffering, 77), 0);
  EXPECT_EQ(cache->SwitchStreamState(3, kStreamPlaying, 77), 0);
  EXPECT_EQ(cache->SwitchStreamState(3, kStreamBuffering, 77), 0);
  EXPECT_EQ(cache->FindOpenedStream(3)->bufferingCount, 2u);
  EXPECT_EQ(cache->FindOpenedStream(3)->state, kStreamBuffering);
  EXPECT_EQ(stats->GetJitterChange(kPlayMediaVideo), 2u);
}

// The anchor's callback is a plain function without access to the fixture, so it reports through
// these globals. A test has to clear g_notified before each step it wants to observe, or an
// earlier notice would pass for a new one.
bool g_notified = false;
uint32_t g_notifiedApp = 0;
bool OwnerCallback(MediaLibrary::ObserverAnchor*, void*, int32_t code, void* payload) {
  if (code == kStreamStateChangedMessage) {
    g_notified = true;
    // The payload of this message points at the app id of the stream that changed.
    g_notifiedApp = *static_cast<uint32_t*>(payload);
  }
  return false;
}

// The last argument of the open and the middle one of the close ask for a notice to the owner. The
// open asks and is reported with app 6. The first close does not ask, and the second asks but
// finds the stream already closed, so both stay silent.
TEST_F(StreamCacheTest, OwnerLearnsOfEachNotifiedOpenAndClose) {
  MediaLibrary::ObserverAnchor* owner = NewObserverAnchor(&OwnerCallback);
  // A cache built with an owner anchor, with the protected open and close made callable and the
  // remaining virtual functions stubbed out.
  struct Cache : StreamCache {
    Cache(MediaLibrary::ObserverAnchor* o, CacheProcessor* p) : StreamCache(o, p) { SetManualWorker(true); }
    // Stopping the worker here, rather than leaving it to the base, means that it ends while this
    // class's overrides still exist.
    ~Cache() override { StopWorker(); }
    using StreamCache::CloseStreamInternal;
    using StreamCache::OpenStreamInternal;
    int32_t PushNetFrame(uint32_t, const CacheNetFrame*) override { return 0; }
    int32_t CloseStream(uint32_t) override { return 0; }
    void SetStreamCalibration(uint32_t, int32_t) override {}
    void CheckStreamState(uint32_t) override {}
  };
  Cache notifying(owner, new TestCacheProcessor);
  g_notified = false;
  ASSERT_EQ(notifying.OpenStreamInternal(6, 2000, 0, 500, true), 0);
  EXPECT_TRUE(runUntil([] { return g_notified; }));
  EXPECT_EQ(g_notifiedApp, 6u);
  g_notified = false;
  notifying.CloseStreamInternal(6, false, nullptr);
  notifying.CloseStreamInternal(6, true, nullptr);  // not opened: no notice
  // Notices arrive later than the call that causes them, so their absence can only be checked
  // after giving them time to come.
  runFor(0.1);
  EXPECT_FALSE(g_notified);
  DeleteObserverAnchor(&owner);
}

// Insertion --------------------------------------------------------------------------------------------------

TEST_F(StreamCacheTest, AudioGapsGetPlaceholdersThatLateCopiesFill) {
  // Placeholders continue the time stamps in 20 ms steps from the last frame: 220 for frame 11
  // gives 240 and 260. They count as inserted and add to the duration, so three pushes and two
  // placeholders make 5 frames and 100 ms. The late 12 fills a node that is already counted, so
  // only the placeholder count falls. The end ts is the last frame's ts plus its length, 280 + 20.
  ASSERT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 300, false), 0);
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(10, 200)), 0);
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(11, 220)), 0);
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(14, 280)), 0);
  EXPECT_EQ(InputIndexes(0), (std::vector<uint32_t>{10, 11, 12, 13, 14}));
  EXPECT_EQ(AudioInput(12)->data, nullptr);
  EXPECT_EQ(AudioInput(12)->ts, 240u);
  EXPECT_EQ(AudioInput(13)->ts, 260u);
  EXPECT_EQ(cache->FindOpenedStream(0)->placeholderCount, 2u);
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(12, 240)), 0);
  EXPECT_NE(AudioInput(12)->data, nullptr);
  const StreamCache::StreamDetail* d = cache->FindOpenedStream(0);
  EXPECT_EQ(d->endTs, 300u);
  EXPECT_EQ(d->placeholderCount, 1u);
  EXPECT_EQ(d->insertedCount, 5u);
  EXPECT_EQ(d->inputDuration, 100u);
  EXPECT_EQ(d->beginIndex, 10u);
  EXPECT_EQ(d->endIndex, 14u);
}

TEST_F(StreamCacheTest, AudioRefusalsAndTimeStampSmoothingTable) {
  // Five frames from ts 200 to 280 put the end ts at 300, where the table starts. Each row works
  // on the state left by the rows before it, so their order matters: storing 15 at 300 moves the
  // end to 320, which becomes the ts of 16, and 17 moves it to 20020. Frame 18 at 9000 is then
  // 11020 ms below and keeps its ts.
  ASSERT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 300, false), 0);
  for (uint32_t i = 10; i <= 14; ++i) ASSERT_EQ(Push(cache.get(), 0, AudioFrame(i, 200 + (i - 10) * 20)), 0);
  struct Case {
    uint32_t index, ts;
    int32_t result;
    uint32_t storedTs;
  };
  const Case cases[] = {
      {11, 220, kCacheDuplicateFrame, 0},
      {9, 180, kCacheLateFrame, 0},
      {15, 290, 0, 300},      // just below the end ts: moved up to it
      {16, 200, 0, 320},      // still within 10 s below
      {17, 20000, 0, 20000},  // ahead: kept
      {18, 9000, 0, 9000},    // 10 s or more below the end ts: kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(Push(cache.get(), 0, AudioFrame(c.index, c.ts)), c.result);
    if (c.result == 0) {
      EXPECT_EQ(AudioInput(c.index)->ts, c.storedTs);
    }
  }
  EXPECT_EQ(cache->FindOpenedStream(0)->duplicateCount, 1u);
  EXPECT_EQ(cache->FindOpenedStream(0)->lateCount, 1u);
  EXPECT_EQ(Push(cache.get(), 99, AudioFrame(1, 1)), kCacheNoStream);
}

TEST_F(StreamCacheTest, AfterDecodingEmptiesTheInputOnlyNewerIndexesAreTaken) {
  // The threshold of 1000 ms is far above the 100 ms pushed, so a single pass takes all five
  // frames.
  ASSERT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 1000, false), 0);
  for (uint32_t i = 10; i <= 14; ++i) ASSERT_EQ(Push(cache.get(), 0, AudioFrame(i, i * 20)), 0);
  cache->RunWorkerPass(PlatTickCountMs());
  ASSERT_EQ(cache->FindOpenedStream(0)->inputCount, 0u);
  // Index 14 is late here and not a duplicate: its node has left the input, so only the last index
  // taken is there to compare with.
  EXPECT_EQ(Push(cache.get(), 0, AudioFrame(14, 280)), kCacheLateFrame);
  EXPECT_EQ(Push(cache.get(), 0, AudioFrame(15, 300)), 0);
}

// Refused frames leave no trace: they are not counted, and no placeholders are made for 1 to 3
// when the key frame arrives. The list therefore begins at 4.
TEST_F(StreamCacheTest, VideoStartsAtAKeyFrame) {
  ASSERT_EQ(cache->OpenStreamInternal(3, 2000, 0, 500, false), 0);
  for (uint32_t i = 1; i <= 3; ++i) EXPECT_EQ(Push(cache.get(), 3, VideoFrame(i, i * 40, PacketType(1))), kCacheNeedKeyFrame);
  EXPECT_EQ(cache->FindOpenedStream(3)->insertedCount, 0u);
  EXPECT_EQ(Push(cache.get(), 3, VideoFrame(4, 160, PacketType(0))), 0);
  EXPECT_EQ(Push(cache.get(), 3, VideoFrame(5, 200, PacketType(1))), 0);
  EXPECT_EQ(InputIndexes(3), (std::vector<uint32_t>{4, 5}));
  EXPECT_EQ(cache->FindOpenedStream(3)->width, 320u);
  EXPECT_EQ(cache->FindOpenedStream(3)->frameRate, 15u);
}

// The first argument of PacketType is the frame's own type, the others are the types of the frames
// one, two and three places before it. A placeholder that no frame has described yet holds 0xFF.
TEST_F(StreamCacheTest, VideoPlaceholdersLearnTheirTypesFromLaterFrames) {
  ASSERT_EQ(cache->OpenStreamInternal(3, 2000, 0, 500, false), 0);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(11, 400, PacketType(0))), 0);
  // Frame 20 names the types of 19, 18 and 17; 12 to 16 lie further back.
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(20, 800, PacketType(1, 2, 1, 3))), 0);
  struct Expect {
    uint32_t index, type, ts;
  };
  const Expect before[] = {{12, 0xFF, 800}, {16, 0xFF, 800}, {17, 3, 800}, {18, 1, 800}, {19, 2, 800}};
  for (const Expect& e : before) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(VideoInput(3, e.index)->data, nullptr);
    EXPECT_EQ(VideoInput(3, e.index)->type, e.type);
    EXPECT_EQ(VideoInput(3, e.index)->ts, e.ts);
  }
  // A late copy of 16 fills its placeholder; 15, 14 and 13 before it learn types 2, 1 and 3, and every
  // placeholder up to the frame with data takes its ts.
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(16, 580, PacketType(1, 2, 1, 3))), 0);
  const Expect after[] = {{12, 0xFF, 580}, {13, 3, 580}, {14, 1, 580}, {15, 2, 580}, {17, 3, 800}};
  for (const Expect& e : after) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(VideoInput(3, e.index)->type, e.type);
    EXPECT_EQ(VideoInput(3, e.index)->ts, e.ts);
  }
  // Frames 12 to 19 made eight placeholders, and the late 16 filled one of them.
  EXPECT_EQ(cache->FindOpenedStream(3)->placeholderCount, 7u);
  EXPECT_EQ(Push(cache.get(), 3, VideoFrame(16, 580, PacketType(1))), kCacheDuplicateFrame);
  EXPECT_EQ(Push(cache.get(), 3, VideoFrame(10, 380, PacketType(1))), kCacheLateFrame);
  // For video the end ts is the last frame's own ts, with no frame length added as there is for
  // audio.
  EXPECT_EQ(cache->FindOpenedStream(3)->endTs, 800u);
}

TEST_F(StreamCacheTest, LateVideoCountsInThePlayStatistics) {
  auto stats = std::make_shared<PlayStatics>();
  // The id does not fit in 32 bits, so cutting it short anywhere on the way would leave 2 and fail
  // the last check.
  QualityStatisticsMgr::Instance()->AddPlayStatics(3, 0x100000002ull, stats);
  ASSERT_EQ(cache->OpenStreamInternal(3, 2000, 0, 500, false), 0);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(11, 400, PacketType(0))), 0);
  EXPECT_EQ(Push(cache.get(), 3, VideoFrame(10, 360, PacketType(1))), kCacheLateFrame);
  EXPECT_EQ(stats->GetLateCount(), 1u);
  EXPECT_EQ(cache->GetStreamId(), 0x100000002ull);
}

// The second key frame is still accepted, and the size read from the first one stays instead of
// being overwritten with nothing.
TEST_F(StreamCacheTest, UnreadableKeyFrameKeepsTheKnownPictureSize) {
  ASSERT_EQ(cache->OpenStreamInternal(3, 2000, 0, 500, false), 0);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(1, 0, PacketType(0))), 0);
  CacheNetFrame unreadable = VideoFrame(2, 40, PacketType(0));
  unreadable.length = 1;  // the test processor cannot read a size from it
  ASSERT_EQ(Push(cache.get(), 3, unreadable), 0);
  EXPECT_EQ(cache->FindOpenedStream(3)->width, 320u);
  EXPECT_EQ(cache->FindOpenedStream(3)->height, 240u);
}

// The limit is measured in missing time: 511 - 10 - 1 = 500 frames of 20 ms are exactly 10000 ms,
// while 1013 - 511 - 1 = 501 are 10020 ms. After the restart the stream follows the usual rules
// from its new begin index, so 600 is late and the gap at 1014 is bridged.
TEST_F(StreamCacheTest, AudioGapsUpToTheWindowAreFilledAndAJumpBeyondRestartsTheStream) {
  ASSERT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 300, false), 0);
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(10, 200)), 0);
  // 500 missing 20 ms frames are the whole 10 s window: still bridged.
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(511, 10220)), 0);
  const StreamCache::StreamDetail* d = cache->FindOpenedStream(0);
  EXPECT_EQ(d->inputCount, 502u);
  EXPECT_EQ(d->placeholderCount, 500u);
  EXPECT_EQ(d->restartCount, 0u);
  // One frame more is beyond it: the held input goes and the stream starts again at the new index with its
  // own time stamp.
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(1013, 50000)), 0);
  EXPECT_EQ(InputIndexes(0), (std::vector<uint32_t>{1013}));
  EXPECT_EQ(AudioInput(1013)->ts, 50000u);
  EXPECT_EQ(d->beginIndex, 1013u);
  EXPECT_EQ(d->endTs, 50020u);
  EXPECT_EQ(d->inputDuration, 20u);
  EXPECT_EQ(Push(cache.get(), 0, AudioFrame(600, 12000)), kCacheLateFrame);
  EXPECT_EQ(Push(cache.get(), 0, AudioFrame(1015, 50040)), 0);
  EXPECT_EQ(InputIndexes(0), (std::vector<uint32_t>{1013, 1014, 1015}));
  StreamCacheStats s;
  ASSERT_TRUE(cache->GetStreamStats(0, &s, false));
  EXPECT_EQ(s.lifetime_restarts, 1u);
}

// Going from 602 to 2000 leaves 1397 frames missing, against the 600 that were still bridged. Both
// ways of dropping the input count as a restart, hence 2 at the end.
TEST_F(StreamCacheTest, VideoJumpBeyondTheWindowRestartsAtAKeyFrameOrWaitsForOne) {
  ASSERT_EQ(cache->OpenStreamInternal(3, 2000, 0, 500, false), 0);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(1, 40, PacketType(0))), 0);
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(602, 80, PacketType(1))), 0);  // 600 missing: bridged
  EXPECT_EQ(cache->FindOpenedStream(3)->inputCount, 602u);
  // A key frame further ahead starts the stream again at itself.
  ASSERT_EQ(Push(cache.get(), 3, VideoFrame(2000, 120, PacketType(0))), 0);
  EXPECT_EQ(InputIndexes(3), (std::vector<uint32_t>{2000}));
  EXPECT_EQ(Push(cache.get(), 3, VideoFrame(1999, 110, PacketType(1))), kCacheLateFrame);
  // A predicted frame further ahead cannot be decoded: the input goes and the stream waits for a key frame,
  // whatever its index.
  EXPECT_EQ(Push(cache.get(), 3, VideoFrame(5000, 200, PacketType(1))), kCacheNeedKeyFrame);
  EXPECT_EQ(cache->FindOpenedStream(3)->inputCount, 0u);
  EXPECT_EQ(Push(cache.get(), 3, VideoFrame(2001, 160, PacketType(1))), kCacheNeedKeyFrame);
  // Index 2003 is accepted although 5000 was seen before it: the refused frame does not set the
  // index that later ones are measured against. No placeholders lead up to 2003 either.
  EXPECT_EQ(Push(cache.get(), 3, VideoFrame(2003, 240, PacketType(0))), 0);
  EXPECT_EQ(Push(cache.get(), 3, VideoFrame(2004, 280, PacketType(1))), 0);
  EXPECT_EQ(InputIndexes(3), (std::vector<uint32_t>{2003, 2004}));
  StreamCacheStats s;
  ASSERT_TRUE(cache->GetStreamStats(3, &s, false));
  EXPECT_EQ(s.lifetime_restarts, 2u);
}

// A frame's first byte is the low byte of its index and comes out again as the first decoded byte.
// Index 0xFF0006 is far beyond the window yet plays as 0x06, so the bytes show which frames were
// heard and that 3 to 5 were not.
TEST_F(StreamCacheTest, RestartKeepsDecodedAudioAndPlaysOnFromTheNewIndex) {
  ASSERT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 40, false), 0);
  ASSERT_EQ(cache->SwitchStreamState(0, kStreamPlaying, 0), 0);
  for (uint32_t i = 0; i < 6; ++i) ASSERT_EQ(Push(cache.get(), 0, AudioFrame(i, i * 20)), 0);
  cache->RunWorkerPass(PlatTickCountMs());  // decodes 0 to 2 (more than 40 ms ahead)
  ASSERT_EQ(Push(cache.get(), 0, AudioFrame(0xFF0006, 120)), 0);
  for (uint32_t i = 0xFF0007; i < 0xFF000A; ++i) ASSERT_EQ(Push(cache.get(), 0, AudioFrame(i, 120 + (i - 0xFF0006) * 20)), 0);
  std::vector<uint8_t> played;
  for (int pass = 0; pass < 6; ++pass) {
    // Each round decodes before it pulls, because the pull takes one frame of 20 ms (640 bytes)
    // out of the decoded audio and the pass tops it up again. Six rounds play three old and three
    // new frames; a short pull would not be recorded and would show as a missing entry.
    cache->RunWorkerPass(PlatTickCountMs());
    std::vector<uint8_t> pcm(640);
    StreamData data;
    data.Attach(pcm.data(), uint32_t(pcm.size()), false);
    cache->PullStreams(0.02f, &data);
    if (data.GetPulledSize() == pcm.size()) played.push_back(pcm[0]);
  }
  // Frames 0 to 2 were decoded before the jump and play; 3 to 5 were dropped with the input.
  EXPECT_EQ(played, (std::vector<uint8_t>{0, 1, 2, 0x06, 0x07, 0x08}));
}

// Passing true starts a new interval once the counters have been read, while the lifetime counters
// run on.
TEST_F(StreamCacheTest, StatisticsSplitLifetimeAndIntervalCounters) {
  ASSERT_EQ(cache->OpenStreamInternal(0, kSilk, 20, 300, false), 0);
  // The results are not checked because the second 2 is meant to be refused. Frames 1, 2 and 5
  // with placeholders 3 and 4 make 5 insertions and 100 ms, all of it still input since no worker
  // pass runs.
  for (uint32_t i : {1u, 2u, 2u, 5u}) Push(cache.get(), 0, AudioFrame(i, i * 20));
  StreamCacheStats s;
  ASSERT_TRUE(cache->GetStreamStats(0, &s, true));
  EXPECT_EQ(s.current_buffer_size_ms, 100u);
  EXPECT_EQ(s.input_buffer_ms, 100u);
  EXPECT_EQ(s.target_decoded_ahead_ms, 300u);
  EXPECT_EQ(s.lifetime_inserted_frames, 5u);
  EXPECT_EQ(s.lifetime_placeholder_frames, 2u);
  EXPECT_EQ(s.lifetime_duplicate_frames, 1u);
  EXPECT_EQ(s.interval_inserted_frames, 5u);
  Push(cache.get(), 0, AudioFrame(6, 120));
  // Index 0 lies before the first frame and counts as late, so this interval ends with one
  // insertion and one late frame.
  Push(cache.get(), 0, AudioFrame(0, 0));
  ASSERT_TRUE(cache->GetStreamStats(0, &s, true));
  EXPECT_EQ(s.lifetime_inserted_frames, 6u);
  EXPECT_EQ(s.interval_inserted_frames, 1u);
  EXPECT_EQ(s.interval_late_frames, 1u);
  EXPECT_EQ(s.interval_duplicate_frames, 0u);
  ASSERT_TRUE(cache->GetStreamStats(0, &s, false));
  // Nothing was pushed since the previous call closed its interval, so this one starts from zero
  // while the lifetime count keeps the late frame.
  EXPECT_EQ(s.interval_inserted_frames, 0u);
  EXPECT_EQ(s.lifetime_late_frames, 1u);
  EXPECT_FALSE(cache->GetStreamStats(4, &s, false));
}

}  // namespace
