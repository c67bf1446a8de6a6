/*
 * Builds the two-column rows of the style chooser and fills them from the style list. The layouts
 * are made in code and registered under their names on first load. A cell creates its two item
 * views once and refills them on reuse, taking the current mark from the user's own info and the
 * lock from the style model. A tap travels from the item's button to the item, then to the cell,
 * and from there to the cell's delegate with the style's id.
 */
#include "ui/im/MessageBubblesTableViewCell.h"

#include "platform/core/Log.h"
#include "platform/ui/Layouts.h"
#include "service/im/model/ImModel.h"
#include "ui/shell/MessageBubblesModel.h"

// Builds one item and fills its private views, which is why the item class names it a friend.
// Subviews are added from back to front: preview, badge, mark, lock, button.
struct MessageBubblesItemViewLayout {
  static platform::Layouts::Objects build(platform::Object*) {
    auto item = std::make_shared<MessageBubblesItemView>();
    item->setFrame(platform::Rect(0, 0, 140, 90));
    item->setBackgroundColor(platform::Color::whiteColor());
    item->layer().cornerRadius = 6;
    item->layer().borderWidth = 1;
    item->layer().borderColor = platform::Color::white(0.85f);
    item->setClipsToBounds(true);
    // The preview is centred in the item: (140 - 96) / 2 = 22.
    item->messageBubbleImageView_ = std::make_shared<platform::ImageView>(platform::Rect(22, 0, 96, 90));
    item->messageBubbleImageView_->setContentMode(platform::ContentMode::ScaleAspectFit);
    item->addSubview(item->messageBubbleImageView_);
    item->cornerImageView_ = std::make_shared<platform::ImageView>(platform::Rect(120, 0, 20, 20));
    item->addSubview(item->cornerImageView_);
    item->choosedImageView_ = std::make_shared<platform::ImageView>(platform::Rect(4, 72, 14, 14));
    item->choosedImageView_->setImage(platform::imageNamed("messageBubbles_current"));
    item->choosedImageView_->setHidden(true);
    item->addSubview(item->choosedImageView_);
    // The translucent cover spans the whole item, and its padlock sits in the middle: (140 - 28) /
    // 2 = 56 across and (90 - 28) / 2 = 31 down.
    item->lockerView_ = std::make_shared<platform::View>(platform::Rect(0, 0, 140, 90));
    item->lockerView_->setBackgroundColor(platform::Color::white(1, 0.6f));
    item->lockerView_->setUserInteractionEnabled(false);
    auto padlock = std::make_shared<platform::ImageView>(platform::Rect(56, 31, 28, 28));
    padlock->setImage(platform::imageNamed("messageBubbles_lock"));
    item->lockerView_->addSubview(padlock);
    item->lockerView_->setHidden(true);
    item->addSubview(item->lockerView_);
    // Added last and as large as the item, so a locked style can still be tapped and its delegate
    // can explain the lock.
    item->button_ = std::make_shared<platform::Button>(platform::Rect(0, 0, 140, 90));
    // A plain pointer is captured because the item owns the button; a shared pointer here would
    // make the item keep itself alive.
    auto* raw = item.get();
    item->button_->addTarget(raw, platform::Selector("onButtonClicked:", [raw] { raw->onButtonClicked(); }),
                             platform::ControlEventTouchUpInside);
    item->addSubview(item->button_);
    return {item};
  }
};

void MessageBubblesItemView::registerLayouts() {
  if (!platform::Layouts::has(kLayoutName)) platform::Layouts::registerLayout(kLayoutName, MessageBubblesItemViewLayout::build);
}

std::shared_ptr<MessageBubblesItemView> MessageBubblesItemView::loadFromNib() {
  registerLayouts();
  return platform::Layouts::first<MessageBubblesItemView>(platform::Layouts::loadNibNamed(kLayoutName, nullptr));
}

void MessageBubblesItemView::lock() {
  if (lockerView_) lockerView_->setHidden(false);
}
void MessageBubblesItemView::unlock() {
  if (lockerView_) lockerView_->setHidden(true);
}

void MessageBubblesItemView::onButtonClicked() {
  if (delegate_) delegate_->onBubbleViewClicked(*this);
}

