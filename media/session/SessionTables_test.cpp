// Table tests of the session's small shared records: time sync filter, attribute defaults, data store.
#include <gtest/gtest.h>

#include "media/cache/CacheSessionState.h"
#include "media/session/SessionAttributes.h"
#include "media/session/SessionDataStore.h"
#include "media/session/SynTimeTable.h"
#include "media/startup/MediaStartup.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

// Each exchange passes the proxy's time and the local send and receive ticks. The stored point
// pairs the proxy time plus half the round trip with the receive tick, so the tests read
// acceptance from that tick.
TEST(SynTimeTableTest, FirstExchangesAreAcceptedThenTheRoundTripFilterDecides) {
  SynTimeTable t;
  uint32_t s = 1, o = 1;
  t.GetSyncTime(7, &s, &o);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(o, 0u);
  EXPECT_FALSE(t.HasSyncTime(7));

  // The round trip is 900 - 100 = 800, so half of it is 400.
  t.FinishTimeSync(7, 5000, 100, 900);  // a long first round trip is still accepted: 5000 + 400
  t.GetSyncTime(7, &s, &o);
  EXPECT_EQ(s, 5400u);
  EXPECT_EQ(o, 900u);
  // Nine exchanges of 40 ms join the first one to make ten samples; the last is received at 1040 +
  // 900 = 1940.
  for (uint32_t i = 1; i < 10; ++i) t.FinishTimeSync(7, 6000 + i, 1000 + i * 100, 1040 + i * 100);
  EXPECT_EQ(t.RttSampleCount(), 10u);
  t.GetSyncTime(7, &s, &o);
  EXPECT_EQ(o, 1940u);

  // Best four samples are 40 ms: 45 is inside (120 < 180 < 200), 60 outside (240 >= 200).
  struct Case {
    uint32_t rtt;
    bool accepted;
  } cases[] = {{45, true}, {60, false}, {30, false} /* 3*40 = 120 is not below 4*30 */, {50, false}};
  // The rows are 1000 ms apart, so the point stays younger than a minute and age cannot let a
  // rejected exchange in.
  uint32_t tick = 3000;
  for (const Case& c : cases) {
    uint32_t before = 0;
    t.GetSyncTime(7, &s, &before);
    t.FinishTimeSync(7, 9000, tick, tick + c.rtt);
    t.GetSyncTime(7, &s, &o);
    EXPECT_EQ(o == tick + c.rtt, c.accepted) << c.rtt;
    // The count stays at ten however many exchanges follow.
    EXPECT_EQ(t.RttSampleCount(), 10u);
    tick += 1000;
  }
  // A rejected exchange replaces a point that is more than a minute old.
  t.GetSyncTime(7, &s, &o);
  // A round trip of 400 ms is far outside the window around 40, so only the age of the point lets
  // it in; the new tick is o + 60001 + 400.
  t.FinishTimeSync(7, 9000, o + 60001, o + 60001 + 400);
  uint32_t o2 = 0;
  t.GetSyncTime(7, &s, &o2);
  EXPECT_EQ(o2, o + 60401);
}

TEST(SynTimeTableTest, ResetForgetsPointsButKeepsSamples) {
  SynTimeTable t;
  // Ten samples of 40 ms fill the filter, so the 900 ms exchanges below would fail it.
  for (uint32_t i = 0; i < 10; ++i) t.FinishTimeSync(1, 100, i * 100, i * 100 + 40);
  t.SetSyncTime(2, 10, 20);
  t.Reset();
  EXPECT_FALSE(t.HasSyncTime(1));
  EXPECT_FALSE(t.HasSyncTime(2));
  t.FinishTimeSync(1, 100, 5000, 5900);  // no point: accepted whatever its round trip
  EXPECT_TRUE(t.HasSyncTime(1));
  uint32_t s, o;
  t.FinishTimeSync(1, 100, 7000, 7900);  // the samples survived: filtered at once (and the point is young)
  t.GetSyncTime(1, &s, &o);
  EXPECT_EQ(o, 5900u);
  // Capture is 1000 + (600 - 500) = 1100 and decode is 1000 + (900 - 700) = 1200, each tick
  // converted with its own side's point.
  EXPECT_EQ(SyncedDelay(1000, 500, 1000, 700, 600, 900), 100u);  // proxy time 1100 captured, 1200 decoded
}

