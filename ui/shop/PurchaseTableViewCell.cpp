#include "ui/shop/PurchaseTableViewCell.h"

PurchaseTableViewCell::PurchaseTableViewCell(const std::string& reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier) {
  kvbiLabel_ = std::make_shared<platform::Label>(platform::Rect(10, 4, 170, 18));
  kvbiLabel_->setFont(platform::Font::systemFontOfSize(14));
  kvbiLabel_->setTextColor(platform::Color::blueColor());
  contentView()->addSubview(kvbiLabel_);
  payLabel_ = std::make_shared<platform::Label>(platform::Rect(10, 22, 170, 14));
  payLabel_->setFont(platform::Font::systemFontOfSize(12));
  payLabel_->setTextColor(platform::Color::gray());
  contentView()->addSubview(payLabel_);
  buyButton_ = platform::Button::buttonWithType(platform::ButtonType::RoundedRect);
  buyButton_->setFrame(platform::Rect(210, 6, 70, 28));
  buyButton_->setTitle("获得", platform::ControlStateNormal);
  buyButton_->setTitleColor(platform::Color::black(), platform::ControlStateNormal);
  buyButton_->titleLabel()->setFont(platform::Font::systemFontOfSize(13));
  buyButton_->addTarget(this, platform::Selector("onClick", [this] { onClick(); }), platform::ControlEventTouchUpInside);
  contentView()->addSubview(buyButton_);
}

void PurchaseTableViewCell::setKvBi(const std::string& text) { kvbiLabel_->setText(text); }

void PurchaseTableViewCell::setPay(const std::string& price) { payLabel_->setText("¥ " + price); }

void PurchaseTableViewCell::onClick() {
  if (delegate_) delegate_->onClick(index_);
}

platform::Rect PurchaseTableViewCell::centred(const platform::Rect& frame) const {
  const float holder = superview() ? superview()->bounds().width() : frame.width();
  return platform::Rect((holder - kWidth) / 2, frame.y(), kWidth, frame.height());
}

void PurchaseTableViewCell::setFrame(const platform::Rect& frame) { View::setFrame(centred(frame)); }

void PurchaseTableViewCell::layoutSubviews() {
  const platform::Rect wanted = centred(frame());
  if (!(wanted == frame())) View::setFrame(wanted);
  TableViewCell::layoutSubviews();
}
