// The video engine's readers of received packets: the video proxy's answers and the peer ping, the relay
// envelope with its peer commands and wrapped packets, the peer's statistics report, and the datagrams and
// forwards of the hole puncher. The first input byte picks the reader (or all of them); the rest is the
// packet.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "media/runtime/SharedRecords.h"
#include "media/runtime/UdpSocket.h"
#include "media/videoengine/MediaTransmissionHandler.h"
#include "media/videoengine/MsgListener.h"
#include "media/videoengine/P2pHolePuncher.h"
#include "media/videoengine/VideoControl.h"
#include "media/videoengine/VideoId.h"
#include "media/videoengine/VideoProxyMessages.h"

namespace {

using namespace kivomobile::kivop;

// Takes every wrapped packet and checks that it lies inside the relay packet it came in.
class Bounded : public videosdk::IUriHandler, public videosdk::IPeerCmd {
 public:
  const char* begin = nullptr;
  const char* end = nullptr;
  bool onData(int, const char* data, uint32_t length) override {
    if (data < begin || data + length > end) __builtin_trap();
    return true;
  }
  void onPeerCmd(int, const char* data, uint32_t length) override {
    if (data < begin || data + length > end) __builtin_trap();
  }
};

void proxyAnswers(const char* p, uint32_t n) {
  std::unique_ptr<ExchangeKeyRes> key;
  std::unique_ptr<LoginMediaProxyRes> login;
  std::unique_ptr<MediaProxyPingRes> ping;
  P2pPing3 peer;
  unpackExchangeKeyRes(p, n, key);
  unpackLoginMediaProxyRes(p, n, login);
  unpackMediaProxyPingRes(p, n, ping);
  unpackMediaProxyCheckRes(p, n, ping);
  unpackP2pPing3(p, n, peer);
  kivomobile::protocol::session::PLoginMediaProxy2 request;
  parsePacket(request, p, n);
}

void relay(const char* p, uint32_t n) {
  Bounded handlers;
  handlers.begin = p;
  handlers.end = p + n;
  videosdk::VideoControl control;
  videosdk::MediaTransmissionHandler handler;
  handler.registerPeerCmd(1, &control);
  handler.registerPeerCmd(9, &handlers);
  handler.registerWrapDataHandler(2, &handlers);
  handler.registerWrapDataHandler(4, &handlers);
  handler.registerWrapDataHandler(int(PP2PPunchReqForward::uri), &handlers);
  handler.onData(int(PMediaTransmissionData::uri), p, n);
}

void peerReport(const char* p, uint32_t n) {
  videosdk::VideoControl control;
  for (int i = 0; i < 3; ++i) control.onPeerCmd(1, p, n);
}

void puncher(const char* p, uint32_t n) {
  videosdk::VideoId id;
  videosdk::MsgListener messages;
  videosdk::P2pHolePuncher puncher(nullptr, &id, &messages);
  kivomobile_network::UdpSocket source(nullptr);
  source.ip = 0x0100007F;
  source.port = 4000;
  puncher.socketHandler()->onSocketData(p, int(n), &source);
  puncher.uriHandler()->onData(int(PP2PPunchReqForward::uri), p, n);
  puncher.Timer();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint8_t which = in.byte();
  const size_t n = in.left();
  // An allocation of exactly the packet's size, so that a read past it is caught.
  std::unique_ptr<char[]> packet(new char[n ? n : 1]);
  if (n) std::memcpy(packet.get(), in.here(), n);
  const char* p = packet.get();
  const uint32_t len = uint32_t(n);
  switch (which % 5) {
    case 0:
      proxyAnswers(p, len);
      break;
    case 1:
      relay(p, len);
      break;
    case 2:
      peerReport(p, len);
      break;
    case 3:
      puncher(p, len);
      break;
    default:
      proxyAnswers(p, len);
      relay(p, len);
      peerReport(p, len);
      puncher(p, len);
      break;
  }
  return 0;
}
