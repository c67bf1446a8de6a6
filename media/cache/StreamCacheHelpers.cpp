#include "media/cache/StreamCacheHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "media/base/MediaLog.h"

namespace {

// net codec, codec kind, rate, channels, samples per frame, codec option, quality or mode, coded frame size,
// frames per packet (16 bits per sample, flags 0).
struct AudioRow {
  uint32_t netCodec, codec, rate, channels, samples, option, mode, codedSize, framesPerPacket;
};
constexpr AudioRow kAudioRows[] = {
    {1, 16, 44100, 2, 2048, 5, 0, 0, 2},  {3, 2, 16000, 1, 320, 0, 5, 41, 4},
    {2, 4, 16000, 1, 320, 0, 5, 0, 4},    {22, 4, 24000, 1, 480, 0, 5, 0, 4},
    {0, 1, 8000, 1, 160, 0, 8, 38, 4},    {21, 1, 8000, 1, 160, 0, 4, 20, 4},
    {23, 1, 8000, 1, 160, 0, 2, 15, 4},
};

const NetCodecStreamFormat g_netCodecFormats;

}  // namespace

NetCodecStreamFormat::NetCodecStreamFormat() {
  std::memset(iRecords, 0, sizeof(iRecords));
  int i = 0;
  for (const AudioRow& row : kAudioRows) {
    NetCodecFormat& r = iRecords[i++];
    r.mediaKind = kNetMediaAudio;
    r.format = {row.codec, 0, row.rate, row.channels, 16, row.samples, row.option, row.mode, row.codedSize,
                row.framesPerPacket, row.netCodec};
  }
  // The video record carries its network codec number one word earlier than the audio records.
  NetCodecFormat& video = iRecords[i];
  video.mediaKind = kNetMediaVideo;
  video.format = {2, 0, 1, 0, 0, 0, 0, 0, 0, kNetCodecH264, 0};
}

const NetCodecFormat* NetCodecStreamFormat::Find(uint32_t netCodec) const {
  for (const NetCodecFormat& r : iRecords) {
    uint32_t number = r.mediaKind == kNetMediaVideo ? r.format.reserved2 : r.format.reserved3;
    if (number == netCodec) return &r;
  }
  return nullptr;
}

const NetCodecFormat* GetNetCodecAudioFormat(uint32_t netCodec) { return g_netCodecFormats.Find(netCodec); }

uint32_t NetCodecFrameDurationMs(const NetCodecFormat& record) {
  if (record.mediaKind != kNetMediaAudio || record.format.sampleRate == 0) return 0;
  return record.format.samplesPerFrame * 1000u / record.format.sampleRate;
}

uint32_t GetVideoFrameTypeFromVideoPacketType(uint8_t packetType, uint32_t index) {
  if (index > 3) return kVideoFrameUnknown;
  return (packetType >> (index * 2)) & 0x3u;
}

bool LogTrackRec::AddAndCheck1(int32_t tickNow, int32_t sample, int32_t threshold, const char* tag,
                               int32_t number) {
  return Add(8, false, tickNow, sample, 0, threshold, tag, number);
}

bool LogTrackRec::AddAndCheck2(int32_t tickNow, int32_t sample, int32_t secondSample, int32_t threshold,
                               const char* tag, int32_t number) {
  return Add(5, true, tickNow, sample, secondSample, threshold, tag, number);
}

bool LogTrackRec::Add(int32_t window, bool withSecond, int32_t tickNow, int32_t sample, int32_t secondSample,
                      int32_t threshold, const char* tag, int32_t number) {
  capacity = window;
  int32_t i = count % capacity;
  tick[i] = tickNow;
  value[i] = sample;
  second[i] = secondSample;
  bool logged = false;
  if (count != 0) {
    int32_t p = (count - 1) % capacity;
    if (static_cast<uint32_t>(tick[i]) - static_cast<uint32_t>(tick[p]) > static_cast<uint32_t>(threshold)) {
      char text[512] = {0};
      size_t used = 0;
      for (int32_t j = std::max(0, count - capacity + 1); j <= count; ++j) {
        char piece[64];
        int32_t k = j % capacity;
        if (withSecond) {
          std::snprintf(piece, sizeof(piece), "[%d %d %d]", value[k], second[k], tick[k]);
        } else {
          std::snprintf(piece, sizeof(piece), "[%d %d]", value[k], tick[k]);
        }
        size_t n = std::strlen(piece);
        if (used + n >= sizeof(text)) break;
        std::memcpy(text + used, piece, n + 1);
        used += n;
      }
      MediaLog(kMediaLogInfo, kCacheLogModule, "%s %d %s\n", tag, number, text);
      logged = true;
    }
  }
  ++count;
  return logged;
}