TEST(SessionAttributesTest, DefaultsAndCombinations) {
  SessionAttributes a;
  EXPECT_FALSE(a.IsP2PModeAllowed());
  EXPECT_FALSE(a.IsCycleDetectAllowed());
  EXPECT_FALSE(a.HasAttribute30());
  EXPECT_FALSE(a.HasAttribute46());
  struct Default {
    uint8_t key;
    uint32_t value;
  } defaults[] = {{0, 0}, {1, 1}, {2, 3}, {3, 2}, {4, 134}, {7, 600}, {8, 300}, {9, 2000}, {10, 100},
                  {12, 800}, {14, 90}, {15, 10}, {16, 50}, {17, 500}, {26, 0xFFFFFFFF}, {31, 20},
                  {32, 10}, {5, 0}, {47, 0}, {200, 0}};
  // Keys 5, 47 and 200 have no default and show the fallback 0 passed as second argument.
  for (const Default& d : defaults) EXPECT_EQ(a.GetAttribute(d.key, 0), d.value) << int(d.key);
  EXPECT_EQ(a.GetSubscribeMode(), 1u);
  // Key 0 has a stored value of 0, which wins over the fallback 2.
  EXPECT_EQ(a.GetAttribute(0, 2), 0u);

  // Peer mode needs 25 = 2, 46 = 1, 47 = 1 and a 33 that is not 0; cycle detection needs the same
  // with 33 = 2. Rows three to five break one of the first three, the last row sets 33 to 0.
  struct Config {
    uint32_t a25, a46, a47, a33;
    bool p2p, cycle;
  } configs[] = {{2, 1, 1, 1, true, false}, {2, 1, 1, 2, true, true}, {1, 1, 1, 2, false, false},
                 {2, 0, 1, 2, false, false}, {2, 1, 0, 2, false, false}, {2, 1, 1, 0, false, false}};
  for (const Config& c : configs) {
    a.SetAttributes({{25, c.a25}, {46, c.a46}, {47, c.a47}, {33, c.a33}});
    EXPECT_EQ(a.IsP2PModeAllowed(), c.p2p) << c.a25 << c.a46 << c.a47 << c.a33;
    EXPECT_EQ(a.IsCycleDetectAllowed(), c.cycle) << c.a25 << c.a46 << c.a47 << c.a33;
  }
  EXPECT_EQ(a.GetAttribute(9, 0), 0u);  // defaults do not survive a configuration
  // Key 1 went with the other defaults, yet the mode is still 1, so the getter has a fallback of
  // its own.
  EXPECT_EQ(a.GetSubscribeMode(), 1u);

  // Returns the total bit rate, 150000 until one is set.
  EXPECT_EQ(a.GetValueLocked(), 150000u);
  a.SetTotalBitRate(450000);
  EXPECT_EQ(a.GetValueLocked(), 450000u);
  EXPECT_EQ(a.GetStreamBitRate(9), 0u);
  a.SetStreamBitRate(9, 320000);
  EXPECT_EQ(a.GetStreamBitRate(9), 320000u);
}

// The store is a process-wide singleton, so it is released before and after each test to keep
// values from passing between them.
class SessionDataStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mediatest::StartLibrary(DefaultMediaStartup());
    mediatest::ClearLines();
    // A session job made by an earlier test in this process installs the store's cache answers.
    SetCacheSessionAnswers({});
    SessionDataStore::Release();
  }
  void TearDown() override { SessionDataStore::Release(); }
};

TEST_F(SessionDataStoreTest, PerAppValuesOfAnUnknownAppIdAreTheInitialOnes) {
  auto store = SessionDataStore::Instance();
  EXPECT_EQ(store->GetPeerEntryFirst(3), 10u);
  // Setters for an app id without data change nothing and do not create it, so the getters below
  // still give the initial values.
  store->SetSubStreamNum(3, 4);
  store->SetUplinkBandwidth(3, 9);
  store->SetPeerPingInfo(3, {1, 2, true});
  store->AddStreamIds(3, {uint64_t(5) << 32});
  EXPECT_EQ(store->GetPeerEntryFirst(3), 10u);
  EXPECT_EQ(store->GetPeerEntryThird(3), 0u);
  EXPECT_FALSE(store->GetPeerPingInfo(3).punched);
  EXPECT_EQ(store->GetVideoGroupId(3), 0u);

  store->SetVideoGroupId(3, 77);  // creates the app id's data
  store->SetSubStreamNum(3, 4);
  store->SetUplinkBandwidth(3, 9);
  store->SetPeerPingInfo(3, {1, 2, true});
  EXPECT_EQ(store->GetVideoGroupId(3), 77u);
  EXPECT_EQ(store->GetPeerEntryFirst(3), 4u);
  EXPECT_EQ(store->GetPeerEntryThird(3), 9u);
  EXPECT_EQ(store->GetPeerPingInfo(3).peerNodeCount, 2u);
}

