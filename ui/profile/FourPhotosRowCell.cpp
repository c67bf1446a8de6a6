#include "ui/profile/FourPhotosRowCell.h"

#include "platform/core/Log.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "ui/profile/AlbumView.h"
#include "ui/profile/ProfileLayoutsPhotoWall.h"

namespace {

constexpr const char* kWho = "FourPhotosRowCell";

// An album tile of the photo rows: the album strip's tile, which reports its own taps to the row.
class RowAlbumTile : public AlbumItemView, private AlbumItemViewDelegate {
 public:
  RowAlbumTile(int type, std::function<void(platform::View&)> clicked) : AlbumItemView(type), clicked_(std::move(clicked)) {
    setDelegate(this);
  }
  ~RowAlbumTile() override { setDelegate(nullptr); }

 private:
  void onItemClicked(platform::Object*) override {
    if (clicked_) clicked_(*this);
  }
  std::function<void(platform::View&)> clicked_;
};

}  // namespace

FourPhotosRowCell::FourPhotosRowCell(std::string reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  selectionStyle = platform::TableViewCellSelectionStyle::None;
  for (int i = 0; i < kSlots; ++i) {
    items_[static_cast<size_t>(i)] = makeItem(kPhotoItem, i);
    contentView()->addSubview(items_[static_cast<size_t>(i)].view);
  }
}

std::shared_ptr<FourPhotosRowCell> FourPhotosRowCell::loadFromNib() {
  registerPhotoWallLayouts();
  const auto objects = platform::Layouts::loadNibNamed("FourPhotosRowCell", nullptr);
  if (objects.empty()) return nullptr;
  return std::dynamic_pointer_cast<FourPhotosRowCell>(objects.front());
}

platform::Rect FourPhotosRowCell::slotFrame(int slot) {
  return platform::Rect(kFirstX + kStep * static_cast<float>(slot), 0, kItemSide, kItemSide);
}

FourPhotosRowCell::Slot FourPhotosRowCell::makeItem(int type, int slot) {
  std::weak_ptr<bool> alive = alive_;
  auto clicked = [this, alive](platform::View& sender) {
    if (!alive.expired()) onItemClicked(sender);
  };
  std::shared_ptr<platform::View> view =
      std::make_shared<RowAlbumTile>(type == kAddItem ? AlbumItemView::kAdd : AlbumItemView::kPhoto, clicked);
  view->setFrame(slotFrame(slot));
  Slot made;
  made.view = std::move(view);
  made.type = type;
  return made;
}

void FourPhotosRowCell::replaceSlot(int slot, int type) {
  auto& current = items_[static_cast<size_t>(slot)];
  Slot next = makeItem(type, slot);
  if (current.view) {
    if (auto* parent = current.view->superview())
      parent->insertSubviewAboveSubview(next.view, current.view.get());
    else
      contentView()->addSubview(next.view);
    current.view->removeFromSuperview();
  } else {
    contentView()->addSubview(next.view);
  }
  current = std::move(next);
}

void FourPhotosRowCell::reset() {
  for (int i = 0; i < kSlots; ++i) {
    if (items_[static_cast<size_t>(i)].type == kAddItem) replaceSlot(i, kPhotoItem);
    auto& slot = items_[static_cast<size_t>(i)];
    slot.view->setHidden(true);
    slot.view->setTag(kFreeTag);
    slot.pictureId = 0;
  }
}

void FourPhotosRowCell::setPhotoIDs(const std::vector<int64_t>& photoIds,
                                    const std::shared_ptr<UserInfo>& owner) {
  reset();
  owner_ = owner;
  for (size_t i = 0; i < photoIds.size(); ++i) {
    if (i >= static_cast<size_t>(kSlots)) {
      logInfo(kWho, "photoIDs's count is larger than 4.");
      break;
    }
    auto& slot = items_[i];
    static_cast<AlbumItemView&>(*slot.view).setPhotoById(photoIds[i], owner);
    slot.pictureId = photoIds[i];
    slot.view->setHidden(false);
    slot.view->setTag(static_cast<int>(photoIds[i]));
  }
}

void FourPhotosRowCell::setShowsAddPhotoButton(bool shows) {
  if (!shows) return;
  for (int i = 0; i < kSlots; ++i) {
    if (items_[static_cast<size_t>(i)].view->tag() != kFreeTag) continue;
    replaceSlot(i, kAddItem);
    auto& slot = items_[static_cast<size_t>(i)];
    slot.view->setHidden(false);
    slot.view->setTag(kAddTag);
    return;
  }
}

void FourPhotosRowCell::onItemClicked(platform::View& sender) {
  for (const auto& slot : items_) {
    if (slot.view.get() != &sender) continue;
    if (!delegate_) return;
    if (slot.type == kAddItem)
      delegate_->fourPhotosRowCellDidPressedAddPhotoButton(*this);
    else
      delegate_->fourPhotosRowCellDidPressedPhotoItem(*this, slot.pictureId, owner_);
    return;
  }
  logError(kWho, "Sender is not the album item view.");
}
