// The audio decoders over received frames. The first input byte picks the decoder and its format; the rest is
// cut into frames by the length in front of each (two bytes, low first; a zero length asks for a
// concealment frame) and fed to one decoder in turn, as the stream caches feed a speaker's frames. No call may claim more
// input than it had, answer more output than the space it was given, or write past that space.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/codec/AacCodec.h"
#include "media/codec/AmrWbCodec.h"
#include "media/codec/Mp3Decoder.h"
#include "media/codec/PcmCodec.h"
#include "media/codec/SilkCodec.h"
#include "media/codec/SpeexCodec.h"

namespace {

MediaLibrary::AudioStreamFormat format(uint32_t code, uint32_t rate, uint32_t channels, uint32_t samplesPerFrame,
                                       uint32_t profile, uint32_t mode, uint32_t bytesPerFrame) {
  MediaLibrary::AudioStreamFormat f{};
  f.formatCode = code;
  f.sampleRate = rate;
  f.channels = channels;
  f.bitsPerSample = 16;
  f.samplesPerFrame = samplesPerFrame;
  f.reserved1 = profile;
  f.codecMode = mode;
  f.bytesPerFrame = bytesPerFrame;
  return f;
}

struct Choice {
  std::unique_ptr<CAudioCodec> (*make)();
  MediaLibrary::AudioStreamFormat format;
};

template <class Decoder>
std::unique_ptr<CAudioCodec> make() {
  return std::make_unique<Decoder>();
}

const Choice kChoices[] = {
    {make<CSpeexDecoder>, format(1, 8000, 1, 160, 0, 8, 38)},     // narrowband, fixed frames
    {make<CSpeexDecoder>, format(1, 8000, 1, 160, 0, 8, 0)},      // narrowband, frames as read
    {make<CSpeexDecoder>, format(1, 16000, 1, 320, 1, 10, 0)},    // wideband
    {make<CSpeexDecoder>, format(1, 8000, 2, 160, 0, 8, 0)},      // stereo
    {make<CAmrWbDecoder>, format(2, 16000, 1, 320, 0, 8, 0)},
    {make<CAacDecoder>, format(16, 44100, 2, 1024, kAacObjectLowComplexity, 2, 0)},
    {make<CAacDecoder>, format(16, 16000, 1, 1024, kAacObjectLowComplexity, 2, 0)},
    {make<CMp3Decoder>, format(8, 44100, 2, 0, 0, 0, 0)},
    {make<CPcmDecoder>, format(32, 16000, 1, 320, 0, 0, 0)},
    {make<CSilkDecoder>, format(4, 16000, 1, 320, 0, 0, 0)},
};
constexpr size_t kChoiceCount = sizeof(kChoices) / sizeof(kChoices[0]);
constexpr int kCapacity = 1 << 16;
constexpr size_t kGuard = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kivofuzz::InputSplitter in(data, size);
  const Choice& choice = kChoices[in.byte() % kChoiceCount];
  auto decoder = choice.make();
  if (!decoder->Open(choice.format)) return 0;
  std::vector<uint8_t> out(kCapacity + kGuard);
  for (int frames = 0; in.left() > 0 && frames < 64; ++frames) {
    const size_t length = in.byte() | (size_t{in.byte()} << 8);
    std::vector<uint8_t> frame = in.bytes(length);
    std::fill(out.begin(), out.end(), 0xA5);
    int written = kCapacity;
    const int used = length == 0 ? decoder->Process(nullptr, 0, out.data(), &written)
                                 : decoder->Process(frame.data(), static_cast<int>(frame.size()), out.data(), &written);
    if (used >= 0 && (used > static_cast<int>(frame.size()) || written < 0 || written > kCapacity)) std::abort();
    for (size_t i = kCapacity; i < out.size(); ++i)
      if (out[i] != 0xA5) std::abort();
  }
  decoder->Close();
  return 0;
}
