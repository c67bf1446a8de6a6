/*
 * Builds the live model and connects it outward: its notices go to StatusBarNotifier, and the
 * registered channel-room hook receives the finished model.
 */
#include "ui/shell/LiveModelSetup.h"

#include "service/live/LiveModel.h"
#include "ui/shell/ScreenMakers.h"
#include "ui/shell/StatusBarNotifier.h"

namespace LiveModelSetup {

int32_t liveImageTypeForScreenHeight(double points) { return points >= 568 ? 240 : 120; }

std::shared_ptr<LiveModel> createHookedLiveModel(LiveCore& liveCore, LiveShowCore& liveShowCore) {
  auto model = std::make_shared<LiveModel>(liveCore, liveShowCore);
  model->setStatusBarPresenter([](const std::string& msg, const platform::Value& userInfo) {
    auto info = std::make_shared<StatusBarMsgInfo>();
    info->msg = msg;
    info->userInfo = userInfo;
    StatusBarNotifier::showInfo(info);
  });
  // An unset hook is skipped. The hook runs last, so the model it gets already has its presenter.
  if (const auto& hookUp = ScreenMakers::registered().hookUpChannelRoom) hookUp(model);
  return model;
}

}  // namespace LiveModelSetup
