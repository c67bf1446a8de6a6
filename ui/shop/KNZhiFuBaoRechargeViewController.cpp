#include "ui/shop/KNZhiFuBaoRechargeViewController.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Layouts.h"
#include "service/account/core/AuthModel.h"
#include "service/shop/ShopModel.h"
#include "ui/shop/KNZhiFuBaoRechargeConfirmViewController.h"
#include "ui/shop/KNZhifuRechargeCells.h"
#include "ui/shop/RechargeSMSViewControllers.h"
#include "ui/shop/ShopScreenKit.h"

namespace {

constexpr const char* kLayoutName = "KNZhiFuBaoRechargeViewController";
constexpr const char* kPaymentCell = "paymentCell";
constexpr const char* kPayNumberCell = "payNumberSection";
constexpr const char* kCustomCell = "payCustomNumber";
constexpr const char* kOtherAmount = "充值其它余额";

// The decimal value of a typed amount as an unsigned 32-bit number; a value beyond the range stays at
// its maximum so that it can never wrap round to a small amount.
uint32_t amountOf(const std::string& text) {
  const std::string t = text.empty() ? "0" : text;
  errno = 0;
  const unsigned long long v = std::strtoull(t.c_str(), nullptr, 10);
  if (errno == ERANGE || v > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// One Kv coin per yuan. A whole price is written as a whole number; a price with a fraction keeps it, so
// that a product of 0.1 yuan is not offered as 0 yuan for 0 coins.
std::string priceText(const ShopProductInfo& product) {
  const double price = product.price() ? shopui::toDouble(*product.price()) : 0;
  const int yuan = static_cast<int>(price);
  if (static_cast<double>(yuan) == price) return shopui::format("充值%d元可获得%dKv币", yuan, yuan);
  const std::string text = product.price()->stringValue();
  return "充值" + text + "元可获得" + text + "Kv币";
}

}  // namespace

void KNZhiFuBaoRechargeViewController::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object* owner) {
    auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
    root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    root->setBackgroundColor(platform::Color::white(0.95f));
    auto table = std::make_shared<platform::TableView>(root->bounds(), platform::TableViewStyle::Grouped);
    table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    root->addSubview(table);
    auto button = std::make_shared<platform::Button>(
        platform::Rect(0, 0, shopui::kBarButtonWidth, shopui::kBarButtonHeight));
    if (auto* screen = dynamic_cast<KNZhiFuBaoRechargeViewController*>(owner)) {
      screen->setView(root);
      screen->setMyTableView(table);
      screen->setRechargeButton(button);
      button->addTarget(screen, platform::Selector("onRechargeButtonPressed:", [screen] { screen->onRechargeButtonPressed(); }),
                        platform::ControlEventTouchUpInside);
    }
    return platform::Layouts::Objects{root, button};
  });
}

KNZhiFuBaoRechargeViewController::KNZhiFuBaoRechargeViewController() : ViewController(kLayoutName) {
  registerLayouts();
}

KNZhiFuBaoRechargeViewController::~KNZhiFuBaoRechargeViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (myTableView_) {
    myTableView_->setDataSource(nullptr);
    myTableView_->setDelegate(nullptr);
  }
  if (customCell_) customCell_->customPayText()->setDelegate(nullptr);
}

