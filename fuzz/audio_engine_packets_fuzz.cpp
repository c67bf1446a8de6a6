// The call audio engine's packet readers over received bytes: the voice packets (both header forms and
// both codec-field widths) and every media-server and peer message. The first byte picks the reader (or all
// of them), the compact codec width, or the receive path of a logged-in UDP media link or of a punched
// direct path; the rest is the packet.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "media/audioengine/MediaMessages.h"
#include "media/audioengine/NetworkLooper.h"
#include "media/audioengine/P2pPuncher.h"
#include "media/audioengine/UDPMediaLink.h"
#include "media/runtime/PacketHeader.h"
#include "media/runtime/SharedRecords.h"
#include "media/audioengine/SdkConfig.h"
#include "media/audioengine/VoicePackets.h"

namespace {

using namespace audiosdk;

template <class M>
void readAndWrite(const std::string& bytes) {
  M m;
  if (parsePacket(m, bytes.data(), int(bytes.size()))) {
    std::string back;
    m.marshal(back);
  }
}

struct Sink : ILinkDataHandler {
  void onLinkData(int, const char*, int, MediaLink*) override {}
};

struct NoListener : IConnectListener, IPunchListener {
  void onCheckSuccess(MediaLink*) override {}
  void onLoginSuccess(MediaLink*) override {}
  void onDisconnected(MediaLink*) override {}
  void onLoginFailed(MediaLink*, bool) override {}
  void onPuncherStarted(P2pPuncher*) override {}
  void onP2pStopped(P2pPuncher*, bool) override {}
  void onP2pStarted(P2pPuncher*) override {}
  bool onAskUseP2p(P2pPuncher*) override { return true; }
};

template <class M>
std::string packetOf(uint32_t uri, const M& body) {
  kivomobile::core::Sender sender(uri, body);
  sender.finish();
  return std::string(sender.packetData(), sender.packetLength());
}

// A UDP media link that logged in, fed the packet as if it came from its server.
void linkReceive(const std::string& bytes) {
  NetworkLooper looper;
  NoListener listener;
  Sink sink;
  LoginInfo info;
  info.setUid(1);
  UDPMediaLink link(&looper, 0, 0x0100007F, 9, &listener, &info);
  link.setExtraDataHandler(&sink);
  link.login();
  std::string res;
  PLoginMediaProxyRes().marshal(res);
  link.onData(res.data(), int(res.size()));
  link.onData(bytes.data(), int(bytes.size()));
  link.close();
}

// A puncher whose peer is fixed, fed the datagram as if it came from the peer.
void punchedReceive(const std::string& bytes) {
  NetworkLooper looper;
  NoListener listener;
  Sink sink;
  P2pPuncher puncher(&looper, 1, 2, &listener);
  puncher.setExtraDataHandler(&sink);
  puncher.start(SockAddress(0x0100007F, 9), false);
  const SockAddress peer(0x0100007F, 40001);
  PP2PPunchReqForward fwd;
  fwd.uid = 2;
  fwd.localIp = peer.ip;
  fwd.localPort = peer.port;
  const std::string f = packetOf(PP2PPunchReqForward::uri, fwd);
  puncher.onUriData(int(PP2PPunchReqForward::uri), f.data(), int(f.size()), 1);
  PTryPunchAck ack;
  ack.tryUid = 1;
  const std::string a = packetOf(PTryPunchAck::uri, ack);
  puncher.onRawData(a.data(), int(a.size()), peer);
  puncher.onRawData(bytes.data(), int(bytes.size()), peer);
  puncher.stop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint8_t pick = in.byte();
  const auto rest = in.rest();
  const std::string bytes(rest.begin(), rest.end());
  SdkConfig* config = SdkConfig::createInstance();
  config->setFixCompactHeader(pick & 0x80);
  config->setChatQVoiceExHeaderZip(pick & 0x40);
  const int which = pick & 0x3F;
  using Reader = void (*)(const std::string&);
  static const Reader readers[] = {
      readAndWrite<PChatQualityVoice>,  readAndWrite<PChatQualityVoiceRes>,  readAndWrite<PChatQualityVoiceEx>,
      readAndWrite<PLoginMediaProxy2>,  readAndWrite<PLoginMediaProxyUdp2>,  readAndWrite<PLoginMediaProxyResNew>,
      readAndWrite<PMediaProxyPingRes>, readAndWrite<PMediaProxyCheckRes>,   readAndWrite<PP2pPing3>,
      readAndWrite<PP2pKeepAlive2>,     readAndWrite<PP2pKeepAlive2Ack>,     readAndWrite<PCanUseP2pLink>,
      readAndWrite<PExchangeKeyRes>,    readAndWrite<PExchangeKey>,          readAndWrite<PMediaProxyCheck>,
  };
  constexpr int kReaders = int(sizeof readers / sizeof readers[0]);
  if (which < kReaders) {
    readers[which](bytes);
  } else if (which == kReaders) {
    linkReceive(bytes);
  } else if (which == kReaders + 1) {
    punchedReceive(bytes);
  } else {
    for (Reader r : readers) r(bytes);
  }
  SdkConfig::releaseInstance();
  return 0;
}
