/*
 * Exercises the parser base through a minimal subclass whose identities are fixed and whose stream
 * reset just resets the network record. App id 0 stands for the parser's own record and other ids
 * for map entries, and both are covered. The tests go from reading records that do not exist yet,
 * through creating and updating them, to resetting them, and end with one thread creating and
 * resetting while another copies and updates.
 */
#include "media/cache/NetPacketParseBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/support/media/base/MediaTestHost.h"

namespace {

class Parser : public NetPacketParseBase {
 public:
  explicit Parser(platform::Mutex* lock) : NetPacketParseBase(nullptr, 11, 22, 33, lock) {}
  int32_t ParseNetPacket(uint32_t, ProtocolBase*) override { return 0; }
  void ResetStream(uint32_t appId) override { ResetNetworkStatis(appId); }
  using NetPacketParseBase::GetNetworkStatisInternal;
};

class NetPacketParseBaseTest : public ::testing::Test {
 protected:
  void SetUp() override { mediatest::StartLibrary(); }
  platform::Mutex lock;
  Parser parser{&lock};
};

TEST_F(NetPacketParseBaseTest, NewParserCopiesTheEmptyRecord) {
  EXPECT_EQ(parser.GetUid(), 11u);
  EXPECT_EQ(parser.GetSid(), 22u);
  EXPECT_EQ(parser.GetLoginUid(), 33u);
  for (uint32_t appId : {0u, 5u}) {
    NetPacketStatis copy;
    // Zeroed first, so the 20 read back has to come from the call and not from the struct's own
    // default.
    copy.serverDelay = 0;
    parser.CopyNetworkStatis(&copy, appId);
    EXPECT_EQ(copy.appId, 0xFFFFFFFFu);
    EXPECT_EQ(copy.serverDelay, 20u);
  }
}

TEST_F(NetPacketParseBaseTest, ServerDelayIsCappedAndOnlyStoredInExistingRecords) {
  parser.UpdateServerDelay(5, 300);  // unknown: nothing
  parser.UpdateServerDelay(0, 300);  // own record not opened: nothing
  NetPacketStatis copy;
  parser.CopyNetworkStatis(&copy, 0);
  EXPECT_EQ(copy.serverDelay, 20u);
  parser.GetOrCreateNetworkStatis(5);
  parser.GetOrCreateNetworkStatis(0);
  // 4000 is above kMaxServerDelayMs and comes back as 1000, while 70 is below it and is kept.
  parser.UpdateServerDelay(5, 4000);
  parser.UpdateServerDelay(0, 70);
  parser.CopyNetworkStatis(&copy, 5);
  EXPECT_EQ(copy.appId, 5u);
  EXPECT_EQ(copy.serverDelay, 1000u);
  parser.CopyNetworkStatis(&copy, 0);
  EXPECT_EQ(copy.appId, 0u);
  EXPECT_EQ(copy.serverDelay, 70u);
}

TEST_F(NetPacketParseBaseTest, ResetForgetsRecordsUntilCreatedAgain) {
  parser.GetOrCreateNetworkStatis(0);
  parser.GetOrCreateNetworkStatis(7);
  parser.ResetStream(0);
  parser.ResetStream(7);
  mediatest::ClearLines();
  EXPECT_EQ(parser.GetNetworkStatisInternal(0), nullptr);
  EXPECT_TRUE(mediatest::HasLine("opened"));
  EXPECT_EQ(parser.GetNetworkStatisInternal(7), nullptr);
  EXPECT_EQ(parser.GetOrCreateNetworkStatis(0)->serverDelay, 20u);
  EXPECT_NE(parser.GetNetworkStatisInternal(0), nullptr);
}

TEST_F(NetPacketParseBaseTest, RecordsChangeSafelyWhileOtherThreadsCopyAndUpdate) {
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    NetPacketStatis copy;
    while (!stop.load()) {
      parser.CopyNetworkStatis(&copy, 9);
      parser.UpdateServerDelay(9, 30);
    }
  });
  // The ids cycle through 9, 10 and 11, and each create is followed by its reset, so no record for
  // 9 remains at the final copy.
  for (int i = 0; i < 2000; ++i) {
    parser.GetOrCreateNetworkStatis(9 + (i % 3));
    parser.ResetNetworkStatis(9 + (i % 3));
  }
  stop = true;
  reader.join();
  NetPacketStatis copy;
  parser.CopyNetworkStatis(&copy, 9);
  EXPECT_EQ(copy.appId, 0xFFFFFFFFu);
}

}  // namespace
