#pragma once
// One packet of every message class, for the table tests and the generated-input loop of this folder.
#include <typeinfo>
#include <vector>

#include "media/protocol/ProtocolTestHost.h"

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
