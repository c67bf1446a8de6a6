#pragma once
// What the engine's control layer asks of the connection to the video proxy: a raw send of whole packets and
// its traffic counters. The connection implements both.
#include <cstdint>

namespace videosdk {

class IRawDataSender {
 public:
  virtual ~IRawDataSender() = default;
  // Sends one whole packet on the current link to the video proxy; answers the bytes sent, -1 with no link.
  virtual int send(const char* data, uint32_t length) = 0;
};

class INetStatProvider {
 public:
  virtual ~INetStatProvider() = default;
  // Running totals since the connection was made.
  virtual uint32_t bytesRead() = 0;
  virtual uint32_t bytesReadInSvr() = 0;
  virtual uint32_t bytesWriteInSvr() = 0;
  virtual uint32_t pktsReadInSvr() = 0;
  virtual uint32_t pktsWriteInSvr() = 0;
  // How long the direct path to the peer was in use, ms.
  virtual int32_t getP2pLastTime() = 0;
  // The latest round trip to the video proxy, ms.
  virtual uint32_t latestRttMS() = 0;
};

}  // namespace videosdk
