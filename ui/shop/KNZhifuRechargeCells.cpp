#include "ui/shop/KNZhifuRechargeCells.h"

#include "platform/ui/Controls.h"
#include "ui/shop/ShopScreenKit.h"

KNZhifuRechargeTypeCell::KNZhifuRechargeTypeCell(const std::string& reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier) {
  mark_ = std::make_shared<platform::ImageView>(platform::Rect(280, 10, 12, 12));
  contentView()->addSubview(mark_);
  textLabel()->setFont(shopui::rowFont());
}

void KNZhifuRechargeTypeCell::showMark(const std::string& name) {
  markName_ = name;
  mark_->setImage(name.empty() ? nullptr : platform::imageNamed(name));
}

void KNZhifuRechargeTypeCell::setSelectStatus(uint32_t kind, bool selected) {
  if (kind == kChoiceMark) showMark(selected ? "cell_selected" : "cell_noselect");
  if (kind == kExpandMark) showMark(selected ? "cell_arrow_up" : "cell_arrow_down");
}

void KNZhifuRechargeTypeCell::clearMark() { showMark(""); }

KNZhifuRechargeCustemPayCell::KNZhifuRechargeCustemPayCell(const std::string& reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier) {
  field_ = std::make_shared<platform::TextField>(platform::Rect(20, 8, 280, 28));
  field_->setBackgroundColor(platform::Color::clear());
  field_->borderStyle = platform::TextBorderStyle::None;
  field_->keyboardType = platform::KeyboardType::NumberPad;
  contentView()->addSubview(field_);
  selectionStyle = platform::TableViewCellSelectionStyle::None;
}

void KNZhifuRechargeCustemPayCell::gestureTouch() {
  if (field_->isEditing()) field_->resignFirstResponder();
}
