#include "ui/shell/LiveModelSetup.h"

#include "service/live/LiveModel.h"
#include "ui/channel/ChannelUiModel.h"
#include "ui/shell/StatusBarNotifier.h"

namespace LiveModelSetup {

int32_t liveImageTypeForScreenHeight(double points) { return points >= 568 ? 240 : 120; }

std::shared_ptr<LiveModel> createHookedLiveModel(LiveCore& liveCore, LiveShowCore& liveShowCore) {
  auto model = std::make_shared<LiveModel>(liveCore, liveShowCore);
  model->setCurrentLiveInfoProvider([] { return ChannelUiModel::sharedObject().getCurrentLiveInfo(); });
  model->setStatusBarPresenter([](const std::string& msg, const platform::Value& userInfo) {
    auto info = std::make_shared<StatusBarMsgInfo>();
    info->msg = msg;
    info->userInfo = userInfo;
    StatusBarNotifier::showInfo(info);
  });
  std::weak_ptr<LiveModel> weak = model;
  ChannelUiModel::sharedObject().setRecommendListRequest([weak](int32_t liveId, int32_t sid, int32_t subSid) {
    if (auto m = weak.lock()) m->requestRedommendList(liveId, sid, subSid);
  });
  return model;
}

}  // namespace LiveModelSetup
