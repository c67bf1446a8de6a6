/*
 * Shows the order in a three-row table and, on confirmation, sends it to the shop by the chosen
 * pay method. The confirm press starts the overlay and its timer before the request, and success,
 * failure, time-out and leaving the screen all end the wait through stopWaiting. The request's
 * answers hold the screen by a shared pointer, while the timer holds a plain one that the
 * destructor has to stop.
 */
#include "ui/shop/KNZhiFuBaoRechargeConfirmViewController.h"

#include "platform/core/Log.h"
#include "platform/ui/Layouts.h"
#include "service/account/core/AuthModel.h"
#include "service/shop/ShopModel.h"
#include "ui/shop/ShopScreenKit.h"
#include "ui/widgets/MessageBox.h"
#include "utils/timer/TimerUtils.h"

namespace {

constexpr const char* kLayoutName = "KNZhiFuBaoRechargeConfirmViewController";

// What is ordered for the confirmed amount. A product is bought as one unit at its price. An amount of the
// user's own is bought as that many units of one Kv coin at price 1 in the chosen product's currency, so
// that the gateway charges exactly the amount the screens show and names it as that many coins.
ShopProductInfo orderedProduct(const ShopProductInfo& chosen, uint32_t customMoney) {
  // Works on a copy, so the shared product keeps its own price and name for the table.
  ShopProductInfo product = chosen;
  if (customMoney != 0) {
    product.setPrice(DecimalNumber(1));
    product.setName(std::string("Kv币"));
  }
  return product;
}

}  // namespace

void KNZhiFuBaoRechargeConfirmViewController::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object* owner) {
    auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
    root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    auto table = std::make_shared<platform::TableView>(root->bounds(), platform::TableViewStyle::Grouped);
    table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    root->addSubview(table);
    // Not added to the root; viewDidLoad puts it in the navigation bar.
    auto button = std::make_shared<platform::Button>(
        platform::Rect(0, 0, shopui::kBarButtonWidth, shopui::kBarButtonHeight));
    if (auto* screen = dynamic_cast<KNZhiFuBaoRechargeConfirmViewController*>(owner)) {
      screen->setView(root);
      screen->setMyTableView(table);
      screen->setConfirmButton(button);
      button->addTarget(screen, platform::Selector("onConfirmButtonPressed:", [screen] { screen->onConfirmButtonPressed(); }),
                        platform::ControlEventTouchUpInside);
    }
    return platform::Layouts::Objects{root, button};
  });
}

KNZhiFuBaoRechargeConfirmViewController::KNZhiFuBaoRechargeConfirmViewController(
    std::shared_ptr<ShopProductInfo> product, uint32_t customMoney, uint32_t payType)
    : ViewController(kLayoutName), pro_(std::move(product)), customMoney_(customMoney), payType_(payType) {
  registerLayouts();
}

// The timer's action and the table both point back here without owning the screen, and the table
// may be held elsewhere for longer. It is null if the layout was not loaded.
KNZhiFuBaoRechargeConfirmViewController::~KNZhiFuBaoRechargeConfirmViewController() {
  TimerUtils::stopRepeatTimer(kWaitTick, this);
  if (myTableView_) {
    myTableView_->setDataSource(nullptr);
    myTableView_->setDelegate(nullptr);
  }
}

void KNZhiFuBaoRechargeConfirmViewController::viewDidLoad() {
  myTableView_->setDataSource(this);
  myTableView_->setDelegate(this);
  confirmButton_->setBackgroundImage(platform::imageNamed(shopui::kButtonBackground), platform::ControlStateNormal);
  confirmButton_->setTitle("确定", platform::ControlStateNormal);
  confirmButton_->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
  confirmButton_->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
  shopui::setRightItem(*this, confirmButton_);
  shopui::setTitleView(*this, "充值");
  // Comes after the data source is set, as the rows are read from it.
  myTableView_->reloadData();
}