void MessageBubblesTableViewCell::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object*) {
    auto cell = std::make_shared<MessageBubblesTableViewCell>();
    cell->setFrame(platform::Rect(0, 0, 320, 105));
    return platform::Layouts::Objects{cell};
  });
}

std::shared_ptr<MessageBubblesTableViewCell> MessageBubblesTableViewCell::loadFromNib() {
  registerLayouts();
  return platform::Layouts::first<MessageBubblesTableViewCell>(platform::Layouts::loadNibNamed(kLayoutName, nullptr));
}

MessageBubblesTableViewCell::MessageBubblesTableViewCell()
    : TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier) {
  selectionStyle = platform::TableViewCellSelectionStyle::None;
  setBackgroundColor(platform::Color::clear());
  setUp();
}

MessageBubblesTableViewCell::~MessageBubblesTableViewCell() {
  // The items point back to this cell without owning it, and one held elsewhere could outlive it.
  for (auto& item : items_) item->setDelegate(nullptr);
}

void MessageBubblesTableViewCell::setUp() {
  // A second call leaves the existing items alone instead of adding another pair.
  if (!items_.empty()) return;
  // Two items of 140 fill the 320 wide row: 10 to 150 and 170 to 310, with a gap of 20 between
  // them.
  for (float x : {10.0f, 170.0f}) {
    auto item = MessageBubblesItemView::loadFromNib();
    if (!item) continue;
    item->setFrame(platform::Rect(x, 10, 140, 90));
    item->setDelegate(this);
    contentView()->addSubview(item);
    items_.push_back(item);
  }
}

// Hides the items and their marks only. Badge and lock may keep old values here, since
// setMessageBubbles sets both for every item it shows.
void MessageBubblesTableViewCell::reset() {
  for (auto& item : items_) {
    item->setHidden(true);
    item->choosedImageView()->setHidden(true);
  }
}

void MessageBubblesTableViewCell::setMessageBubbles(const std::vector<std::shared_ptr<const MessageBubble>>& bubbles,
                                                    const MessageBubblesModel& model) {
  // Needed for reused cells: an item that gets no style this time stays hidden, such as the right
  // one in a row of one.
  reset();
  auto im = ImModel::sharedObject();
  auto me = im ? im->myInfo() : nullptr;
  // Without a signed-in model or a known style this is nullopt, and no item gets the mark.
  const auto mine = me ? me->bubbleData() : std::nullopt;
  for (size_t i = 0; i < bubbles.size() && i < items_.size(); ++i) {
    const auto& bubble = bubbles[i];
    auto& item = items_[i];
    if (!bubble) continue;
    item->setBubbleId(bubble->bubbleId);
    if (mine && *mine == bubble->bubbleId) item->choosedImageView()->setHidden(false);
    item->messageBubbleImageView()->setImage(platform::imageNamed(bubble->bubbleName + ".png"));
    if (bubble->bubbleType == kBubbleTypeVip) {
      item->cornerImageView()->setImage(platform::imageNamed("messageBubbles_vip_corner.png"));
      item->cornerImageView()->setHidden(false);
    } else if (bubble->bubbleType == kBubbleTypeFree) {
      item->cornerImageView()->setImage(platform::imageNamed("messageBubbles_free_corner.png"));
      item->cornerImageView()->setHidden(false);
    } else {
      item->cornerImageView()->setHidden(true);
    }
    item->setHidden(false);
    // Any answer other than OK locks the item, so a style the model cannot find is locked as well.
    if (model.checkPermissionWithBubbleId(bubble->bubbleId) != kBubblePermissionOK)
      item->lock();
    else
      item->unlock();
  }
}

void MessageBubblesTableViewCell::onBubbleViewClicked(platform::Object& sender) {
  // The delegate interface passes a general object, so the item type is checked before its id is
  // read.
  auto* item = dynamic_cast<MessageBubblesItemView*>(&sender);
  if (!item) {
    logError("MessageBubblesTableViewCell::onBubbleViewClicked", "Sender is not the bubbleItemView");
    return;
  }
  if (delegate_) delegate_->messageBubblesTableViewCell(*this, item->bubbleId());
}
