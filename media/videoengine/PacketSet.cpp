/*
 * Collects one frame's segments in slots indexed by segment number, then joins them into a
 * VideoFrame. Once the end segment is known, each newly stored packet triggers an assembly
 * attempt; an unbroken run from slot 0 to the end is copied out and passed to the listener.
 */
#include "media/videoengine/PacketSet.h"

#include "media/videoengine/PPackVideoStreamData.h"
#include "media/videoengine/VideoFrame.h"

namespace videosdk {

PacketSet::PacketSet(uint32_t frameSeq, OnFrameAssembledListener* listener)
    : mSlots(kInitialSlots), mFrameSeq(frameSeq), mListener(listener) {}

PacketSet::~PacketSet() { clear(); }

bool PacketSet::put(const std::shared_ptr<PPackVideoStreamData>& packet) {
  if (!packet || !packet->isSubFrame()) return false;
  const uint32_t i = packet->getSegmentIndex();
  if (packet->isSegmentEnd()) {
    mIsFrameEndArrived = true;
    mLastIndex = i;
  }
  // Grows to the next multiple of ten above the index, so segment 23 gives 30 slots. This has to
  // come before the lookup below to keep the index in range.
  if (i >= mSlots.size()) mSlots.resize((i / 10 + 1) * 10);
  if (mSlots[i]) return false;
  mSlots[i] = packet;
  ++mCount;
  if (packet->isResendPack()) ++mResendCount;
  if (mIsFrameEndArrived) tryAssembleFrame();
  return true;
}

void PacketSet::clear() {
  if (mCount == 0) return;
  for (auto& slot : mSlots) slot.reset();
  mCount = 0;
}

void PacketSet::tryAssembleFrame() {
  if (mLastIndex >= mSlots.size()) return;
  for (uint32_t i = 0; i <= mLastIndex; ++i)
    if (!mSlots[i]) return;
  std::unique_ptr<VideoFrame> frame = toVideoFrame();
  // The listener takes ownership of the frame and may delete this set during the call, so no
  // member may be touched after it, here or in put.
  if (mListener) mListener->onFrameAssembled(mFrameSeq, std::move(frame));
}

std::unique_ptr<VideoFrame> PacketSet::toVideoFrame() {
  const PPackVideoStreamData& first = *mSlots[0];
  auto frame = std::make_unique<VideoFrame>(mFrameSeq, first.getFrameType());
  frame->codecType = first.codecType;
  frame->interleave = first.getInterleaveMode();
  frame->timestamp = frameTimestampOf(first.payload);
  size_t total = 0;
  for (uint32_t i = 0; i <= mLastIndex; ++i) total += mSlots[i]->payload.size();
  frame->data.reserve(total > VideoFrame::kTimestampSize ? total - VideoFrame::kTimestampSize : 0);
  for (uint32_t i = 0; i <= mLastIndex; ++i) {
    const std::string& payload = mSlots[i]->payload;
    if (i == 0) {
      // The first payload starts with the timestamp already read above, so those bytes are kept
      // out of the frame data.
      if (payload.size() > VideoFrame::kTimestampSize) frame->data.append(payload, VideoFrame::kTimestampSize);
    } else {
      frame->data.append(payload);
    }
    mSlots[i].reset();  // each packet goes as soon as its bytes are copied
  }
  frame->resendCount = uint32_t(mResendCount);
  return frame;
}

}  // namespace videosdk