void KNZhiFuBaoRechargeViewController::viewDidLoad() {
  // 1. The next-step button and the bar.
  rechargeButton_->setBackgroundImage(platform::imageNamed(shopui::kButtonBackground), platform::ControlStateNormal);
  rechargeButton_->setTitle("下一步", platform::ControlStateNormal);
  rechargeButton_->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
  rechargeButton_->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
  rechargeButton_->setEnabled(false);
  shopui::setTitleView(*this, "充值");
  shopui::setRightItem(*this, rechargeButton_);

  // 2. Lists and state.
  payArray_ = {"支付宝", "银联支付(支持储蓄、信用卡)", "短信支付(支持移动，电信用户)"};
  SMSChargeArray_ = {5, 10, 15, 30};
  tempSMSChargeArray_ = {SMSChargeArray_[0]};
  titleForSections_ = {"", "请选择支付方式", "请选择充值金额"};
  payType_ = kAlipay;
  payNumberSelectedIndex_ = 0;
  sectionNumber_ = 3;
  isCheckCustomPay_ = false;
  myTableView_->setDataSource(this);
  myTableView_->setDelegate(this);
  customCell_ = std::make_shared<KNZhifuRechargeCustemPayCell>(kCustomCell);
  customCell_->customPayText()->setDelegate(this);

  std::weak_ptr<platform::ViewController> weak = sharedController();
  // 3. The products.
  ShopModel::sharedObject().queryProductList([weak](const std::vector<std::shared_ptr<ShopProductInfo>>& products) {
    auto self = std::static_pointer_cast<KNZhiFuBaoRechargeViewController>(weak.lock());
    if (!self) return;
    self->productsArrived_ = true;
    self->productList_ = products;
    if (!products.empty()) {
      self->currentProductInfo_ = products.front();
      self->allProductList_.push_back(products.front());
    }
    self->updateRechargeButton();
    self->reloadTable();
  });

  // 4. The keyboard.
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, platform::kKeyboardWillShowNotification,
                     [this](const platform::Notification& n) { keyboardWillShow(n.userInfo); });
  center.addObserver(this, platform::kKeyboardWillHideNotification,
                     [this](const platform::Notification& n) { keyboardWillHide(n.userInfo); });

  // 5. A tap anywhere on the table puts the amount field away; rows still get their taps.
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  tap->setCancelsTouchesInView(false);
  tap->addTarget(this, [this](platform::GestureRecognizer&) { backgroundClick(); });
  myTableView_->addGestureRecognizer(tap);

  // 6. The balance.
  balance_ = "查询中...";
  ShopModel::sharedObject().queryBalanceForUser(
      AuthModel::sharedObject().myUid(),
      [weak](int64_t, const DecimalNumber& balance) {
        auto self = std::static_pointer_cast<KNZhiFuBaoRechargeViewController>(weak.lock());
        if (!self) return;
        self->balance_ = shopui::format("%.2f Kv币", shopui::toDouble(balance));
        self->reloadTable();
      },
      [weak](const platform::Error&) {
        auto self = std::static_pointer_cast<KNZhiFuBaoRechargeViewController>(weak.lock());
        if (!self) return;
        self->balance_ = "获取Kv币余额失败";
        self->reloadTable();
      });
  myTableView_->reloadData();
}

void KNZhiFuBaoRechargeViewController::viewWillAppear(bool) {
  if (myTableView_ && myTableView_->indexPathForSelectedRow())
    myTableView_->deselectRowAtIndexPath(*myTableView_->indexPathForSelectedRow(), true);
}

// While the gateway has offered no product there is nothing to buy by Alipay or UnionPay: the button
// stays disabled for them (SMS amounts are fixed and need no product).
void KNZhiFuBaoRechargeViewController::updateRechargeButton() {
  if (!rechargeButton_) return;
  rechargeButton_->setEnabled(productsArrived_ && (isSms() || currentProductInfo_ != nullptr));
}

size_t KNZhiFuBaoRechargeViewController::amountRowCount() const {
  return isSms() ? tempSMSChargeArray_.size() : allProductList_.size();
}

int KNZhiFuBaoRechargeViewController::numberOfSectionsInTableView(platform::TableView&) { return sectionNumber_; }

int KNZhiFuBaoRechargeViewController::numberOfRowsInSection(platform::TableView&, int section) {
  switch (section) {
    case 0: return 2;
    case 1: return static_cast<int>(payArray_.size());
    case 2: return static_cast<int>(amountRowCount());
    case 3: return isCheckCustomPay_ ? 1 : 0;
    default: return 0;
  }
}

std::string KNZhiFuBaoRechargeViewController::getPayDescribe(int row) const {
  const bool collapsed = amountRowCount() == 1;
  if (isSms()) {
    const size_t index = collapsed ? payNumberSelectedIndex_ : static_cast<size_t>(row);
    const uint32_t amount = SMSChargeArray_.at(std::min(index, SMSChargeArray_.size() - 1));
    return shopui::format("充值%u元可获得%.1fKv币", amount, amount * 0.5);
  }
  const size_t index = collapsed ? payNumberSelectedIndex_ : static_cast<size_t>(row);
  if (index >= productList_.size()) return kOtherAmount;
  return priceText(*productList_[index]);
}

