// What the room's video needs from its neighbours, until they bring their own: the anchor queries, the
// question before video on mobile data, pausing and resuming the video, the video and lock buttons, and
// dropping the video view once the channel model has released it.
#include "media/facade/VideoView.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "service/channel/ChannelModel.h"
#include "service/statistics/StatisticModel.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/channel/ChannelViewController.h"
#include "ui/shell/AlertView.h"

namespace {

ChannelModel& model() { return ChannelModel::sharedObject(); }

constexpr int64_t kFlowWarningTag = 61441;
constexpr const char* kContinueWatching = "继续观看";
// The listening-mode statistics bit of the video.
constexpr int32_t kVideoStatBit = 4;

std::string localized(const char* key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}

// The answers to the mobile-data question reach the room that asked, if it is still there.
class FlowWarningRelay : public platform::AlertViewDelegate {
 public:
  static FlowWarningRelay& shared() {
    static FlowWarningRelay relay;
    return relay;
  }
  std::weak_ptr<platform::ViewController> room;
  std::function<void(ChannelViewController&, int)> onClick;
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override {
    auto* tagged = dynamic_cast<AlertView*>(&alert);
    if (!tagged || tagged->iTag() != kFlowWarningTag) return;
    auto target = std::dynamic_pointer_cast<ChannelViewController>(room.lock());
    if (target && onClick) onClick(*target, index);
  }
};

}  // namespace

uint32_t ChannelViewController::getAnchorUserId() const {
  auto info = model().curChannelInfo();
  if (!info) return 0;
  for (uint32_t uid : info->micqueueUsers())
    if (model().getVideoInfoByUid(uid)) return uid;
  return 0;
}

bool ChannelViewController::hasCouldPlayedVideo() const { return getAnchorUserId() != 0; }

int ChannelViewController::getAnchorVideoStatus() const {
  const uint32_t anchor = getAnchorUserId();
  auto status = anchor ? model().getChannelUserVideoStatus(anchor) : nullptr;
  return status ? status->videoStatus : ChannelUserVideoStatus::kNone;
}

void ChannelViewController::openVideoWithDataFlowInquery() {
  if (auto record = StatisticModel::sharedObject().heartbeatStatisticInfo()) record->setVop(1);
  if (ChannelUiModel::sharedObject().getFlowRateWarningInformed()) {
    openVideo();
    return;
  }
  if (alertView_) return;
  if (!hasCouldPlayedVideo()) return;
  auto* navigation = navigationController();
  if (!navigation || navigation->topViewController() != this) return;
  auto& relay = FlowWarningRelay::shared();
  relay.room = sharedController();
  relay.onClick = [](ChannelViewController& room, int index) {
    room.onFlowWarningClicked(index, index != 0);
  };
  alertView_ = std::make_shared<AlertView>("", localized("flow_warning"), &relay, localized("cancel"),
                                           std::vector<std::string>{kContinueWatching});
  alertView_->setITag(kFlowWarningTag);
  alertView_->show();
}

void ChannelViewController::onFlowWarningClicked(int, bool continueWatching) {
  ChannelUiModel::sharedObject().setFlowRateWarningInformed();
  alertView_.reset();
  if (continueWatching) {
    platform::RunLoop::main().cancelPerforms(this);
    model().setAutoPlayVideo(true);
    openVideo();
  } else {
    removeVideoViewAndCloseVideo();
  }
}

void ChannelViewController::pauseVideo() {
  if (getAnchorVideoStatus() == ChannelUserVideoStatus::kNone) return;
  videoPaused_ = true;
  model().pauseVideo();
}

void ChannelViewController::resumeVideo() {
  videoPaused_ = false;
  model().resumeVideo();
}

void ChannelViewController::videoBtnPressed() {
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

void ChannelViewController::lockRotatePressed() {
  ChannelUiModel::sharedObject().switchLockRotateState();
  setLockRotateButtonPos();
}

void ChannelViewController::wireVideoButtons() {
  if (videoBtn)
    videoBtn->addTarget(this, platform::Selector("videoBtnPressed", [this] { videoBtnPressed(); }),
                        platform::ControlEventTouchUpInside);
  if (lockRotate)
    lockRotate->addTarget(this, platform::Selector("lockRotatePressed", [this] { lockRotatePressed(); }),
                          platform::ControlEventTouchUpInside);
}

void ChannelViewController::onVideoViewReleased() {
  if (!videoView) return;
  videoView->removeFromSuperview();
  videoView.reset();
}
