/*
 * Shows one gift as a button and keeps its chosen mark in step with the EntModel. A tap just
 * writes the gift type to that model; the mark moves when the choice notification reaches
 * onGiftChoiceChanged. Call setModels before loadGiftWithType, because updateGift fills the icon,
 * name and price from the models and a repeated load of the same type does not run it again. Icons
 * that arrive later come in through the download notification.
 */
#include "ui/channel/ChannelGiftItem.h"

#include <cstdio>

#include "platform/core/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "service/shop/EntModel.h"
#include "service/shop/GiftConfigModel.h"

namespace {
const platform::Color kChosenFill = platform::Color::white(0.6f, 0.2f);
const platform::Color kChosenBorder = platform::Color::rgba(0.145f, 0.568f, 0.867f);
constexpr float kChosenMark = 28;
}  // namespace

ChannelGiftItem::ChannelGiftItem() {
  addTarget(this, platform::Selector("touchUpInside", [this] { touchUpInside(); }),
            platform::ControlEventTouchUpInside);
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kEntSendGiftChoiceChangedNotification,
                     [this](const auto&) { onGiftChoiceChanged(); });
  center.addObserver(this, kDownloadGiftImageNotification,
                     [this](const platform::Notification& n) { onGiftImageDownloadFinished(n); });
}

// Both observer lambdas capture this, so they must be gone before the object is.
ChannelGiftItem::~ChannelGiftItem() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void ChannelGiftItem::setModels(std::shared_ptr<EntModel> ent, std::shared_ptr<GiftConfigModel> giftConfig) {
  platform::assertMainThread();
  ent_ = std::move(ent);
  giftConfig_ = std::move(giftConfig);
  // Starting from the current choice makes the first notification count as a change only if the
  // gift differs.
  seenChoice_ = ent_ ? ent_->sendGiftType() : -1;
}

void ChannelGiftItem::loadGiftWithType(int type) {
  platform::assertMainThread();
  // drawRect paints a free gift's number from the model, so loading the same type again still
  // needs a redraw, though the labels stay as they are.
  if (isFree_ || giftType_ != -1) setNeedsDisplay();
  if (type == giftType_) return;
  giftType_ = type;
  updateGift();
}

void ChannelGiftItem::updateGift() {
  platform::assertMainThread();
  chosed_ = ent_ && giftType_ == ent_->sendGiftType();
  std::shared_ptr<GiftConfigItem> item;
  if (giftConfig_ && giftType_ >= 0) {
    // The free gifts are searched only when the first lookup finds nothing, so a type present in
    // both is shown with its price.
    item = giftConfig_->giftConfitItemWithGiftType(static_cast<uint32_t>(giftType_), false);
    isFree_ = false;
    if (!item) {
      item = giftConfig_->giftConfitItemWithGiftType(static_cast<uint32_t>(giftType_), true);
      isFree_ = item != nullptr;
    }
  }
  if (giftIcon) giftIcon->setImage(item && item->icon() ? item->icon() : platform::imageNamed(kDefaultImage));
  if (giftNameLabel) giftNameLabel->setText(item ? item->name() : std::string());
  if (giftPriceLabel) {
    if (isFree_) {
      giftPriceLabel->setText(kFreeText);
    } else {
      char price[32];
      // Prices are held in hundredths. The cast comes before the division to keep the fraction:
      // 250 gives 2.5, not 2.
      std::snprintf(price, sizeof price, kPriceFormat, item ? static_cast<double>(item->price()) / 100 : 0.0);
      giftPriceLabel->setText(price);
    }
  }
  setNeedsDisplay();
}

void ChannelGiftItem::touchUpInside() {
  platform::assertMainThread();
  if (ent_) ent_->setSendGiftType(giftType_);
}

void ChannelGiftItem::onGiftChoiceChanged() {
  platform::assertMainThread();
  if (!ent_) return;
  const int chosen = ent_->sendGiftType();
  if (chosen == seenChoice_) return;  // the count changed, not the gift
  // Stored before setSendGiftCount below, so a notification sent from within that call stops at
  // the comparison above.
  seenChoice_ = chosen;
  // Items that neither gain nor lose the choice skip the redraw. When it goes from 3 to 5, the
  // items for 3 and 5 go on and the one for 7 returns.
  if (giftType_ != chosen && !chosed_) return;
  chosed_ = giftType_ >= 0 && giftType_ == chosen;  // an item without a gift is never the choice
  if (chosed_ && giftConfig_) {
    // The newly chosen gift caps the count by its grade.
    const int most = giftConfig_->maxGiftCountWithGiftType(giftType_);
    // Lowers the count but does not raise it: with a cap of 188, 520 becomes 188 and 10 stays 10.
    if (ent_->sendGiftCount() > most) ent_->setSendGiftCount(most);
  }
  setNeedsDisplay();
}

void ChannelGiftItem::onGiftImageDownloadFinished(const platform::Notification& notification) {
  platform::assertMainThread();
  auto item = std::dynamic_pointer_cast<GiftConfigItem>(notification.userInfo[kGiftConfigItemKey].asObject());
  // The sign is tested before the cast, which would turn -1 into 4294967295.
  if (!item || giftType_ < 0 || item->type() != static_cast<uint32_t>(giftType_) || !item->icon()) return;
  if (giftIcon) giftIcon->setImage(item->icon());
}

void ChannelGiftItem::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
  platform::assertMainThread();
  // Comes before the return for unchosen items, so a free gift shows its number either way.
  if (isFree_ && ent_) {
    context.setFillColor(platform::Color::black());
    context.drawTextAtPoint(std::to_string(ent_->countWithFreePropsType(giftType_)), platform::Point{5, 5},
                            platform::Font::systemFontOfSize(12));
  }
  if (!chosed_) return;
  context.setFillColor(kChosenFill);
  context.fillRect(rect);
  // The mark is 28 wide but starts 27 from the right edge, so at a width of 80 it spans 53 to 81.
  context.drawImage(platform::imageNamed(kChosenImage),
                    platform::Rect(rect.width() - 27, 1, kChosenMark, kChosenMark));
  context.setLineCap(platform::LineCap::Square);
  context.setLineWidth(2);
  context.setStrokeColor(kChosenBorder);
  // For an 80 by 100 rect at the origin the path runs from 1.5 to 79 across and from 2 to 99 down,
  // which leaves half the line width, 1, at the right and bottom edges.
  context.strokeRect(
      platform::Rect(rect.origin.x + 1.5f, rect.origin.y + 2, rect.width() - 2.5f, rect.height() - 3));
}
