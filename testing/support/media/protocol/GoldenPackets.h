#pragma once
// One packet of every message class, for the protocol table tests, their generated-input loop and the fuzz
// seed maker.
#include <typeinfo>
#include <vector>

#include "testing/support/media/protocol/ProtocolTestHost.h"

namespace protocoltest {

struct GoldenPacket {
  const char* name;
  Bytes packet;
  // The class the receive factory builds from the packet; null when the client never receives it.
  const std::type_info* received;
  // Whether the built message writes the same bytes back (the client only reads some classes).
  bool writesBack;
};

std::vector<GoldenPacket> GoldenPackets();

}  // namespace protocoltest