std::shared_ptr<platform::TableViewCell> KNZhiFuBaoRechargeConfirmViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier("confirmInfoCell");
  if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Subtitle, "confirmInfoCell");
  cell->textLabel()->setFont(shopui::rowFont());
  switch (indexPath.row) {
    case 0:
      cell->textLabel()->setText("充值账号：" + AuthModel::sharedObject().passport().value_or(""));
      cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
      break;
    case 1:
      // An amount of the user's own goes before the product's price: 50 shows "50 Kv币" even when a
      // product is set. With 0 the price is shown, or an empty amount if product or price is
      // absent.
      if (customMoney_ != 0)
        cell->textLabel()->setText(shopui::format("充值金额：%u Kv币", customMoney_));
      else
        cell->textLabel()->setText("充值金额：" + (pro_ && pro_->price() ? pro_->price()->stringValue() : "") + " Kv币");
      break;
    default:
      // 1 is UnionPay and 0 is Alipay; another value leaves the method blank, in line with
      // onConfirmButtonPressed, which sends nothing for it.
      cell->textLabel()->setText(payType_ == 1 ? "充值方式：银联支付" : payType_ == 0 ? "充值方式：支付宝" : "充值方式：");
      break;
  }
  return cell;
}

std::optional<platform::IndexPath> KNZhiFuBaoRechargeConfirmViewController::willSelectRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& indexPath) {
  // Returning no path refuses the selection, so the account row cannot be selected.
  if (indexPath.row == 0) return std::nullopt;
  return indexPath;
}

void KNZhiFuBaoRechargeConfirmViewController::onConfirmButtonPressed() {
  shopui::showWaiting("正在跳转...");
  webWaitTime_ = 0;
  // A repeated press restarts the wait from 0 instead of adding to the earlier one.
  TimerUtils::stopRepeatTimer(kWaitTick, this);
  TimerUtils::startRepeatTimer(kWaitTick, this, platform::Selector("handleWaitTimer", [this] { handleWaitTimer(); }));
  if (!pro_ || payType_ > 1) return;  // nothing is sent; the wait ends by its time-out

  // The amount is a number of units: an own amount of 50 orders 50 units at price 1, and 0 orders
  // one unit at the product's price.
  const uint32_t amount = customMoney_ != 0 ? customMoney_ : 1;
  const ShopProductInfo product = orderedProduct(*pro_, customMoney_);
  // The answers keep the screen alive until they have run.
  auto self = std::static_pointer_cast<KNZhiFuBaoRechargeConfirmViewController>(sharedController());
  auto result = [self](const std::string& payUrl, const std::string&) {
    // Ends the wait first, so that neither the overlay nor a late time-out message covers the pay
    // page.
    self->stopWaiting();
    shopui::openPayPage(payUrl);
  };
  auto failed = [self](const platform::Error& error) {
    logError("KNZhiFuBaoRechargeConfirmViewController", "error:%s", error.description.c_str());
    self->stopWaiting();
    MessageBox::error("跳转失败，可能是输入金额太大");
  };
  auto& shop = ShopModel::sharedObject();
  const uint32_t uid = AuthModel::sharedObject().myUid();
  // Values above 1 have already returned, so the other branch stands for Alipay alone.
  if (payType_ == 1)
    shop.buyWithUnionPayForProduct(product, amount, uid, "VadaVor", "快男", std::string(shopui::kReturnUrl), result, failed);
  else
    shop.buyProduct(product, amount, uid, "VadaVor", "快男", std::string(shopui::kReturnUrl), result, failed);
}

void KNZhiFuBaoRechargeConfirmViewController::handleWaitTimer() {
  webWaitTime_ += 1;
  // Reached after 30 ticks of one second. This ends the waiting but does not cancel the request.
  if (webWaitTime_ >= kWaitLimit) {
    stopWaiting();
    MessageBox::error("系统错误");
  }
}

// Also runs when no wait is on, for instance when the screen is left without a confirmation, so
// both calls must accept that.
void KNZhiFuBaoRechargeConfirmViewController::stopWaiting() {
  TimerUtils::stopRepeatTimer(kWaitTick, this);
  shopui::hideWaiting();
}

// Covers each way of leaving, including the move to the pay page; otherwise the overlay could stay
// over the next screen.
void KNZhiFuBaoRechargeConfirmViewController::viewWillDisappear(bool) { stopWaiting(); }

void KNZhiFuBaoRechargeConfirmViewController::onLeftButtonPressed() {
  stopWaiting();
  shopui::pop(this, true);
}
