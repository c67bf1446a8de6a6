#pragma once
// The receiving end of the relay through the video proxy: every PMediaTransmissionData packet from the peer
// is unwrapped here and its content handed either to a peer-command handler (by a 32-bit command number) or
// to the handler of a wrapped packet (by that packet's uri).
#include <cstdint>
#include <map>

namespace videosdk {

// Handles whole packets of a registered uri.
class IUriHandler {
 public:
  virtual ~IUriHandler() = default;
  // data starts at the packet's 10-byte header; answers whether the packet was taken.
  virtual bool onData(int uri, const char* data, uint32_t length) = 0;
};

// Handles one kind of command from the peer; data is what follows the command number.
class IPeerCmd {
 public:
  virtual ~IPeerCmd() = default;
  virtual void onPeerCmd(int command, const char* data, uint32_t length) = 0;
};

class MediaTransmissionHandler : public IUriHandler {
 public:
  // Registrations are made while the engine is built, before its network thread runs. Handlers are not owned.
  void registerPeerCmd(int command, IPeerCmd* handler);
  void registerWrapDataHandler(int uri, IUriHandler* handler);

  // One relay packet (uri PMediaTransmissionData::uri), header included. True when the content went to a
  // peer-command handler or was a well-formed wrapped packet (handled or not).
  bool onData(int uri, const char* data, uint32_t length) override;

 private:
  std::map<int32_t, IPeerCmd*> peerCmds_;
  std::map<int32_t, IUriHandler*> wrapHandlers_;
};

}  // namespace videosdk
