// The programme timeline's readings of the service's texts: a programme's repeat days ("cycleDate") and its
// start time ("fromTime"), and the arranging of programmes whose start times are those texts. The input
// is split at the first newline: the repeat days before it, the start time after it.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "ui/directory/NeoRecommendLiveTableView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\n');
  const std::string cycle = input.substr(0, cut);
  const std::string from = cut == std::string::npos ? std::string() : input.substr(cut + 1);

  const std::string repeat = programmeRepeatText(cycle);
  if (repeat.rfind("每", 0) != 0) std::abort();  // always "every day" or "every week ..."
  const std::string shown = programmeSlotTimeText(from);
  if (shown.size() > from.size()) std::abort();

  static auto list = RecommendChannelTableView::create<NeoRecommendLiveTableView>(platform::Rect(0, 0, 320, 480), nullptr);
  LiveModel::Timeline programmes;
  for (int i = 0; i < 3; ++i) {
    auto p = std::make_shared<NeoRecommendProgramInfo>();
    p->setAid(i);
    p->setFromTime(i == 0 ? from : cycle);
    p->setCycleDate(cycle);
    p->setSubNum(i);
    programmes.push_back(p);
  }
  list->arrangeProgrammes(programmes);
  size_t placed = 0;
  for (const auto& [time, slot] : list->programmeDictionaryByTime()) placed += slot.size();
  if (placed > programmes.size() || list->focalizeProgrammes().size() > 1) std::abort();
  return 0;
}