std::shared_ptr<platform::TableViewCell> KNZhiFuBaoRechargeViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  if (indexPath.section == 0) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("accountCell");
    if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "accountCell");
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    cell->textLabel()->setFont(shopui::rowFont());
    if (indexPath.row == 0)
      cell->textLabel()->setText("账号：" + AuthModel::sharedObject().passport().value_or(""));
    else
      cell->textLabel()->setText("余额：" + balance_);
    return cell;
  }
  if (indexPath.section == 3) return customCell_;
  const char* identifier = indexPath.section == 1 ? kPaymentCell : kPayNumberCell;
  auto cell = std::dynamic_pointer_cast<KNZhifuRechargeTypeCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
  if (!cell) cell = std::make_shared<KNZhifuRechargeTypeCell>(identifier);
  if (indexPath.section == 1) {
    cell->textLabel()->setText(payArray_.at(static_cast<size_t>(indexPath.row)));
    cell->setSelectStatus(KNZhifuRechargeTypeCell::kChoiceMark, static_cast<uint32_t>(indexPath.row) == payType_);
  } else {
    cell->textLabel()->setText(getPayDescribe(indexPath.row));
    if (indexPath.row == 0)
      cell->setSelectStatus(KNZhifuRechargeTypeCell::kExpandMark, amountRowCount() == 1);
    else
      cell->clearMark();
  }
  return cell;
}

std::string KNZhiFuBaoRechargeViewController::titleForHeaderInSection(platform::TableView&, int section) {
  return section >= 0 && static_cast<size_t>(section) < titleForSections_.size() ? titleForSections_[section] : "";
}

float KNZhiFuBaoRechargeViewController::heightForHeaderInSection(platform::TableView&, int section) {
  return section == 0 ? 20 : 30;
}

std::optional<platform::IndexPath> KNZhiFuBaoRechargeViewController::willSelectRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& indexPath) {
  // The account rows and the field's row are not chosen.
  if (indexPath.section == 0 || indexPath.section == 3) return std::nullopt;
  return indexPath;
}

void KNZhiFuBaoRechargeViewController::didSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) {
  if (indexPath.section == 1) {
    payType_ = static_cast<uint32_t>(indexPath.row);
    payNumberSelectedIndex_ = 0;
    updateRechargeButton();
  } else if (indexPath.section == 2) {
    payNumberSelectedIndex_ = static_cast<uint32_t>(indexPath.row);
    if (isSms())
      didSelectedMSMRecharge();
    else
      didSelectedNormalRecharge(indexPath.row);
  }
  reloadTable();
}

void KNZhiFuBaoRechargeViewController::didSelectedMSMRecharge() {
  std::vector<platform::IndexPath> rows;
  for (int r = 1; r <= 3; ++r) rows.push_back({2, r});
  myTableView_->beginUpdates();
  if (tempSMSChargeArray_.size() == 1) {
    for (size_t i = 1; i <= 3; ++i) tempSMSChargeArray_.push_back(SMSChargeArray_[i]);
    myTableView_->insertRowsAtIndexPaths(rows, platform::TableViewRowAnimation::Fade);
  } else {
    tempSMSChargeArray_.resize(1);
    myTableView_->deleteRowsAtIndexPaths(rows, platform::TableViewRowAnimation::Fade);
  }
  myTableView_->endUpdates();
}

void KNZhiFuBaoRechargeViewController::didSelectedNormalRecharge(int row) {
  const size_t n = productList_.size();
  if (static_cast<size_t>(row) < n) currentProductInfo_ = productList_[static_cast<size_t>(row)];
  std::vector<platform::IndexPath> rows;
  myTableView_->beginUpdates();
  if (allProductList_.size() == 1) {
    for (size_t i = 1; i < n; ++i) allProductList_.push_back(productList_[i]);
    allProductList_.push_back(std::make_shared<ShopProductInfo>());  // the other-amount row
    for (size_t r = 1; r <= n; ++r) rows.push_back({2, static_cast<int>(r)});
    myTableView_->insertRowsAtIndexPaths(rows, platform::TableViewRowAnimation::Fade);
  } else {
    for (size_t r = allProductList_.size() - 1; r >= 1; --r) rows.push_back({2, static_cast<int>(r)});
    allProductList_.resize(std::min<size_t>(allProductList_.size(), 1));
    myTableView_->deleteRowsAtIndexPaths(rows, platform::TableViewRowAnimation::Fade);
  }
  myTableView_->endUpdates();
}

