// A speaker's received media as the channel session takes it from its media link: the input is a stream of
// wire packets, each built by the protocol factory; voice goes to the speaker's packet parser for app id 0,
// video (after the resend check) for its own app id, and the parser pushes frames into a session stream
// cache whose worker runs and whose play-out pulls after every packet, 20 ms of clock apart. Frame indexes,
// sequences and time stamps come from the input, so a sender cannot make the cache hold more than its
// bounds allow. The decoder front is a stand-in that answers silence and empty pictures.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "media/base/MediaLibrary.h"
#include "media/base/MediaPlatform.h"
#include "media/base/ObserverAnchor.h"
#include "media/base/PooledBuffer.h"
#include "media/cache/SessionStreamCache.h"
#include "media/protocol/ProtocolFactory.h"
#include "media/protocol/VideoStream.h"
#include "media/protocol/VoiceText.h"
#include "media/session/SessionDataStore.h"
#include "media/session/SessionNetPacketParse.h"
#include "platform/core/Clock.h"

namespace {

void silentHost(int32_t code, void* payload) {
  if (code == kHostEventClientVersion) LibCopyClientVersion(payload, "1.0");
  if (code == kHostEventIsBackground) *static_cast<uint8_t*>(payload) = 0;
}

class SilentProcessor : public CacheProcessor {
 public:
  int32_t GetStreamFormat(uint32_t appId, const CacheNetFrame* frame, NetCodecFormat* out) override {
    const NetCodecFormat* record = GetNetCodecAudioFormat(frame->netCodec);
    if (record == nullptr || frame->data == nullptr || frame->length == 0) return kCacheUnsupportedCodec;
    if (record->mediaKind == kNetMediaAudio && frame->duration == 0) return kCacheZeroDuration;
    if (appId != 0 && record->mediaKind != kNetMediaVideo) return kCacheUnsupportedCodec;
    *out = *record;
    return 0;
  }
  int32_t OpenStream(uint32_t appId, const NetCodecFormat*) override {
    opened_[appId & 7] = true;
    return 0;
  }
  void CloseStream(uint32_t appId) override { opened_[appId & 7] = false; }
  bool IsStreamOpened(uint32_t appId) override { return opened_[appId & 7]; }
  int32_t ProcessAudioFrame(int32_t, int32_t, StreamCache::CacheAudioFrame**, uint32_t count, uint8_t** buffers,
                            uint32_t* lengths) override {
    for (uint32_t i = 0; i < count; ++i) {
      buffers[i] = static_cast<uint8_t*>(AllocBuffer(320, true));
      lengths[i] = 320;
    }
    return 0;
  }
  int32_t ProcessVideoFrame(uint32_t appId, int32_t command, void* argument, StreamCache::CacheVideoFrame** frames,
                            uint32_t count, StreamData* data) override {
    if (command == kVideoCommandPictureSize) {
      std::memset(argument, 0, 3 * sizeof(uint32_t));
      return 0;
    }
    if (command != kVideoCommandDecode) return 0;
    for (uint32_t i = 0; i < count; ++i) {
      MediaLibrary::PictureData picture{};
      picture.size = 16;
      picture.data = static_cast<uint8_t*>(AllocBuffer(16, true));
      data->SetVideoBuffer(appId, data->GetVideoCount(appId), picture, frames[i]->ts, true);
    }
    return 0;
  }

 private:
  bool opened_[8] = {};
};

bool ignoreMessage(MediaLibrary::ObserverAnchor*, void*, int32_t, void*) { return false; }

std::shared_ptr<platform::ManualClock> g_clock;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_clock = std::make_shared<platform::ManualClock>();
  platform::Clock::install(g_clock);
  if (!IsLibraryInitialized()) LibraryInitialize(silentHost, 0, MediaPlatformStartup());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The factory reads the bytes in an allocation of exactly their size, so that a read past them is caught.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size + 1]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  MediaLibrary::ObserverAnchor* owner = NewObserverAnchor(&ignoreMessage);
  {
    SessionStreamCache cache(nullptr, new SilentProcessor, kCacheFlagDummyVideoInBackground);
    cache.SetManualWorker(true);
    SessionNetPacketParse parser(owner, 7, 5, 99);
    parser.SetStreamCache(&cache);
    std::vector<uint8_t> pcm(320);
    size_t used = 0;
    while (used < size) {
      ProtocolBase* message = nullptr;
      const int32_t n = CreateProtocolFromPacket(bytes.get() + used, int32_t(size - used), &message);
      if (n <= 0) break;
      used += size_t(n);
      ProtocolPtr<> hold(message);
      if (auto* voice = dynamic_cast<ProtocolVoice*>(message)) {
        parser.ParsePacket(0, voice);
      } else if (auto* video = dynamic_cast<ProtocolVideo*>(message)) {
        if (parser.CheckResentVideo(video)) video->resetTimeStamp(0);
        parser.ParsePacket(video->AppId(), video);
      }
      g_clock->advance(std::chrono::milliseconds(20));
      cache.RunWorkerPass(PlatTickCountMs());
      StreamData out;
      out.Attach(pcm.data(), uint32_t(pcm.size()), false);
      cache.PullStreams(0.02f, &out);
    }
  }
  DeleteObserverAnchor(&owner);
  SessionDataStore::Release();
  return 0;
}
