#pragma once
// The statistics records on the front-end link: each record sent as one "UploadStatistics" envelope holding
// one pack.
#include <memory>

#include "kivo_cs.pb.h"
#include "service/link/BaseWrapper.h"
#include "service/statistics/StatisticInfo.h"

class StatisticWrapperDelegate {
 public:
  virtual ~StatisticWrapperDelegate() = default;
};

// Sends statistics records over the front-end link as one "UploadStatistics" envelope (type 239) holding
// one pack. Consumes no incoming message. Main thread only.
class StatisticWrapper : public BaseWrapper {
 public:
  StatisticWrapper() = default;
  explicit StatisticWrapper(std::shared_ptr<ProtoLink> link) : BaseWrapper(std::move(link)) {}

  void setDelegate(StatisticWrapperDelegate* delegate) { delegate_ = delegate; }
  StatisticWrapperDelegate* delegate() const { return delegate_; }

  // Encodes and writes the record; lost silently when the link is down.
  void sendStatistic(const StatisticInfo& info);

  // The envelope of a record: every key of the pack table that the record holds sets its field (the later
  // key wins where two share a field); other keys stay behind.
  static KvProtos::KvProto encode(const StatisticInfo& info);

 private:
  StatisticWrapperDelegate* delegate_ = nullptr;
};
