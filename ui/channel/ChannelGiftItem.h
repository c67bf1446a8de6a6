#pragma once
// One gift cell of the room's gift picker: icon, name and price (or the free props left); the user taps it to choose
// that gift.
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Controls.h"

class EntModel;
class GiftConfigModel;

// One gift of the gift picker: its icon, name and price, or "免费" with the number left for a free prop,
// drawn as chosen while it is the entertainment model's gift choice. A tap makes it the choice. Loaded
// from the layout resource "ChannelGiftItem". Main thread only.
class ChannelGiftItem : public platform::Control {
 public:
  static constexpr const char* kDefaultImage = "gift_default.png";
  static constexpr const char* kChosenImage = "gift_chosed.png";
  static constexpr const char* kFreeText = "免费";
  static constexpr const char* kPriceFormat = "%.1fKv币";

  ChannelGiftItem();
  ~ChannelGiftItem() override;
  std::string className() const override { return "ChannelGiftItem"; }

  // The models the item reads; set by its page before the first type.
  void setModels(std::shared_ptr<EntModel> ent, std::shared_ptr<GiftConfigModel> giftConfig);

  void loadGiftWithType(int type);
  void updateGift();
  void touchUpInside();

  int giftType() const { return giftType_; }
  bool isChosed() const { return chosed_; }
  bool isFree() const { return isFree_; }

  void drawRect(platform::GraphicsContext& context, const platform::Rect& rect) override;

  // Outlets connected by the layout.
  std::shared_ptr<platform::ImageView> giftIcon;
  std::shared_ptr<platform::Label> giftNameLabel;
  std::shared_ptr<platform::Label> giftPriceLabel;

 private:
  void onGiftChoiceChanged();
  void onGiftImageDownloadFinished(const platform::Notification& notification);

  std::shared_ptr<EntModel> ent_;
  std::shared_ptr<GiftConfigModel> giftConfig_;
  int giftType_ = -1;
  bool chosed_ = false;
  bool isFree_ = false;
  int seenChoice_ = -1;  // the model's gift choice as last seen, to tell its changes from the count's
};
