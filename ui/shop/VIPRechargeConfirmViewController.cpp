/*
 * The screen shows a fixed summary of the purchase and, on confirmation, hands the product to the
 * pay model. The product and pay type arrive through the constructor and stay unchanged, so the
 * rows and the order are read from the same values. The pay type picks both the label shown and
 * the gateway called. The gateway's answer comes back through two callbacks: one opens the pay
 * page, the other reports the failure.
 */
#include "ui/shop/VIPRechargeConfirmViewController.h"

#include "platform/core/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "service/account/core/AuthModel.h"
#include "service/shop/VIPPaymodel.h"
#include "service/statistics/StatisticModel.h"
#include "ui/shop/ShopScreenKit.h"
#include "ui/widgets/MessageBox.h"

VIPRechargeConfirmViewController::VIPRechargeConfirmViewController(std::shared_ptr<ShopProductInfo> product,
                                                                   uint32_t payType)
    : product_(std::move(product)), payType_(payType), model_(std::make_shared<VIPPaymodel>()) {}

VIPRechargeConfirmViewController::~VIPRechargeConfirmViewController() {
  // The table holds this screen as data source and delegate, and the view tree also holds the
  // table, so it can outlive this destructor. Clearing both links stops it calling a destroyed
  // object. The table is null if viewDidLoad never ran.
  if (table_) {
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
  }
}

void VIPRechargeConfirmViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  setView(root);
}

void VIPRechargeConfirmViewController::viewDidLoad() {
  shopui::setTitleView(*this, "会员支付");
  confirmButton_ = shopui::makeBarButton("确认");
  confirmButton_->addTarget(this, platform::Selector("onConfirm", [this] { onConfirm(); }),
                            platform::ControlEventTouchUpInside);
  shopui::setRightItem(*this, confirmButton_);
  table_ = std::make_shared<platform::TableView>(view()->bounds(), platform::TableViewStyle::Grouped);
  table_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  table_->setDataSource(this);
  table_->setDelegate(this);
  view()->addSubview(table_);
  table_->reloadData();
}

void VIPRechargeConfirmViewController::viewWillAppear(bool) {
  // onConfirm disables the button, so returning from the pay page to this screen makes it usable
  // again.
  if (confirmButton_) confirmButton_->setEnabled(true);
}

std::shared_ptr<platform::TableViewCell> VIPRechargeConfirmViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier("cellIdentifier");
  // Reused cells carry old content, which is why font, selection style and text are set on every
  // call and not just on creation.
  if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "cellIdentifier");
  cell->textLabel()->setFont(shopui::rowFont());
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  switch (indexPath.row) {
    case 0: cell->textLabel()->setText("充值账号 : " + AuthModel::sharedObject().passport().value_or("")); break;
    case 1: cell->textLabel()->setText("会员时长 : " + (product_ ? product_->name().value_or("") : "")); break;
    default:
      // The pay type is an index into the names: 0 gives the first, 1 the second, and a value of 2
      // or more gives an empty name instead of reading past the end.
      cell->textLabel()->setText("充值方式 : " + (payType_ < payMethodNames_.size() ? payMethodNames_[payType_] : ""));
      break;
  }
  return cell;
}

void VIPRechargeConfirmViewController::onConfirm() {
  // Disabled before anything is sent, so a second tap cannot place a second order.
  confirmButton_->setEnabled(false);
  // A missing product or a product without a price counts as 0, reported as "0.00"; a price of 30
  // is reported as "30.00".
  const double price = product_ && product_->price() ? shopui::toDouble(*product_->price()) : 0;
  StatisticModel::sharedObject().statVIPRechargeAmount(shopui::format("%1.2F", price));

  // Both callbacks capture this strong pointer, which keeps the screen alive for as long as the
  // model holds them.
  auto self = std::static_pointer_cast<VIPRechargeConfirmViewController>(sharedController());
  auto result = [self](const std::string& payUrl, const std::string&) {
    shopui::hideWaiting();
    shopui::openPayPage(payUrl);
  };
  auto failed = [self](const platform::Error& error) {
    logError("VIPRechargeConfirmViewController", "error:%s", error.description.c_str());
    shopui::hideWaiting();
    MessageBox::error("开通失败");
  };
  const uint32_t uid = AuthModel::sharedObject().myUid();
  // The order works on a copy, and a null product becomes an empty one, so the calls below need no
  // null check.
  const ShopProductInfo product = product_ ? *product_ : ShopProductInfo();
  const std::string returnUrl = shopui::kReturnUrl;
  // The numbers must match the order of the pay method names: 0 is 支付宝 and 1 is 银联支付. Any other
  // value places no order.
  if (payType_ == 1)
    model_->buyWithUnionPayForProduct(product, uid, "VIP", "30", returnUrl, "Unionpay", "Wap", result, failed);
  else if (payType_ == 0)
    model_->buyWithZFBForProduct(product, uid, "VIP", "30", returnUrl, "Zfb", "Gate", result, failed);
  // Posted as soon as the buy call returns, without looking at its result, so observers must not
  // read it as proof of payment.
  platform::NotificationCenter::defaultCenter().post(kUserVipRefreshNotification, self);
}
