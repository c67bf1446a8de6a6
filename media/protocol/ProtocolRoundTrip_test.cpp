// Every message class through serialize and the receive factory: the factory builds the class of the uri
// (or nothing for a message the client only sends), the message records its packet length, and a message the
// client also writes gives the same bytes back, as does its clone.
#include <typeinfo>

#include "testing/support/media/protocol/GoldenPackets.h"
#include "testing/support/media/protocol/ProtocolTestHost.h"

using namespace protocoltest;

namespace {

class ProtocolRoundTripTest : public ProtocolTest {};

TEST_F(ProtocolRoundTripTest, EveryClassThroughTheFactory) {
  const std::vector<GoldenPacket> table = GoldenPackets();
  for (const GoldenPacket& row : table) {
    SCOPED_TRACE(row.name);
    ASSERT_GE(row.packet.size(), kProtocolHeaderSize);
    ProtocolPtr<> message = parse(row.packet);
    if (!row.received) {
      EXPECT_EQ(message, nullptr);
      continue;
    }
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(typeid(*message), *row.received);
    EXPECT_EQ(message->GetProtocolLength(), row.packet.size());
    EXPECT_EQ(message->GetUri(), ProtocolUri(row.packet[4] | row.packet[5] << 8 | row.packet[6] << 16));
    if (!row.writesBack) continue;
    EXPECT_EQ(message->GetBufferSize(), row.packet.size());
    EXPECT_EQ(serialize(message.get()), row.packet);
    ProtocolPtr<> copy(message->Clone());
    if (copy) {
      EXPECT_EQ(typeid(*copy), *row.received);
      message.reset();
      EXPECT_EQ(serialize(copy.get()), row.packet);
    }
  }
}

}  // namespace
