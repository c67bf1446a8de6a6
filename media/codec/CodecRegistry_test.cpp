#include "media/codec/CodecRegistry.h"

#include <gtest/gtest.h>

#include "media/startup/MediaStartup.h"
#include "testing/support/media/base/MediaTestHost.h"
#include "testing/support/media/codec/CodecTestSupport.h"

namespace {

TEST(CodecRegistryTest, EveryAudioRecordMakesItsTypeAndDirection) {
  mediatest::StartLibrary(DefaultMediaStartup());
  const struct {
    int type;
    int direction;
  } kRows[] = {{1, 0}, {8, 0}, {2, 0}, {32, 0}, {16, 0}, {4, 0}, {1, 1}, {16, 1}, {2, 1}, {32, 1}, {4, 1}};
  for (const auto& row : kRows) {
    CAudioCodec* codec = CreateAudioCodec(row.type, row.direction);
    ASSERT_NE(codec, nullptr) << row.type << "/" << row.direction;
    EXPECT_EQ(codec->GetCodecType(), row.type);
    EXPECT_EQ(codec->GetDirection(), row.direction);
    EXPECT_EQ(codec->GetVariant(), 0);
    EXPECT_EQ(ReleaseAudioCodec(codec), 0);
  }
  EXPECT_EQ(CreateAudioCodec(8, 1), nullptr);  // no MP3 encoder
  EXPECT_EQ(CreateAudioCodec(64, 0), nullptr);
  EXPECT_EQ(CreateAudioCodec(0, 1), nullptr);
  EXPECT_EQ(ReleaseAudioCodec(nullptr), -1);
  EXPECT_EQ(ReleaseVideoCodec(nullptr), -1);
}

TEST(CodecRegistryTest, RecordsRegisteredInOrder) {
  mediatest::StartLibrary(DefaultMediaStartup());
  const auto& records = audioCodecRegistry().records();
  ASSERT_GE(records.size(), 11u);
  const int kTypes[] = {1, 8, 2, 32, 16, 4, 1, 16, 2, 32, 4};
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(records[i]->codecType, kTypes[i]) << i;
    EXPECT_EQ(records[i]->direction, i < 6 ? 0 : 1) << i;
  }
}

// A codec that remembers which record made it.
struct TaggedAudio : CAudioCodec {
  explicit TaggedAudio(int tag) : tag(tag) {}
  bool Open(const MediaLibrary::AudioStreamFormat&) override { return true; }
  int GetOutputSize(int* bytes, int) override { return *bytes = 0; }
  int Process(const uint8_t*, int, uint8_t*, int*) override { return -1; }
  int GetDirection() const override { return 0; }
  int GetCodecType() const override { return 1; }
  int GetVariant() const override { return 0; }
  void Close() override {}
  int tag;
};

int destroyed = 0;

template <int Tag>
AudioMediaCodec TaggedRecord() {
  AudioMediaCodec r;
  r.codecType = 1;
  r.create = []() -> CAudioCodec* { return new TaggedAudio(Tag); };
  r.destroy = [](CAudioCodec* c) {
    ++destroyed;
    delete c;
  };
  return r;
}

TEST(CodecRegistryTest, RegisteredTwiceTheLaterRecordWinsAndReleaseStillWorks) {
  static const AudioMediaCodec first = TaggedRecord<1>();
  static const AudioMediaCodec second = TaggedRecord<2>();
  MediaCodecRegistry<CAudioCodec> registry;
  registry.Append(&first);
  registry.Append(&second);
  CAudioCodec* codec = registry.Create(1, 0, false, false);
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(static_cast<TaggedAudio*>(codec)->tag, 2);
  destroyed = 0;
  EXPECT_EQ(registry.Release(codec), 0);
  EXPECT_EQ(destroyed, 1);

  // A codec whose identities match no record is left alone.
  TaggedAudio stray(3);
  MediaCodecRegistry<CAudioCodec> empty;
  EXPECT_EQ(empty.Release(&stray), -1);
}

struct FakeVideo : CVideoCodec {
  FakeVideo(int direction, int variant, bool hardware) : direction(direction), variant(variant), hardware(hardware) {}
  int Open(const void*) override { return 0; }
  int Process(const uint8_t*, int, const VideoFrameInfo*, void*) override { return 0; }
  int GetDirection() const override { return direction; }
  int GetCodecType() const override { return MediaLibrary::kVideoCodecH264; }
  int GetVariant() const override { return variant; }
  void Close() override {}
  bool IsHardware() const override { return hardware; }
  int direction, variant;
  bool hardware;
};

template <int Direction, int Variant, bool Hardware>
VideoMediaCodec VideoRecord() {
  VideoMediaCodec r;
  r.codecType = 2;
  r.direction = Direction;
  r.variant = Variant;
  r.hardware = Hardware;
  r.create = []() -> CVideoCodec* { return new FakeVideo(Direction, Variant, Hardware); };
  r.destroy = [](CVideoCodec* c) { delete c; };
  return r;
}

TEST(CodecRegistryTest, VideoLookupKeysOnTheHardwareFlag) {
  static const VideoMediaCodec decoder = VideoRecord<0, 0, false>();
  static const VideoMediaCodec encoder = VideoRecord<1, 0, false>();
  static const VideoMediaCodec hardware = VideoRecord<1, 1, true>();
  MediaCodecRegistry<CVideoCodec> registry;
  registry.Append(&decoder);
  registry.Append(&encoder);
  registry.Append(&hardware);

  CVideoCodec* hw = registry.Create(2, 1, true, true);
  ASSERT_NE(hw, nullptr);
  EXPECT_TRUE(hw->IsHardware());
  EXPECT_EQ(hw->GetVariant(), 1);
  CVideoCodec* sw = registry.Create(2, 1, true, false);
  ASSERT_NE(sw, nullptr);
  EXPECT_FALSE(sw->IsHardware());
  EXPECT_EQ(registry.Create(2, 0, true, true), nullptr);
  CVideoCodec* dec = registry.Create(2, 0, true, false);
  ASSERT_NE(dec, nullptr);
  EXPECT_FALSE(dec->exapiSupport());
  void* records = nullptr;
  int count = 0;
  EXPECT_EQ(dec->exapiProcess(nullptr, 0, nullptr, records, count), -1);
  for (CVideoCodec* c : {hw, sw, dec}) EXPECT_EQ(registry.Release(c), 0);
}

}  // namespace
