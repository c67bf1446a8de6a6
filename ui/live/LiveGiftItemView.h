#pragma once
// One props gift shown on the broadcast screen: who sent it, how many, and the gift's picture or name.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

class PropsGiftInfo;

// One props gift as the broadcast shows it: who sent it, how many, and the gift's picture or, without one
// in the gift configuration, its name. Its content comes from the layout "LiveGiftItemView".
class LiveGiftItemView : public platform::View {
 public:
  LiveGiftItemView();
  std::string className() const override { return "LiveGiftItemView"; }

  // A new item filled with the notice; none (with a logged assertion) for anything that is no PropsGiftInfo.
  static std::shared_ptr<LiveGiftItemView> newWithPropsGiftInfo(
      const std::shared_ptr<platform::Object>& info);
  // Fills the labels; false (with a logged assertion, nothing changed) for anything that is no PropsGiftInfo.
  bool reloadPropsGiftInfo(const std::shared_ptr<platform::Object>& info);

  // Outlets connected by the layout (assigned).
  platform::Label* nickLabel = nullptr;
  platform::Label* giftCountLabel = nullptr;
  platform::ImageView* giftImageView = nullptr;
  platform::Label* giftNameLabel = nullptr;
};
