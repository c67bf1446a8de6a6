#include "ui/widgets/richtext/VipFaceView.h"

#include "platform/ui/Layouts.h"

void VipFaceItem::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object*) {
    return platform::Layouts::Objects{std::make_shared<VipFaceItem>()};
  });
}

std::shared_ptr<VipFaceItem> VipFaceItem::load() {
  registerLayouts();
  return platform::Layouts::last<VipFaceItem>(platform::Layouts::loadNibNamed(kLayoutName, nullptr));
}

VipFaceItem::VipFaceItem() : View(platform::Rect(0, 0, kWidth, kHeight)) {
  face_ = std::make_shared<platform::Button>(platform::Rect(20, 1, 40, 40));
  addSubview(face_);
  deleteMark_ = std::make_shared<platform::Button>(platform::Rect(52, 0, 18, 18));
  if (auto mark = platform::imageNamed("biaoqing_remove_btn.png")) {
    deleteMark_->setImage(mark, platform::ControlStateNormal);
  } else {
    deleteMark_->setTitle("x", platform::ControlStateNormal);
    deleteMark_->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
    deleteMark_->setBackgroundColor(platform::Color::rgba(0.85f, 0.2f, 0.2f));
  }
  deleteMark_->setAccessibilityLabel("delete");
  deleteMark_->setHidden(true);
  addSubview(deleteMark_);
}

void VipFaceItem::setPicture(std::shared_ptr<platform::Image> image, const std::string& name) {
  pictureName_ = name;
  face_->setAccessibilityLabel(name);
  if (image) {
    face_->setImage(std::move(image), platform::ControlStateNormal);
  } else {
    face_->setBackgroundColor(platform::Color::white(0.85f));
  }
}

VipFaceView::VipFaceView(const platform::Rect& frame) : View(frame) {}

void VipFaceView::reloadAllFaceItem() {
  // A page is laid out once; removeAllFaceItems() empties it for the next layout.
  if (!subviews().empty() || !delegate_) return;
  amount_ = delegate_->vipFaceViewCount(*this, pageno_);
  for (int i = 0; i < amount_; ++i) {
    const int index = pageno_ * kItemsPerPage + i;
    auto item = delegate_->vipFaceViewForIndex(*this, index);
    if (!item) continue;
    // The item keeps its own size; the second row starts after the fourth item.
    platform::Rect frame = item->frame();
    frame.origin = platform::Point{kItemWidth * static_cast<float>(i % 4), i < 4 ? kFirstRowY : kSecondRowY};
    item->setFrame(frame);
    item->face().addTarget(this,
                           platform::Selector("click",
                                              [this, index] {
                                                if (delegate_)
                                                  delegate_->vipFaceViewClickWithIndex(*this, index);
                                              }),
                           platform::ControlEventTouchUpInside);
    item->deleteMark().addTarget(this,
                                 platform::Selector("delete",
                                                    [this, index] {
                                                      if (delegate_)
                                                        delegate_->vipFaceViewDeleteWithIndex(*this, index);
                                                    }),
                                 platform::ControlEventTouchUpInside);
    addSubview(item);
    items_.push_back(std::move(item));
  }
}

void VipFaceView::removeAllFaceItems() {
  for (auto& view : std::vector<std::shared_ptr<platform::View>>(subviews())) view->removeFromSuperview();
  items_.clear();
}

void VipFaceView::touchesEnded(const platform::TouchSet& touches, const platform::Event&) {
  if (delegate_ && !touches.empty() && bounds().contains(touches.front()->locationInView(this)))
    delegate_->vipFaceViewClickBackground(*this);
}
