#include "service/live/LiveRecords.h"

#include <algorithm>

NeoRecommendProgramInfo::ObserverId NeoRecommendProgramInfo::addObserver(Observer observer) {
  const ObserverId id = nextObserverId_++;
  observers_.emplace_back(id, std::move(observer));
  return id;
}

void NeoRecommendProgramInfo::removeObserver(ObserverId id) {
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void NeoRecommendProgramInfo::setSubNum(std::optional<int64_t> v) {
  subNum_ = v;
  announce("subNum");
}

void NeoRecommendProgramInfo::setSub(std::optional<int64_t> v) {
  sub_ = v;
  announce("sub");
}

void NeoRecommendProgramInfo::announce(const std::string& key) {
  // A copy: an observer may remove itself (or another) while it is told.
  const auto observers = observers_;
  for (const auto& [id, observer] : observers) {
    const bool stillRegistered =
        std::any_of(observers_.begin(), observers_.end(), [id = id](const auto& e) { return e.first == id; });
    if (stillRegistered) observer(key, *this);
  }
}
