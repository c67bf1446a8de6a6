#pragma once
// Process-wide lists of codec records. A caller asks for a codec by type and direction (and, for video,
// by whether it wants the hardware encoder), gets a new object of the best matching record, and hands it
// back to the same registry, which destroys it through the record that matches its identities.
#include <cstdint>
#include <vector>

#include "media/codec/AudioCodec.h"

template <class Codec>
struct MediaCodecRecord {
  int32_t codecType = 0;
  int32_t direction = 0;
  int32_t variant = 0;  // creation prefers the highest; among equals the one registered last
  bool hardware = false;
  Codec* (*create)() = nullptr;
  void (*destroy)(Codec*) = nullptr;  // ignores null
};

using AudioMediaCodec = MediaCodecRecord<CAudioCodec>;
using VideoMediaCodec = MediaCodecRecord<CVideoCodec>;

// An ordered list of records that live until the process ends. Filled once at library start and only
// read afterwards, so it has no lock.
template <class Codec>
class MediaCodecRegistry {
 public:
  void Append(const MediaCodecRecord<Codec>* record) { records_.push_back(record); }
  const std::vector<const MediaCodecRecord<Codec>*>& records() const { return records_; }

  // Null when no record has that type and direction (and, with checkHardware, that hardware flag).
  Codec* Create(int32_t codecType, int32_t direction, bool checkHardware, bool hardware) const {
    const MediaCodecRecord<Codec>* choice = nullptr;
    for (const auto* r : records_) {
      if (r->codecType != codecType || r->direction != direction) continue;
      if (checkHardware && r->hardware != hardware) continue;
      if (choice == nullptr || choice->variant <= r->variant) choice = r;
    }
    return choice != nullptr && choice->create != nullptr ? choice->create() : nullptr;
  }

  // 0, or -1 for null or a codec whose identities match no record (it is then left alone).
  int Release(Codec* codec) const {
    if (codec == nullptr) return -1;
    for (const auto* r : records_) {
      if (r->codecType == codec->GetCodecType() && r->direction == codec->GetDirection() &&
          r->variant == codec->GetVariant()) {
        if (r->destroy != nullptr) r->destroy(codec);
        return 0;
      }
    }
    return -1;
  }

 private:
  std::vector<const MediaCodecRecord<Codec>*> records_;
};

MediaCodecRegistry<CAudioCodec>& audioCodecRegistry();
MediaCodecRegistry<CVideoCodec>& videoCodecRegistry();

// Appends the eleven audio records (decoders of Speex, MP3, AMR-WB, PCM, AAC, SILK, then encoders of
// Speex, AAC, AMR-WB, PCM, SILK); to be called once per process. Returns 0.
int RegisterAudioCodecs();
CAudioCodec* CreateAudioCodec(int codecType, int direction);
int ReleaseAudioCodec(CAudioCodec* codec);

// Appends the H.264 records: the software decoder, the software encoder, then the hardware encoder; to be
// called once per process.
// Returns 0.
int RegisterVideoCodecs();
CVideoCodec* CreateVideoCodec(int codecType, int direction, bool hardware);
int ReleaseVideoCodec(CVideoCodec* codec);

// A record whose create makes a T and whose destroy deletes through the virtual destructor.
template <class Codec, class T>
MediaCodecRecord<Codec> MakeCodecRecord(int32_t codecType, int32_t direction, int32_t variant = 0,
                                        bool hardware = false) {
  MediaCodecRecord<Codec> r;
  r.codecType = codecType;
  r.direction = direction;
  r.variant = variant;
  r.hardware = hardware;
  r.create = []() -> Codec* { return new T(); };
  r.destroy = [](Codec* c) { delete c; };
  return r;
}
