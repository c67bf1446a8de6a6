/*
 * Walks one container through replacing, storing, detaching and clearing, to show which buffers it
 * frees and which it leaves to the caller.
 */
#include "media/cache/StreamData.h"

#include <gtest/gtest.h>

#include "media/base/PooledBuffer.h"
#include "testing/support/media/base/MediaTestHost.h"

namespace {

// The mark in the first byte lets a test tell which picture came back.
MediaLibrary::PictureData Picture(uint8_t mark) {
  MediaLibrary::PictureData p{};
  p.size = 8;
  p.data = static_cast<uint8_t*>(AllocBuffer(8, true));
  p.data[0] = mark;
  return p;
}

TEST(StreamData, OwnedBuffersAreFreedAndDetachedOnesHandedOver) {
  mediatest::StartLibrary();
  StreamData data;
  data.Attach(static_cast<uint8_t*>(AllocBuffer(64, true)), 64, true);
  data.Attach(static_cast<uint8_t*>(AllocBuffer(32, true)), 32, true);  // frees the first
  uint32_t capacity = 0;
  EXPECT_NE(data.GetAudioBuffer(&capacity), nullptr);
  EXPECT_EQ(capacity, 32u);
  data.SetVideoBuffer(9, 0, Picture(1), 100, true);
  // Id 4 is stored after 9 yet must be listed first, as ids come out sorted.
  data.SetVideoBuffer(4, 0, Picture(2), 200, true);
  data.SetVideoBuffer(4, 7, Picture(3), 240, true);  // past the end: appended
  EXPECT_EQ(data.GetVideoStreamCount(), 2u);
  uint32_t ids[2] = {0, 0};
  data.GetVideoAppIds(ids, 2);
  EXPECT_EQ(ids[0], 4u);
  EXPECT_EQ(ids[1], 9u);
  EXPECT_EQ(data.GetVideoCount(4), 2u);
  data.SetTimestamp(4, 1, 250);
  uint32_t ts = 0;
  const MediaLibrary::PictureData* kept = data.GetVideoBuffer(4, 1, &ts);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(ts, 250u);
  EXPECT_EQ(kept->data[0], 3);
  // The data pointer is copied out because Clear destroys the list entry that kept points to.
  uint8_t* taken = kept->data;
  data.DetachBuffer(4, 1);
  EXPECT_EQ(data.GetVideoBuffer(4, 5, nullptr), nullptr);  // asserted, answered null
  data.Clear();
  EXPECT_EQ(data.GetVideoStreamCount(), 0u);
  EXPECT_EQ(data.GetAudioBuffer(&capacity), nullptr);
  EXPECT_EQ(data.GetAudioTimestamp(), kNoValue);
  EXPECT_EQ(taken[0], 3);  // still ours
  // Detaching passed the duty to free this buffer to the test.
  FreeBuffer(taken);
}

}  // namespace
