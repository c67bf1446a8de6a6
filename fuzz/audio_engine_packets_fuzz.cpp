// The call audio engine's packet readers over received bytes: the voice packets (both header forms and
// both codec-field widths) and every media-server and peer message. The first byte picks the reader (or all
// of them) and the compact codec width; the rest is the packet.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "media/audioengine/MediaMessages.h"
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
  } else {
    for (Reader r : readers) r(bytes);
  }
  SdkConfig::releaseInstance();
  return 0;
}
