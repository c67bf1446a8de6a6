#include "service/statistics/StatisticCore.h"

#include "platform/core/Dispatch.h"

StatisticCore::StatisticCore() : wrapper_(std::make_shared<StatisticWrapper>()) {
  wrapper_->setDelegate(this);
}

StatisticCore::StatisticCore(std::shared_ptr<ProtoLink> link)
    : wrapper_(std::make_shared<StatisticWrapper>(std::move(link))) {
  wrapper_->setDelegate(this);
}

StatisticCore::~StatisticCore() { wrapper_->setDelegate(nullptr); }

void StatisticCore::sendStatistic(std::shared_ptr<const StatisticInfo> info) {
  if (!info) return;
  std::weak_ptr<StatisticWrapper> weak = wrapper_;
  platform::dispatchAsyncMain([weak, info] {
    if (auto wrapper = weak.lock()) wrapper->sendStatistic(*info);
  });
}