void KNZhiFuBaoRechargeViewController::reloadTable() {
  const bool wanted = !isSms() && payNumberSelectedIndex_ == productList_.size() && payNumberSelectedIndex_ != 0;
  if (wanted)
    showCustomPaySection();
  else
    hideCustomPaySection();
  myTableView_->reloadData();
  // A reload leaves no row chosen on screen: the marks show the choice.
  if (auto selected = myTableView_->indexPathForSelectedRow()) myTableView_->deselectRowAtIndexPath(*selected, false);
}

void KNZhiFuBaoRechargeViewController::showCustomPaySection() {
  if (isCheckCustomPay_) return;
  titleForSections_.push_back("请输入其它金额");
  sectionNumber_ = 4;
  isCheckCustomPay_ = true;
  myTableView_->insertSections({3}, platform::TableViewRowAnimation::Top);
}

void KNZhiFuBaoRechargeViewController::hideCustomPaySection() {
  if (!isCheckCustomPay_) return;
  // The typed amount goes with the section.
  if (textField_) {
    textField_->resignFirstResponder();
    textField_ = nullptr;
  }
  customCell_->customPayText()->setText("");
  customPayNumber_ = "";
  sectionNumber_ = 3;
  if (titleForSections_.size() > 3) titleForSections_.pop_back();
  isCheckCustomPay_ = false;
  myTableView_->deleteSections({3}, platform::TableViewRowAnimation::Top);
}

void KNZhiFuBaoRechargeViewController::textFieldDidBeginEditing(platform::TextField& field) { textField_ = &field; }

void KNZhiFuBaoRechargeViewController::backgroundClick() {
  if (!textField_) return;
  customPayNumber_ = textField_->text();
  textField_->resignFirstResponder();
  textField_ = nullptr;
}

void KNZhiFuBaoRechargeViewController::keyboardWillShow(const platform::Value& info) {
  const float height = platform::rectFromValue(info[platform::kKeyboardFrameEndUserInfoKey]).height();
  const double duration = info[platform::kKeyboardAnimationDurationUserInfoKey].asDouble(0.25);
  auto table = myTableView_;
  platform::Animations::animateWithDuration(duration, [table, height] {
    table->setFrame(table->frame().offsetBy(0, -height));
  });
}

void KNZhiFuBaoRechargeViewController::keyboardWillHide(const platform::Value& info) {
  const float height = platform::rectFromValue(info[platform::kKeyboardFrameEndUserInfoKey]).height();
  auto table = myTableView_;
  platform::Animations::animateWithDuration(0.25, [table, height] {
    table->setFrame(table->frame().offsetBy(0, height));
  });
}

void KNZhiFuBaoRechargeViewController::alert(const std::string& message) {
  alert_ = std::make_shared<platform::AlertView>("错误", message, nullptr, "OK");
  alert_->show();
}

void KNZhiFuBaoRechargeViewController::onRechargeButtonPressed() {
  if (isSms()) {
    const uint32_t amount = SMSChargeArray_.at(std::min<size_t>(payNumberSelectedIndex_, SMSChargeArray_.size() - 1));
    shopui::push(std::make_shared<RechargeSMSPhoneInputViewController>(amount));
    return;
  }
  if (textField_) customPayNumber_ = textField_->text();
  const uint32_t amount = amountOf(customPayNumber_);
  if (amount > kMaxAmount) {
    alert("最多充值2000元");
    return;
  }
  if (isCheckCustomPay_ && amount == 0) {
    alert("请输入有效金额");
    return;
  }
  if (!currentProductInfo_) return;  // nothing offered to buy (the button is disabled then)
  shopui::push(std::make_shared<KNZhiFuBaoRechargeConfirmViewController>(currentProductInfo_, amount, payType_));
}

std::shared_ptr<platform::ViewController> KNRechargeFactory::createRechargeViewCtrl() {
  return std::make_shared<KNZhiFuBaoRechargeViewController>();
}
