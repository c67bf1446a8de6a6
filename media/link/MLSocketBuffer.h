#pragma once
// The receive side of a media link's sockets: a TCP connection's reassembly buffer and the parsing of
// received bytes into messages with the message layer's receive factory.
#include <cstdint>
#include <vector>

#include "media/protocol/ProtocolBase.h"

// The first allocation of a buffer; later growth allocates exactly what is needed.
inline constexpr uint32_t kMLSocketBufferFirstSize = 1024;
// No packet of a proxy is longer: an unfinished packet that claims or needs more breaks the connection
// instead of growing the buffer without end.
inline constexpr uint32_t kMLSocketBufferMaxSize = 256 * 1024;

using ProtocolList = std::vector<ProtocolPtr<>>;

// The bytes of an unfinished packet of one TCP connection.
class MLSocketBuffer {
 public:
  MLSocketBuffer() = default;
  ~MLSocketBuffer();
  MLSocketBuffer(const MLSocketBuffer&) = delete;
  MLSocketBuffer& operator=(const MLSocketBuffer&) = delete;

  uint32_t GetFilledLength() const { return filled; }

  uint8_t* data = nullptr;  // library buffer, owned
  uint32_t capacity = 0;
  uint32_t filled = 0;
};

// What one parse took from the bytes.
struct ParseOutcome {
  uint32_t parsed = 0;  // bytes of whole packets taken
  // The bytes cannot be framed any further (a header shorter than itself, or an unfinished packet beyond
  // the buffer's bound): a TCP connection is broken, a datagram loses its rest.
  bool broken = false;
};

// Parses consecutive whole packets; messages the factory builds are appended to out.
ParseOutcome ParseProtocolsOnFly(const uint8_t* data, uint32_t length, ProtocolList& out);
// Appends the bytes to what the buffer keeps, parses, and keeps an unfinished packet for the next read.
ParseOutcome ParseProtocols(MLSocketBuffer& buffer, const uint8_t* data, uint32_t length, ProtocolList& out);
// Grows the buffer to hold needed bytes (at least the first size on first use); false when needed is beyond
// the bound or memory ran out.
bool EnsureBufferSize(MLSocketBuffer& buffer, uint32_t needed);
