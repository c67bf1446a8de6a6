// The call audio engine's voice receive path over received bytes: the network adapter takes the packet
// under the uri the first byte picks (voice in its four forms, resend requests, peer ping) and hands the
// checked voice frames to a speaker's player, whose jitter buffer orders them and whose decoder plays
// them; a few polls follow each packet. The second byte sets the compact-header switches and, with bit 2,
// makes the rest a sequence of packets, each a little-endian u16 length, a byte of milliseconds that pass
// before it arrives, and the packet; otherwise the rest is one packet, given twice.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "media/audioengine/AudioNetAdapter.h"
#include "media/audioengine/AudioPlayer.h"
#include "media/audioengine/SdkConfig.h"
#include "platform/core/Clock.h"

namespace {

using namespace audiosdk;

struct NoSource : IDataSource {
  bool isReady() override { return true; }
  bool send(const char*, int) override { return true; }
  bool sendVoice(const char*, int) override { return true; }
  void registerUriHandler(int, UriDataHandler*) override {}
};

// Puts every frame into one player (made for the first frame's codec) and plays a little.
struct OnePlayer : IVoiceDataHandler {
  ~OnePlayer() {
    if (player) player->release();
  }
  void onVoiceFrame(VoiceFrame& frame, bool) override {
    if (!player) {
      player = new AudioPlayer(frame.fromUid);
      player->setup(frame.codecType, 120, 3000, 1000, 200, frame.fnum);
    }
    if (frame.codecType != player->codecType()) return;
    player->putFrame(frame);
    for (int i = 0; i < 4; ++i) {
      const char* block = nullptr;
      if (player->poll(&block, i & 1) == 640) player->consume(640);
    }
  }
  AudioPlayer* player = nullptr;
};

// Arrival times come from a clock that moves only as an input says, so a replay is exact.
std::shared_ptr<platform::ManualClock> gClock;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gClock = std::make_shared<platform::ManualClock>();
  platform::Clock::install(gClock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gClock) LLVMFuzzerInitialize(nullptr, nullptr);
  kivofuzz::InputSplitter in(data, size);
  static const int uris[] = {0x11702, 1, 0x11802, 2, 0xB302, 0xB402, 0x4902, 0x5802, 0xA102, 4};
  const int uri = uris[in.byte() % (sizeof uris / sizeof uris[0])];
  const uint8_t switches = in.byte();
  SdkConfig* config = SdkConfig::createInstance();
  config->setFixCompactHeader(switches & 1);
  config->setChatQVoiceExHeaderZip(switches & 2);
  NoSource source;
  OnePlayer play;
  AudioNetAdapter adapter(&source, &play, nullptr);
  if (switches & 4) {
    while (in.left() > 0) {
      const uint16_t length = uint16_t(in.byte() | in.byte() << 8);
      gClock->advance(std::chrono::milliseconds(in.byte()));
      const auto packet = in.bytes(length);
      const std::string bytes(packet.begin(), packet.end());
      adapter.onUriData(uri, bytes.data(), int(bytes.size()), 1);
    }
  } else {
    const auto rest = in.rest();
    const std::string bytes(rest.begin(), rest.end());
    // The same packet twice: the second is a duplicate or a resend answered from the cache.
    adapter.onUriData(uri, bytes.data(), int(bytes.size()), 1);
    adapter.onUriData(uri, bytes.data(), int(bytes.size()), 1);
  }
  SdkConfig::releaseInstance();
  return 0;
}
