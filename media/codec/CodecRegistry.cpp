#include "media/codec/CodecRegistry.h"

#include "media/codec/AacCodec.h"
#include "media/codec/AmrWbCodec.h"
#include "media/codec/H264Decoder.h"
#include "media/codec/HD264Encoder.h"
#include "media/codec/Mp3Decoder.h"
#include "media/codec/PcmCodec.h"
#include "media/codec/SilkCodec.h"
#include "media/codec/SpeexCodec.h"
#include "media/codec/X264Encoder.h"

using namespace MediaLibrary;

MediaCodecRegistry<CAudioCodec>& audioCodecRegistry() {
  static MediaCodecRegistry<CAudioCodec> registry;
  return registry;
}

MediaCodecRegistry<CVideoCodec>& videoCodecRegistry() {
  static MediaCodecRegistry<CVideoCodec> registry;
  return registry;
}

int RegisterAudioCodecs() {
  static const AudioMediaCodec kRecords[] = {
      MakeCodecRecord<CAudioCodec, CSpeexDecoder>(kAudioCodecSpeex, kCodecDirectionDecoder),
      MakeCodecRecord<CAudioCodec, CMp3Decoder>(kAudioCodecMp3, kCodecDirectionDecoder),
      MakeCodecRecord<CAudioCodec, CAmrWbDecoder>(kAudioCodecAmrWb, kCodecDirectionDecoder),
      MakeCodecRecord<CAudioCodec, CPcmDecoder>(kAudioCodecPcm, kCodecDirectionDecoder),
      MakeCodecRecord<CAudioCodec, CAacDecoder>(kAudioCodecAac, kCodecDirectionDecoder),
      MakeCodecRecord<CAudioCodec, CSilkDecoder>(kAudioCodecSilk, kCodecDirectionDecoder),
      MakeCodecRecord<CAudioCodec, CSpeexEncoder>(kAudioCodecSpeex, kCodecDirectionEncoder),
      MakeCodecRecord<CAudioCodec, CAacEncoder>(kAudioCodecAac, kCodecDirectionEncoder),
      MakeCodecRecord<CAudioCodec, CAmrwbEncoder>(kAudioCodecAmrWb, kCodecDirectionEncoder),
      MakeCodecRecord<CAudioCodec, CPcmEncoder>(kAudioCodecPcm, kCodecDirectionEncoder),
      MakeCodecRecord<CAudioCodec, CSilkEncoder>(kAudioCodecSilk, kCodecDirectionEncoder),
  };
  for (const auto& r : kRecords) audioCodecRegistry().Append(&r);
  return 0;
}

CAudioCodec* CreateAudioCodec(int codecType, int direction) {
  return audioCodecRegistry().Create(codecType, direction, false, false);
}

int ReleaseAudioCodec(CAudioCodec* codec) { return audioCodecRegistry().Release(codec); }

int RegisterVideoCodecs() {
  static const VideoMediaCodec kRecords[] = {
      MakeCodecRecord<CVideoCodec, CX264Decoder>(kVideoCodecH264, kCodecDirectionDecoder),
      MakeCodecRecord<CVideoCodec, CX264Encoder>(kVideoCodecH264, kCodecDirectionEncoder),
      MakeCodecRecord<CVideoCodec, CHD264Encoder>(kVideoCodecH264, kCodecDirectionEncoder, 1, true),
  };
  for (const auto& r : kRecords) videoCodecRegistry().Append(&r);
  return 0;
}

CVideoCodec* CreateVideoCodec(int codecType, int direction, bool hardware) {
  return videoCodecRegistry().Create(codecType, direction, true, hardware);
}

int ReleaseVideoCodec(CVideoCodec* codec) { return videoCodecRegistry().Release(codec); }
