#include "ui/live/LiveGiftItemView.h"

#include "platform/core/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Layouts.h"
#include "service/types/channel/PropsGiftInfo.h"
#include "service/shop/GiftConfigModel.h"
#include "ui/live/LiveBroadcastLayouts.h"
#include "ui/shell/AppModel.h"

namespace {

// The count in the localized format, whose one argument is the count as text.
std::string countText(uint32_t count) {
  std::string format =
      platform::Bundle::mainBundle().localizedStringForKey("live_gift_item_count_format", "x%@");
  const std::string value = std::to_string(count);
  for (const char* mark : {"%@", "%s"}) {
    const size_t at = format.find(mark);
    if (at != std::string::npos) return format.replace(at, 2, value);
  }
  return format + value;
}

}  // namespace

LiveGiftItemView::LiveGiftItemView() {
  registerLiveBroadcastLayouts();
  auto objects = platform::Layouts::loadNibNamed("LiveGiftItemView", this);
  if (auto content = platform::Layouts::last<platform::View>(objects)) {
    setFrame(platform::Rect(0, 0, content->frame().size.width, content->frame().size.height));
    addSubview(content);
  }
}

std::shared_ptr<LiveGiftItemView> LiveGiftItemView::newWithPropsGiftInfo(
    const std::shared_ptr<platform::Object>& info) {
  auto item = std::make_shared<LiveGiftItemView>();
  if (!item->reloadPropsGiftInfo(info)) return nullptr;
  return item;
}

bool LiveGiftItemView::reloadPropsGiftInfo(const std::shared_ptr<platform::Object>& info) {
  auto gift = std::dynamic_pointer_cast<PropsGiftInfo>(info);
  if (!gift) {
    logAssert("LiveGiftItemView", "propsGiftInfo is not kind of PropsGiftInfo.");
    return false;
  }
  if (nickLabel) nickLabel->setText(gift->fromNickName);
  if (giftCountLabel) giftCountLabel->setText(countText(gift->count));
  const auto& config = AppModel::sharedObject().giftConfigModel();
  auto item = config ? config->giftConfitItemWithGiftType(gift->giftType, gift->isFree) : nullptr;
  if (!item) return true;  // without a configuration item the picture and the name stay as they were
  if (item->icon()) {
    if (giftImageView) {
      giftImageView->setImage(item->icon());
      giftImageView->setHidden(false);
    }
    if (giftNameLabel) giftNameLabel->setHidden(true);
  } else {
    if (giftNameLabel) {
      giftNameLabel->setText(item->name());
      giftNameLabel->setHidden(false);
    }
    if (giftImageView) giftImageView->setHidden(true);
  }
  return true;
}
