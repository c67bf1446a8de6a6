#pragma once
// What the connection to the video proxies offers the rest of the engine beyond the control layer's
// interfaces: connection events for the client, the paced packet source it drains every send tick, and the
// two raw send paths (the proxy link, or the direct peer path when there is one).
#include <cstdint>

#include "media/runtime/KivomobileSox.h"
#include "media/videoengine/ConnectorInterfaces.h"

namespace videosdk {

// The client's view of the connection.
class VideoConnListener {
 public:
  virtual ~VideoConnListener() = default;
  virtual void onVSConnected() = 0;
  virtual void onVSDisConnected() = 0;
  virtual void onVSReConnecting() = 0;
  virtual void onVSReGet() = 0;
};

// The video sender as the send tick sees it.
class IVideoPacketSource {
 public:
  virtual ~IVideoPacketSource() = default;
  // Appends the next packet to an empty packer; false when nothing may go out now.
  virtual bool getNextPacket(kivomobile::sox::Pack& pack) = 0;
};

// Raw sends of whole packets; each answers the bytes sent, or -1 without a link.
class IVideoRawSender : public IRawDataSender {
 public:
  virtual int sendRawData(const char* data, int length) = 0;
  // Over the direct peer path when there is one, else over the proxy link.
  virtual int sendRawDataPreferP2p(const char* data, int length) = 0;
  int send(const char* data, uint32_t length) override { return sendRawData(data, int(length)); }
};

}  // namespace videosdk
