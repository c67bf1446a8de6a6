// The room's video and lock buttons, and dropping the video view once the channel model has released it.
#include "media/facade/VideoView.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "service/channel/ChannelModel.h"
#include "service/statistics/StatisticModel.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelViewController.h"

namespace {

// The listening-mode statistics bit of the video.
constexpr int32_t kVideoStatBit = 4;

}  // namespace

// A tap acts in two states only: playing video is closed, and with no video the opening goes
// through the data-flow inquiry. In other states the tap does nothing.
void ChannelViewController::videoBtnPressed() {
  platform::assertMainThread();
  switch (getAnchorVideoStatus()) {
    case ChannelUserVideoStatus::kPlaying:
      removeVideoViewAndCloseVideo();
      StatisticModel::sharedObject().setChannelEnableType(kVideoStatBit);
      break;
    case ChannelUserVideoStatus::kNone:
      openVideoWithDataFlowInquery();
      StatisticModel::sharedObject().setChannelDisableType(kVideoStatBit);
      break;
    default:
      break;
  }
}

// The state lives in the shared ChannelUiModel, so it flips there first and the button is updated
// after it.
void ChannelViewController::lockRotatePressed() {
  platform::assertMainThread();
  ChannelUiModel::sharedObject().switchLockRotateState();
  setLockRotateButtonPos();
}

// Either button may be null and is then skipped. The handlers hold a bare this, so the controller
// must outlive them.
void ChannelViewController::wireVideoButtons() {
  if (videoBtn)
    videoBtn->addTarget(this, platform::Selector("videoBtnPressed", [this] { videoBtnPressed(); }),
                        platform::ControlEventTouchUpInside);
  if (lockRotate)
    lockRotate->addTarget(this, platform::Selector("lockRotatePressed", [this] { lockRotatePressed(); }),
                          platform::ControlEventTouchUpInside);
}

// A repeated call returns at once, because the first one empties videoView. The row is placed
// last, when the view is gone.
void ChannelViewController::onVideoViewReleased() {
  platform::assertMainThread();
  if (!videoView) return;
  videoView->removeFromSuperview();
  videoView.reset();
  placeSpeakerRowForVideo();
}
