#include "ui/profile/FourPhotosRowCell.h"

#include "platform/core/Log.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Layouts.h"
#include "service/im/core/FileUtilsForIM.h"
#include "ui/profile/ProfileLayoutsPhotoWall.h"

namespace {

constexpr const char* kWho = "FourPhotosRowCell";
constexpr uint32_t kFullPicture = 0;

AlbumItemMaker& installedMaker() {
  static AlbumItemMaker maker;
  return maker;
}

// The tile used until the application installs its own: a button that shows the picture's local file.
class PlainAlbumTile : public platform::Button {
 public:
  using Button::Button;
  std::string className() const override { return "PlainAlbumTile"; }
};

std::shared_ptr<platform::View> makePlainTile(int type, std::function<void(platform::View&)> clicked) {
  auto tile = std::make_shared<PlainAlbumTile>(
      platform::Rect(0, 0, FourPhotosRowCell::kItemSide, FourPhotosRowCell::kItemSide));
  tile->setBackgroundColor(platform::Color::white(0.85f));
  if (type == FourPhotosRowCell::kAddItem) {
    tile->setTitle("+", platform::ControlStateNormal);
    tile->setTitleColor(platform::Color::white(0.45f), platform::ControlStateNormal);
    tile->titleLabel()->setFont(platform::Font::systemFontOfSize(36));
  }
  platform::Button* self = tile.get();
  tile->addTarget(tile.get(), platform::Selector("onItemClicked", [self, clicked] { clicked(*self); }),
                  platform::ControlEventTouchUpInside);
  return tile;
}

void setPlainPhoto(platform::View& item, int64_t pictureId, const std::shared_ptr<UserInfo>& owner) {
  auto* tile = dynamic_cast<platform::Button*>(&item);
  if (!tile) return;
  const auto file = FileUtilsForIM::getAlbumLocalFile(pictureId, kFullPicture, owner.get());
  auto image = file ? platform::Image::imageWithContentsOfFile(*file) : nullptr;
  // Stretched over the whole tile.
  tile->setBackgroundImage(image, platform::ControlStateNormal);
}

}  // namespace

void FourPhotosRowCell::setAlbumItemMaker(AlbumItemMaker maker) { installedMaker() = std::move(maker); }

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
  const auto& maker = installedMaker();
  auto view = maker.make ? maker.make(type, clicked) : makePlainTile(type, clicked);
  if (!view) view = makePlainTile(type, clicked);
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
  const auto& maker = installedMaker();
  for (size_t i = 0; i < photoIds.size(); ++i) {
    if (i >= static_cast<size_t>(kSlots)) {
      logInfo(kWho, "photoIDs's count is larger than 4.");
      break;
    }
    auto& slot = items_[i];
    if (maker.setPhoto)
      maker.setPhoto(*slot.view, photoIds[i], owner);
    else
      setPlainPhoto(*slot.view, photoIds[i], owner);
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
