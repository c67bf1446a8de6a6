#include "media/runtime/SharedRecords.h"

#include <gtest/gtest.h>

#include <iterator>

#include "media/runtime/IntAverage.h"
#include "media/runtime/PacketHeader.h"
#include "testing/support/media/runtime/TestBytes.h"

namespace {

using kivomobile::protocol::session::MeasureValueType;
using kivotest::hex;

std::string marshalled(const kivomobile::sox::Marshallable& m) {
  kivomobile::sox::PackBuffer buffer;
  kivomobile::sox::Pack p(buffer);
  p << m;
  return std::string(p.data() ? p.data() : "", p.size());
}

TEST(SharedRecords, CloseCommandWrappedInTransmissionData) {
  PeerP2pCloseCmd close;
  EXPECT_EQ(hex(marshalled(close).data(), 10), "0A 00 00 00 04 00 00 00 C8 00");

  PMediaTransmissionData wrap;
  wrap.sid = 1;
  wrap.uid = 2;
  wrap.extra = 0xFFFFFFFF;
  wrap.payload = &close;
  kivomobile::core::Sender sender(PMediaTransmissionData::uri, wrap);
  sender.finish();
  ASSERT_EQ(sender.packetLength(), 32u);
  EXPECT_EQ(hex(sender.packetData(), 32),
            "20 00 00 00 02 B2 36 00 C8 00 01 00 00 00 02 00 00 00 FF FF FF FF "
            "0A 00 00 00 04 00 00 00 C8 00");
  // The wrapped packet starts 22 bytes in.
  EXPECT_EQ(kivomobile::peekUri(sender.packetData() + PMediaTransmissionData::kWrappedOffset), 4u);

  kivomobile::core::Request request(sender.packetData(), 32);
  request.popHeader();
  PMediaTransmissionData read;
  request.getPackData() >> read;
  EXPECT_EQ(read.sid, 1u);
  EXPECT_EQ(read.uid, 2u);
  EXPECT_EQ(request.getPackData().size(), 10u);  // left at the wrapped message
}

TEST(SharedRecords, TransmissionDataCarriesRawBytesWithoutLength) {
  PMediaTransmissionData empty;
  EXPECT_EQ(marshalled(empty).size(), 12u);
  PMediaTransmissionData raw;
  raw.rawData = "xyz";
  EXPECT_EQ(hex(marshalled(raw).data(), 15), "00 00 00 00 00 00 00 00 00 00 00 00 78 79 7A");
}

TEST(SharedRecords, PunchRecordSizesAndFieldOrder) {
  PP2PPunchReq req;
  req.sid = 1;
  req.uid = 2;
  req.extra = 0xFFFFFFFF;
  req.localIp = 0x0100007F;
  req.localPort = 0x1234;
  EXPECT_EQ(hex(marshalled(req).data(), 18), "01 00 00 00 02 00 00 00 FF FF FF FF 7F 00 00 01 34 12");
  EXPECT_EQ(marshalled(PP2PPunchReqForward()).size(), 24u);
  EXPECT_EQ(marshalled(PTryPunch()).size(), 8u);
  EXPECT_EQ(marshalled(PTryPunchAck()).size(), 12u);
  EXPECT_EQ(marshalled(MeasureValueType(1, 2)).size(), 12u);

  PP2PPunchReqForward fwd;
  fwd.localIp = 10;
  fwd.localPort = 11;
  fwd.otherIp = 12;
  fwd.otherPort = 13;
  const std::string bytes = marshalled(fwd);
  kivomobile::sox::Unpack up(bytes.data(), uint32_t(bytes.size()));
  PP2PPunchReqForward back;
  up >> back;
  EXPECT_EQ(back.localIp, 10u);
  EXPECT_EQ(back.localPort, 11);
  EXPECT_EQ(back.otherIp, 12u);
  EXPECT_EQ(back.otherPort, 13);

  PTryPunchAck ack;
  ack.tryUid = 1;
  ack.seq = 2;
  ack.uid = 3;
  EXPECT_EQ(hex(marshalled(ack).data(), 12), "01 00 00 00 02 00 00 00 03 00 00 00");
}

TEST(SharedRecords, ShortPunchRecordThrows) {
  const std::string bytes(17, '\0');
  kivomobile::sox::Unpack up(bytes.data(), 17);
  PP2PPunchReq req;
  try {
    up >> req;
    FAIL();
  } catch (const kivomobile::sox::UnpackError& e) {
    EXPECT_STREQ(e.what(), "pop_uint16: not enough data");
  }
}

class FourItems : public MSStat {
 public:
  explicit FourItems(int* deleted = nullptr) : deleted_(deleted) {}
  ~FourItems() override {
    if (deleted_) ++*deleted_;
  }
  void marshal(kivomobile::sox::Pack& p) const override {
    for (uint16_t k = 1; k <= 4; ++k) p << k << uint32_t(k * 10);
  }
  void unmarshal(const kivomobile::sox::Unpack&) override {}
  int count() const override { return 4; }
  MSStat* clone() const override { return new FourItems(deleted_); }

