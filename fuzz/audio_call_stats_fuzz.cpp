// The call statistics' readers of received bytes: the media server's voice-packet count (answered through
// the statistics unit) and the peer pings a UDP media link keeps for the round-trip figures. The first byte
// picks the reader (or both); the rest is the packet.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "media/audioengine/MediaMessages.h"
#include "media/audioengine/P2pPing3Stat.h"
#include "media/audioengine/StatRecords.h"
#include "media/audioengine/StatisticsUnit.h"

namespace {

using namespace audiosdk;

struct NoSource : IDataSource {
  bool isReady() override { return true; }
  bool send(const char*, int) override { return true; }
  bool sendVoice(const char*, int) override { return true; }
  void registerUriHandler(int, UriDataHandler*) override {}
};

void voiceCount(const std::string& bytes) {
  NoSource source;
  StatisticsUnit unit(nullptr, nullptr, &source, nullptr, 3600 * 1000);
  unit.setUidSid(42, 500);
  // Twice: the second answer is measured from the first.
  unit.onUriData(int(PNotifyVoicePkgNum::uri), bytes.data(), int(bytes.size()), 1);
  unit.onUriData(int(PNotifyVoicePkgNum::uri), bytes.data(), int(bytes.size()), 1);
}

void peerPing(const std::string& bytes) {
  PP2pPing3 ping;
  if (!parsePacket(ping, bytes.data(), int(bytes.size()))) return;
  P2pPing3Stat stat;
  stat.onPing3(ping, 40);
  ++ping.seq;
  stat.onPing3(ping, 60);
  P2pRttResult result;
  stat.getP2pRttStat(result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint8_t pick = in.byte();
  const auto rest = in.rest();
  const std::string bytes(rest.begin(), rest.end());
  switch (pick % 3) {
    case 0:
      voiceCount(bytes);
      break;
    case 1:
      peerPing(bytes);
      break;
    default:
      voiceCount(bytes);
      peerPing(bytes);
      break;
  }
  return 0;
}
