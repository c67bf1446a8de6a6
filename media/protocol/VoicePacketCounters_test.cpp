#include "media/protocol/VoicePacketCounters.h"

#include "testing/support/media/protocol/ProtocolTestHost.h"

using namespace protocoltest;

namespace {

class VoicePacketCountersTest : public ProtocolTest {};

TEST_F(VoicePacketCountersTest, CounterReportPutsTheSentCountBeforeTheUid) {
  ProtocolPtr<> report(NewProtocolNotifyVoicePkgNum2(/*uid*/ 5, /*sent protocols*/ 100, /*received*/ 90,
                                                     /*lost*/ 3, /*sent*/ 80, true));
  EXPECT_EQ(report->GetBufferSize(), 31u);
  EXPECT_EQ(
      serialize(report.get()),
      packetWithBody(MakeUri(867), cat({le(100, 4), le(5, 4), le(90, 4), le(3, 4), le(80, 4), Bytes{1}})));
  ProtocolPtr<> copy(report->Clone());
  EXPECT_EQ(serialize(copy.get()), serialize(report.get()));
}

TEST_F(VoicePacketCountersTest, LongerCounterReportAddsThePlayOutCounters) {
  ProtocolPtr<> report(NewProtocolNotifyVoicePkgNum3(5, 100, 90, 3, 80, /*played*/ 40, /*lost*/ 2,
                                                     /*discarded*/ 1, false));
  EXPECT_EQ(report->GetBufferSize(), 43u);
  const Bytes body = bodyOf(serialize(report.get()));
  EXPECT_EQ(body, cat({le(100, 4), le(5, 4), le(90, 4), le(3, 4), le(80, 4), le(40, 4), le(2, 4), le(1, 4),
                       Bytes{0}}));
  ProtocolPtr<> copy(report->Clone());
  EXPECT_EQ(bodyOf(serialize(copy.get())), body);
}

TEST_F(VoicePacketCountersTest, LossReportKeepsConstructorOrder) {
  ProtocolPtr<> loss(NewProtocolNotifyVoicePkgLoss(0, 250, 123456, 5));
  EXPECT_EQ(serialize(loss.get()),
            packetWithBody(MakeUri(861), cat({le(0, 4), le(250, 4), le(123456, 4), le(5, 4)})));
}

TEST_F(VoicePacketCountersTest, ProxyCountArrives) {
  auto count =
      parseAs<ProtocolNotifyVoicePkgNumRes>(packetWithBody(MakeUri(860), cat({le(1000, 4), le(7, 4)})));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->SendCount(), 1000u);
  auto again = roundTrip<ProtocolNotifyVoicePkgNumRes>(count.get());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->counter2, 7u);
  EXPECT_EQ(parse(packetWithBody(MakeUri(860), Bytes(8, 0), 500)), nullptr);
}

}  // namespace
