/*
 * Maps a page number to a run of eight entries in the model's gift list and keeps an item view for
 * each filled slot. Loading can be repeated: it reuses the items it has, makes missing ones and
 * drops those past the end of the list. The grid behind them is drawn from the same cell size that
 * places the items.
 */
#include "ui/channel/ChannelGiftPage.h"

#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layouts.h"
#include "service/shop/EntModel.h"
#include "ui/channel/ChannelGiftItem.h"
#include "ui/channel/ChannelGiftLayouts.h"

ChannelGiftPage::ChannelGiftPage(const platform::Rect& frame, std::shared_ptr<EntModel> ent,
                                 std::shared_ptr<GiftConfigModel> giftConfig)
    : platform::View(frame),
      ent_(std::move(ent)),
      giftConfig_(std::move(giftConfig)),
      itemWidth_(frame.width() / kColumns),
      itemHeight_(frame.height() / kRows) {
  registerChannelGiftLayouts();
  setBackgroundColor(platform::Color::clear());
}

ChannelGiftItem* ChannelGiftPage::itemAt(int slot) const {
  return slot >= 0 && slot < kItemsPerPage ? giftItemViews_[slot].get() : nullptr;
}

void ChannelGiftPage::loadGiftPageWithIndex(int page) {
  pageIndex_ = page;
  const auto& types = ent_ ? ent_->giftTypeArray() : std::nullopt;
  const size_t count = types ? types->size() : 0;
  for (int i = 0; i < kItemsPerPage; ++i) {
    // Slot 1 of page 2 shows entry 17; a page wholly past the end of the list ends up empty.
    const size_t g = static_cast<size_t>(page) * kItemsPerPage + static_cast<size_t>(i);
    auto& slot = giftItemViews_[i];
    if (g < count) {
      if (!slot) {
        slot = platform::Layouts::first<ChannelGiftItem>(
            platform::Layouts::loadNibNamed("ChannelGiftItem", this));
        // The slot stays empty, so the next load tries again.
        if (!slot) continue;
        slot->setModels(ent_, giftConfig_);
        slot->setFrame(platform::Rect(static_cast<float>(i % kColumns) * itemWidth_,
                                      static_cast<float>(i / kColumns) * itemHeight_, itemWidth_,
                                      itemHeight_));
        addSubview(slot);
      }
      // Kept items are loaded again too, as the list may have changed under them.
      slot->loadGiftWithType(static_cast<int>((*types)[g]));
    } else if (slot) {
      slot->removeFromSuperview();
      slot.reset();
    }
  }
}

void ChannelGiftPage::drawRect(platform::GraphicsContext& context, const platform::Rect& rect) {
  context.setLineWidth(1);
  context.setLineCap(platform::LineCap::Square);
  // A light line one point below and right of a darker one.
  for (const auto& [grey, offset] : {std::pair<float, float>{0.96f, 1}, std::pair<float, float>{0.88f, 0}}) {
    context.setStrokeColor(platform::Color::white(grey));
    // Rows 100 points high put the light line at 101, then the darker one at 100.
    const float y = std::floor(itemHeight_ + offset);
    context.strokeLine(platform::Point{0, y}, platform::Point{rect.width(), y});
    for (int k = 0; k < kColumns; ++k) {
      const float x = std::floor(static_cast<float>(k) * itemWidth_ + offset);
      context.strokeLine(platform::Point{x, 2}, platform::Point{x, rect.height()});
    }
  }
}
