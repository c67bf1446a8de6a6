#pragma once
// A row of four album slots on the photo wall: photos the user taps to view, or the add item on his own wall.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "service/types/account/UserInfo.h"

class FourPhotosRowCell;

// Both operations are optional: the defaults do nothing.
class FourPhotosRowCellDelegate {
 public:
  virtual ~FourPhotosRowCellDelegate() = default;
  virtual void fourPhotosRowCellDidPressedPhotoItem(FourPhotosRowCell& /*cell*/, int64_t /*pictureId*/,
                                                    const std::shared_ptr<UserInfo>& /*owner*/) {}
  virtual void fourPhotosRowCellDidPressedAddPhotoButton(FourPhotosRowCell& /*cell*/) {}
};

// A row of four album slots of the photo wall, at x = 7, 84, 161 and 238. A slot shows a photo (tagged
// with its picture id), is free (hidden, tag -1) or holds the add item (tag 4660). Built from the layout
// "FourPhotosRowCell".
class FourPhotosRowCell : public platform::TableViewCell {
 public:
  explicit FourPhotosRowCell(std::string reuseIdentifier = kIdentifier);
  std::string className() const override { return "FourPhotosRowCell"; }

  static constexpr const char* kIdentifier = "FourPhotosRowCell";
  static constexpr int kSlots = 4;
  static constexpr float kItemSide = 74;
  static constexpr float kFirstX = 7;
  static constexpr float kStep = 77;
  static constexpr int kPhotoItem = 0;
  static constexpr int kAddItem = 1;
  static constexpr int kFreeTag = -1;
  static constexpr int kAddTag = 4660;

  // The layout's first object when it is a photo row, else nullptr.
  static std::shared_ptr<FourPhotosRowCell> loadFromNib();

  // Shows up to four album pictures of the owner from slot 0 on; further ids are logged and ignored.
  void setPhotoIDs(const std::vector<int64_t>& photoIds, const std::shared_ptr<UserInfo>& owner);
  // YES puts the add item in the first free slot, when there is one.
  void setShowsAddPhotoButton(bool shows);
  // Every slot free; an add item gives way to a photo item.
  void reset();

  FourPhotosRowCellDelegate* delegate() const { return delegate_; }
  void setDelegate(FourPhotosRowCellDelegate* delegate) { delegate_ = delegate; }

  // The slot's tile and its type (kPhotoItem or kAddItem).
  platform::View* item(int slot) const { return items_.at(static_cast<size_t>(slot)).view.get(); }
  int itemType(int slot) const { return items_.at(static_cast<size_t>(slot)).type; }
  // A tap on a tile, as the tile reports it.
  void onItemClicked(platform::View& sender);

 private:
  struct Slot {
    std::shared_ptr<platform::View> view;
    int type = kPhotoItem;
    int64_t pictureId = 0;
  };
  Slot makeItem(int type, int slot);
  void replaceSlot(int slot, int type);
  static platform::Rect slotFrame(int slot);

  std::array<Slot, kSlots> items_;
  std::shared_ptr<UserInfo> owner_;
  FourPhotosRowCellDelegate* delegate_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
