// The call audio engine's voice receive path over received bytes: the network adapter takes the packet
// under the uri the first byte picks (voice in its four forms, resend requests, peer ping) and hands the
// checked voice frames to a speaker's player, whose jitter buffer orders them and whose decoder plays
// them; a few polls follow. The second byte sets the compact-header switches.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "media/audioengine/AudioNetAdapter.h"
#include "media/audioengine/AudioPlayer.h"
#include "media/audioengine/SdkConfig.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  static const int uris[] = {0x11702, 1, 0x11802, 2, 0xB302, 0xB402, 0x4902, 0x5802, 0xA102, 4};
  const int uri = uris[in.byte() % (sizeof uris / sizeof uris[0])];
  const uint8_t switches = in.byte();
  const auto rest = in.rest();
  SdkConfig* config = SdkConfig::createInstance();
  config->setFixCompactHeader(switches & 1);
  config->setChatQVoiceExHeaderZip(switches & 2);
  NoSource source;
  OnePlayer play;
  AudioNetAdapter adapter(&source, &play, nullptr);
  const std::string bytes(rest.begin(), rest.end());
  // The same packet twice: the second is a duplicate or a resend answered from the cache.
  adapter.onUriData(uri, bytes.data(), int(bytes.size()), 1);
  adapter.onUriData(uri, bytes.data(), int(bytes.size()), 1);
  SdkConfig::releaseInstance();
  return 0;
}
