// The session packet parser over a sequence of received voice and video packets whose fields and payloads
// come from the input: plain and frame-list voice of the known codecs, and video packets of any frame
// type, frame index, packet count, sequence and server bitmap, with payloads that carry key frame blocks
// and frame trailers of any length; each video payload is also read as a key frame's picture size record.
// Each record of the input:
//   kind (1 byte: bits 0-1 plain voice / frame-list voice / video / resent video; bits 2-7 app id for video)
//   sequence step (1 byte, signed), frame index step (1 byte, signed), frame count (1 byte)
//   frame type (1 byte), play time (2 bytes), server bitmap (4 bytes), payload length (2 bytes), payload.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/base/MediaLibrary.h"
#include "media/base/MediaPlatform.h"
#include "media/session/SessionDataStore.h"
#include "media/session/SessionNetPacketParse.h"
#include "media/session/SessionStreamProcessor.h"
#include "testing/support/media/session/SessionTestSupport.h"

namespace {

void silentHost(int32_t code, void* payload) {
  if (code == kHostEventClientVersion) LibCopyClientVersion(payload, "1.0");
  if (code == kHostEventIsBackground) *static_cast<uint8_t*>(payload) = 0;
}

const uint32_t kVoiceCodecs[] = {0, 21, 23, 1, 2, 3, 22, 77};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!IsLibraryInitialized()) LibraryInitialize(silentHost, 0, MediaPlatformStartup());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  sessiontest::RecordingCache cache;
  sessiontest::ResendRecorder recorder;
  {
    SessionNetPacketParse parser(recorder.anchor, 7, 5, 99);
    parser.SetStreamCache(&cache);
    uint32_t seq = 100, frameIndex = 10;
    while (in.left() > 0) {
      const uint8_t kind = in.byte();
      seq += uint32_t(int32_t(int8_t(in.byte())));
      frameIndex += uint32_t(int32_t(int8_t(in.byte())));
      const uint8_t count = in.byte();
      const uint8_t frameType = in.byte();
      const uint16_t playTime = uint16_t(in.byte() | (in.byte() << 8));
      uint32_t ext = 0;
      for (int i = 0; i < 4; ++i) ext |= uint32_t(in.byte()) << (8 * i);
      const uint16_t length = uint16_t(in.byte() | (in.byte() << 8));
      const std::vector<uint8_t> payload = in.bytes(length);
      switch (kind & 3) {
        case 0:
        case 1: {
          const uint32_t codec = kVoiceCodecs[frameType & 7];
          ProtocolVoice* voice = (kind & 3) == 0 ? sessiontest::Voice(seq, codec, payload)
                                                 : sessiontest::VoiceFrames(seq, codec, frameIndex, count, payload);
          if (voice) parser.ParsePacket(0, voice);
          ReleaseProtocol(voice);
          break;
        }
        default: {
          sessiontest::VideoPacketSpec s;
          s.seq = seq, s.frameIdx = frameIndex, s.frameNum = count, s.frameType = frameType;
          s.playTime = playTime, s.ext = ext, s.appId = 1 + (kind >> 2) % 3;
          s.uri = (kind & 0x40) ? ProtocolVideo::kUri2 : ProtocolVideo::kUri3;
          s.timestamp = (kind & 3) == 3 ? PlatTickCountMs() : ext;
          ProtocolVideo* video = payload.empty() ? nullptr : sessiontest::Video(s, payload);
          uint32_t size[3];
          SessionStreamProcessor::ParseVideoPictureSize(payload.data(), uint32_t(payload.size()), &size[0], &size[1],
                                                        &size[2]);
          if (video) {
            if (parser.CheckResentVideo(video)) video->resetTimeStamp(0);
            parser.ParsePacket(s.appId, video);
            if (kind & 0x80) parser.TrackVideoSequence(video);
          }
          ReleaseProtocol(video);
          break;
        }
      }
    }
  }
  SessionDataStore::Release();
  return 0;
}
