/*
 * Checks that the counters start at and return to zero, that a report combines them as documented,
 * and that sums wrap in 32 bits.
 */
#include "media/link/LinkStatics.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkStaticsTest, FreshAndResetRecordsReadZero) {
  LinkStatics statics;
  auto expectZero = [&] {
    const FlowStatistics flow = statics.GetFlow();
    EXPECT_EQ(statics.GetOverlapFlow(), 0u);
    EXPECT_EQ(flow.peerVideoFlow, 0u);
    EXPECT_EQ(flow.serverVideoFlow, 0u);
    EXPECT_EQ(flow.serverSignalFlow, 0u);
  };
  expectZero();
  statics.AddOverlapFlow(7);
  statics.AddPeerVideoFlow(1);
  statics.AddServerVideoFlow(2);
  statics.AddServerSignalFlow(3);
  statics.ResetFlow();
  expectZero();
}

TEST(LinkStaticsTest, ReportDerivesTheFiveFlowValues) {
  LinkStatics statics;
  statics.AddPeerVideoFlow(200);
  statics.AddOverlapFlow(300);
  statics.AddServerSignalFlow(50);
  statics.AddServerVideoFlow(400);
  const LinkFlowReport r = statics.Report(1000);
  // 1000 + 200 - 300 + 50 + 400; the overlap lowers this value alone.
  EXPECT_EQ(r.allFlow, 1350u);
  EXPECT_EQ(r.serverFlow, 450u);
  EXPECT_EQ(r.allVideo, 600u);
  EXPECT_EQ(r.serverVideo, 400u);
  EXPECT_EQ(r.serverSignal, 50u);
}

TEST(LinkStaticsTest, OverlapLargerThanTheOtherTermsWrapsAllFlow) {
  LinkStatics statics;
  statics.AddServerVideoFlow(10);
  statics.AddOverlapFlow(30);
  // 10 - 30 is -20, which reads as 0xFFFFFFEC in u32.
  EXPECT_EQ(statics.Report(0).allFlow, uint32_t(0) - 20u);
  statics.AddServerSignalFlow(0xFFFFFFFFu);
  // 0xFFFFFFFF + 2 passes zero and leaves 1.
  statics.AddServerSignalFlow(2);  // counters wrap too
  EXPECT_EQ(statics.GetFlow().serverSignalFlow, 1u);
}

}  // namespace
