#include "ui/widgets/richtext/VipFaceView.h"

#include <algorithm>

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
  face_ = std::make_shared<platform::Button>(platform::Rect(14, 4, 52, 52));
  addSubview(face_);
  deleteMark_ = std::make_shared<platform::Button>(platform::Rect(kWidth - 26, 0, 22, 22));
  deleteMark_->setTitle("x", platform::ControlStateNormal);
  deleteMark_->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
  deleteMark_->setBackgroundColor(platform::Color::rgba(0.85f, 0.2f, 0.2f));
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
  for (auto& item : items_) item->removeFromSuperview();
  items_.clear();
  if (!delegate_) return;
  const int count = std::clamp(delegate_->vipFaceViewCount(*this, pageno_), 0, kItemsPerPage);
  for (int i = 0; i < count; ++i) {
    const int index = pageno_ * kItemsPerPage + i;
    auto item = delegate_->vipFaceViewForIndex(*this, index);
    if (!item) continue;
    item->setFrame(platform::Rect((i % 4) * VipFaceItem::kWidth, (i / 4) * VipFaceItem::kHeight,
                                  VipFaceItem::kWidth, VipFaceItem::kHeight));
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

void VipFaceView::touchesEnded(const platform::TouchSet& touches, const platform::Event&) {
  if (delegate_ && !touches.empty() && bounds().contains(touches.front()->locationInView(this)))
    delegate_->vipFaceViewClickBackground(*this);
}