 private:
  int* deleted_;
};

TEST(SharedRecords, StatToMSLeadsWithItem99) {
  StatToMS none(false);
  EXPECT_EQ(none.count(), 1);
  EXPECT_EQ(hex(marshalled(none).data(), 6), "63 00 01 00 01 00");

  FourItems group;
  StatToMS report(false);
  report.addStat(&group);
  EXPECT_EQ(report.count(), 5);
  EXPECT_EQ(marshalled(report).size(), 6u + 4 * 6);
}

TEST(SharedRecords, OwningStatToMSDeletesItsGroups) {
  int deleted = 0;
  FourItems group(&deleted);
  {
    StatToMS owning(true);
    owning.addStat(group.clone());
    owning.addStat(group.clone());
    EXPECT_EQ(owning.count(), 9);
  }
  EXPECT_EQ(deleted, 2);
  {
    StatToMS borrowing(false);
    borrowing.addStat(&group);
  }
  EXPECT_EQ(deleted, 2);
}

TEST(SharedRecords, MeasureValuesAsAContainer) {
  const std::vector<MeasureValueType> values{MeasureValueType(0x100000000ULL, 7), MeasureValueType(5, 1)};
  kivomobile::sox::PackBuffer buffer;
  kivomobile::sox::Pack p(buffer);
  kivomobile::sox::marshal_container(p, values);
  EXPECT_EQ(hex(p.data(), 16), "02 00 00 00 00 00 00 00 01 00 00 00 07 00 00 00");
  kivomobile::sox::Unpack up(p.data(), p.size());
  std::vector<MeasureValueType> read;
  kivomobile::sox::unmarshal_container(up, std::back_inserter(read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].value, 0x100000000ULL);
  EXPECT_EQ(read[0].type, 7u);
  EXPECT_EQ(read[1].value, 5u);
}

TEST(IntAverageTest, WindowOfThree) {
  IntAverage avg(3);
  EXPECT_EQ(avg.avg(), -1);
  EXPECT_EQ(avg.last(), 0);
  const int pushes[] = {3, 6, 9, 12};
  const int averages[] = {3, 4, 6, 9};
  for (int i = 0; i < 4; ++i) {
    avg.push(pushes[i]);
    EXPECT_EQ(avg.avg(), averages[i]) << i;
  }
  EXPECT_EQ(avg.sum(), 27);
  EXPECT_EQ(avg.last(), 12);
  avg.reset();
  EXPECT_EQ(avg.avg(), -1);
  EXPECT_EQ(avg.last(), 0);
  avg.push(4);
  EXPECT_EQ(avg.avg(), 4);
  EXPECT_EQ(avg.sum(), 4);
}

TEST(IntAverageTest, NegativeAverageTruncatesTowardZero) {
  IntAverage avg(2);
  avg.push(-3);
  EXPECT_EQ(avg.avg(), -3);
  avg.push(0);
  EXPECT_EQ(avg.avg(), -1);
}

TEST(IntAverageTest, WindowBelowOneActsAsOne) {
  IntAverage avg(0);
  avg.push(8);
  avg.push(2);
  EXPECT_EQ(avg.avg(), 2);
}

}  // namespace