TEST_F(SessionDataStoreTest, PublishersAndValidity) {
  auto store = SessionDataStore::Instance();
  // The app id has no data yet, so the answer is false and one line is logged.
  EXPECT_FALSE(store->IsValidPublisher(8, 5));
  EXPECT_EQ(mediatest::CountLines("plugin data not found, 5 not a valid publisher for 8."), 1);
  store->AddPluginData(8);
  // The upper 32 bits hold the publisher's uid: a and b share uid 5, while c has uid 6 and the
  // same lower half as a.
  const uint64_t a = (uint64_t(5) << 32) | 1, b = (uint64_t(5) << 32) | 2, c = (uint64_t(6) << 32) | 1;
  store->AddStreamIds(8, {a, b});
  // Adding a again leaves one copy, and c joins the earlier ids instead of replacing them.
  store->AddStreamIds(8, {a, c});
  std::set<uint64_t> ids;
  store->GetStreamIds(8, &ids);
  EXPECT_EQ(ids, (std::set<uint64_t>{a, b, c}));
  std::set<uint32_t> uids;
  store->GetPublisherUids(8, &uids);
  EXPECT_EQ(uids, (std::set<uint32_t>{5, 6}));
  EXPECT_TRUE(store->IsValidPublisher(8, 6));
  EXPECT_FALSE(store->IsValidPublisher(8, 7));
  EXPECT_EQ(mediatest::CountLines("plugin data not found, 5 not a valid publisher for 8."), 1);
}

TEST_F(SessionDataStoreTest, SessionValues) {
  auto store = SessionDataStore::Instance();
  store->MarkForeground(100);
  store->MarkForeground(250);
  EXPECT_EQ(store->GetForegroundCount(), 2u);
  EXPECT_EQ(store->GetForegroundTick(), 250u);
  store->ResetForeground();
  EXPECT_EQ(store->GetForegroundCount(), 0u);
  EXPECT_EQ(store->GetForegroundTick(), 0u);
  store->AddStreamBitRates({{1, 100}, {2, 200}});
  // The first rate of a stream stays: stream 1 keeps 100 and ignores 999, while the new stream 3
  // is added. The empty map after it clears nothing.
  store->AddStreamBitRates({{1, 999}, {3, 300}});
  store->AddStreamBitRates({});
  EXPECT_EQ(store->GetStreamBitRates(), (std::map<uint64_t, uint32_t>{{1, 100}, {2, 200}, {3, 300}}));
  EXPECT_FALSE(store->IsFastPushDone(4));
  store->SetFastPushDone(4, true);
  EXPECT_TRUE(store->IsFastPushDone(4));
  EXPECT_EQ(store->GetTotalBitRate(), 150000u);
  store->SetTotalBitRate(1);
  store->SetNetworkType(2);
  EXPECT_EQ(store->GetNetworkType(), 2);
}

TEST_F(SessionDataStoreTest, ReleaseStartsAFreshStoreWhileHoldersKeepTheirs) {
  auto first = SessionDataStore::Instance();
  first->SetTotalBitRate(1);
  first->AddPluginData(2);
  first->SetFastPushDone(4, true);
  // Ends the store only if it is the current one. The shared pointer in first keeps the object
  // alive after that.
  SessionDataStore::Release(first.get());
  // A worker still holding the ended store reads and writes it safely.
  EXPECT_EQ(first->GetTotalBitRate(), 1u);
  auto second = SessionDataStore::Instance();
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(second->GetTotalBitRate(), 150000u);
  EXPECT_FALSE(second->IsFastPushDone(4));
  std::set<uint64_t> ids;
  // App id 2 was added to the ended store only, so the new one drops these ids.
  second->AddStreamIds(2, {1});
  second->GetStreamIds(2, &ids);
  EXPECT_TRUE(ids.empty());
  // Ending the old store again does not end the new one.
  SessionDataStore::Release(first.get());
  EXPECT_EQ(SessionDataStore::Instance().get(), second.get());
}

}  // namespace

namespace {

TEST_F(SessionDataStoreTest, CachesReadTheCurrentStoreOnceInstalled) {
  SessionDataStore::Instance()->SetFastPushDone(9, true);
  // The caches ask through installed answers; without them the flag set in the store is not seen.
  EXPECT_FALSE(IsFastPushCompleted(9));
  SessionDataStore::InstallCacheAnswers();
  EXPECT_TRUE(IsFastPushCompleted(9));
  SessionDataStore::Instance()->SetInBackground(true);
  SessionDataStore::Instance()->MarkForeground(1234);
  EXPECT_TRUE(IsSessionInBackground());
  EXPECT_EQ(SessionForegroundTick(), 1234u);
  // The answers look up the current store at each call and hold on to none, so a release shows at
  // once.
  SessionDataStore::Release();
  EXPECT_FALSE(IsFastPushCompleted(9));  // a fresh store for the next session
  // The installed answers are process-wide and would outlast this test.
  SetCacheSessionAnswers({});
}

}  // namespace
