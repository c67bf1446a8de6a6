#pragma once
// One page of eight gifts in the room's gift picker, which the user swipes through to find a gift.
#include <array>
#include <memory>
#include <string>

#include "platform/ui/View.h"

class ChannelGiftItem;
class EntModel;
class GiftConfigModel;

// One page of the gift picker: eight gifts of the entertainment model's list in four columns and two rows
// over a light grid. The page keeps its item views and binds a new gift only where the type changed.
class ChannelGiftPage : public platform::View {
 public:
  static constexpr int kColumns = 4;
  static constexpr int kRows = 2;
  static constexpr int kItemsPerPage = kColumns * kRows;

  ChannelGiftPage(const platform::Rect& frame, std::shared_ptr<EntModel> ent,
                  std::shared_ptr<GiftConfigModel> giftConfig);
  std::string className() const override { return "ChannelGiftPage"; }

  void loadGiftPageWithIndex(int page);
  int pageIndex() const { return pageIndex_; }
  // The item of a slot (0 to 7), or nullptr while the slot is empty.
  ChannelGiftItem* itemAt(int slot) const;

  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

 private:
  std::shared_ptr<EntModel> ent_;
  std::shared_ptr<GiftConfigModel> giftConfig_;
  int pageIndex_ = 0;
  std::array<std::shared_ptr<ChannelGiftItem>, kItemsPerPage> giftItemViews_;
  float itemWidth_;
  float itemHeight_;
};
