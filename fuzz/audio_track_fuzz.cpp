// The file audio tracks over a file of fuzz input: an ".aud" recording or an MP4 file (padded with a free
// box up to the size the MP4 track needs before it reads a file), created with a fuzzed available size that
// then grows; every read answers within its buffer and no track reads outside its file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/audiotrack/AudioTrack.h"

namespace {

std::string InputPath(const char* extension) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/kivo-audio-track-fuzz-" + std::to_string(getpid()) +
         extension;
}

void Exercise(AudioTrackBase* track, uint32_t grownSize) {
  std::vector<uint8_t> buffer(1 << 15);
  for (int pass = 0; pass < 2; ++pass) {
    const AudioTrackInfo* info = track->GetInfo();
    for (uint32_t i = 0; i < 8 && i <= info->frameCount; ++i) {
      uint32_t index = 0, begin = 0, duration = 0;
      track->GetFrameIdxFromTimePoint(i * 97, &index);
      track->GetFrameTimespan(i, &begin, &duration);
      uint32_t count = 1 + i % 3, length = uint32_t(buffer.size());
      if (track->GetFrameData(i, &count, buffer.data(), &length, &duration) == 0 && length > buffer.size())
        __builtin_trap();
      count = 2;
      length = 0;
      track->GetFrameData(i, &count, nullptr, &length, &duration);
    }
    if (track->GetTrackType() == kAudioTrackMp4) {
      uint32_t length = 64, kind = 0;
      static_cast<MP4AudioTrack*>(track)->GetUData(0xA9746F6F, buffer.data(), &length, &kind);
    }
    track->SetAvailableFileSize(grownSize);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const uint8_t control = in.byte();
  uint32_t available = 0;
  for (int i = 0; i < 4; ++i) available = available << 8 | in.byte();
  std::vector<uint8_t> file = in.rest();
  const bool mp4 = (control & 1) != 0;
  if (mp4 && (control & 2) != 0 && file.size() + 8 <= kMp4TrackMinBytes) {
    const uint32_t pad = uint32_t(kMp4TrackMinBytes - file.size());
    const uint8_t head[8] = {uint8_t(pad >> 24), uint8_t(pad >> 16), uint8_t(pad >> 8), uint8_t(pad), 'f', 'r', 'e', 'e'};
    file.insert(file.end(), head, head + 8);
    file.resize(kMp4TrackMinBytes, 0);
  }
  const std::string path = InputPath(mp4 ? ".mp4" : ".aud");
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  if (!file.empty()) fwrite(file.data(), 1, file.size(), out);
  fclose(out);
  AudioTrackBase* track = nullptr;
  if (CreateAudioTrack(path.c_str(), (control & 4) ? kAudioTrackSizeUnknown : available, nullptr, &track) == 0) {
    Exercise(track, (control & 8) ? kAudioTrackSizeUnknown : available * 2 + 1);
    delete track;
  }
  unlink(path.c_str());
  return 0;
}
