#pragma once
// The statistics model's link road: hands each statistics record to the statistics wrapper on the main
// queue, from any thread.
#include <memory>

#include "service/statistics/StatisticInfo.h"
#include "service/statistics/StatisticWrapper.h"

// The link road of the statistics: hands each record to its wrapper on the main queue.
class StatisticCore : private StatisticWrapperDelegate {
 public:
  // With the shared link.
  StatisticCore();
  explicit StatisticCore(std::shared_ptr<ProtoLink> link);
  ~StatisticCore() override;
  StatisticCore(const StatisticCore&) = delete;
  StatisticCore& operator=(const StatisticCore&) = delete;

  // Callable from any thread: the record is encoded and written on a later main-queue turn. The caller
  // must not change it afterwards.
  void sendStatistic(std::shared_ptr<const StatisticInfo> info);

  StatisticWrapper& wrapper() { return *wrapper_; }

 private:
  // Shared with the queued sends, so a send queued just before the core goes still finds a wrapper (or
  // finds none and drops the record).
  std::shared_ptr<StatisticWrapper> wrapper_;
};
