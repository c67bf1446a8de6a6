#include "ui/shop/RechargeSMSViewControllers.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/ui/NavigationController.h"
#include "service/account/core/AuthModel.h"
#include "service/shop/ShopModel.h"
#include "ui/shop/ShopScreenKit.h"
#include "ui/widgets/MessageBox.h"

// ---- The phone-number screen.

RechargeSMSPhoneInputViewController::RechargeSMSPhoneInputViewController(uint32_t rechargeMoney)
    : rechargeMoney_(rechargeMoney) {}

void RechargeSMSPhoneInputViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(platform::Color::white(0.95f));
  setView(root);
}

void RechargeSMSPhoneInputViewController::viewDidLoad() {
  shopui::setTitleView(*this, "充值");
  confirmButton_ = shopui::makeBarButton("下一步");
  confirmButton_->addTarget(this, platform::Selector("onSureClicked", [this] { onSureClicked(); }),
                            platform::ControlEventTouchUpInside);
  shopui::setRightItem(*this, confirmButton_);

  rechargeTip_ = std::make_shared<platform::Label>(platform::Rect(20, 20, 280, 24));
  rechargeTip_->setText("请输入您的手机号码");
  rechargeTip_->setFont(platform::Font::systemFontOfSize(15));
  view()->addSubview(rechargeTip_);
  rechargeNumberInput_ = std::make_shared<platform::TextField>(platform::Rect(20, 52, 280, 32));
  rechargeNumberInput_->borderStyle = platform::TextBorderStyle::Line;
  rechargeNumberInput_->keyboardType = platform::KeyboardType::NumberPad;
  rechargeNumberInput_->font = platform::Font::systemFontOfSize(16);
  rechargeNumberInput_->setBackgroundColor(platform::Color::whiteColor());
  view()->addSubview(rechargeNumberInput_);
  supportTip_ = std::make_shared<platform::Label>(platform::Rect(20, 92, 280, 20));
  supportTip_->setText("电信暂不支持充值5元，您可选择其它金额");
  supportTip_->setFont(platform::Font::systemFontOfSize(13));
  supportTip_->setTextColor(platform::Color::gray());
  view()->addSubview(supportTip_);
}

void RechargeSMSPhoneInputViewController::onSureClicked() {
  const std::string number = rechargeNumberInput_->text();
  if (number.empty()) {
    MessageBox::error("输入不能为空");
    return;
  }
  shopui::push(std::make_shared<RechargeSMSConfirmViewController>(number, rechargeMoney_));
}

// ---- The confirmation.

RechargeSMSConfirmViewController::RechargeSMSConfirmViewController(std::string phoneNumber, uint32_t payLimit)
    : phoneNumber_(std::move(phoneNumber)), payLimit_(payLimit) {}

RechargeSMSConfirmViewController::~RechargeSMSConfirmViewController() {
  if (confirmTableView_) {
    confirmTableView_->setDataSource(nullptr);
    confirmTableView_->setDelegate(nullptr);
  }
  if (confirmAlert_) confirmAlert_->setDelegate(nullptr);
  if (messageComposer_) {
    messageComposer_->setMessageComposeDelegate(nullptr);
    if (messageComposer_->isPresented()) messageComposer_->dismiss(false);
  }
}

void RechargeSMSConfirmViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  setView(root);
}

void RechargeSMSConfirmViewController::viewDidLoad() {
  shopui::setTitleView(*this, "充值");
  confirmButton_ = shopui::makeBarButton("确定");
  confirmButton_->addTarget(this, platform::Selector("onSureClicked", [this] { onSureClicked(); }),
                            platform::ControlEventTouchUpInside);
  shopui::setRightItem(*this, confirmButton_);
  confirmTableView_ = std::make_shared<platform::TableView>(view()->bounds(), platform::TableViewStyle::Grouped);
  confirmTableView_->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  confirmTableView_->setDataSource(this);
  confirmTableView_->setDelegate(this);
  view()->addSubview(confirmTableView_);
  confirmTableView_->reloadData();
}

void RechargeSMSConfirmViewController::viewDidUnload() {
  if (messageComposer_) messageComposer_->setMessageComposeDelegate(nullptr);
  messageComposer_.reset();
}

std::shared_ptr<platform::TableViewCell> RechargeSMSConfirmViewController::cellForRowAtIndexPath(
    platform::TableView&, const platform::IndexPath& indexPath) {
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "cellIndentifier");
  cell->textLabel()->setFont(platform::Font::systemFontOfSize(14));
  cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  switch (indexPath.row) {
    case 0: cell->textLabel()->setText("充值账号 : " + AuthModel::sharedObject().passport().value_or("")); break;
    case 1: cell->textLabel()->setText(shopui::format("充值金额 : %0.1f币", payLimit_ * 0.5)); break;
    case 2: cell->textLabel()->setText(shopui::format("扣除话费 : %d元", static_cast<int>(payLimit_))); break;
    case 3: cell->textLabel()->setText("支付方式 : 短信支付"); break;
    default: cell->textLabel()->setText("手机号码 : " + phoneNumber_); break;
  }
  return cell;
}

void RechargeSMSConfirmViewController::onSureClicked() {
  confirmButton_->setEnabled(false);
  ShopProductInfo product;
  product.setCurrencyCode("CNY");
  product.setPrice(DecimalNumber(1));
  auto self = std::static_pointer_cast<RechargeSMSConfirmViewController>(sharedController());
  ShopModel::sharedObject().getChargeMessage(
      product, payLimit_, AuthModel::sharedObject().myUid(), phoneNumber_, "SMS", "SMS", std::string(),
      [self](const platform::Value& instruction, const std::string&) {
        self->confirmButton_->setEnabled(true);
        self->smsContent_ = instruction["content"].asString();
        self->smsDes_ = instruction["des"].asString();
        self->smsTel_ = instruction["tel"].asString();
        const std::string message = "请用手机:" + self->smsTel_ + "编辑" + self->smsContent_ + "发送到" + self->smsDes_;
        if (self->confirmAlert_) self->confirmAlert_->setDelegate(nullptr);
        self->confirmAlert_ = std::make_shared<platform::AlertView>("", message, self.get(), "取消",
                                                                     std::vector<std::string>{"发送短信"});
        self->confirmAlert_->show();
      },
      [self](const platform::Error&) {
        self->confirmButton_->setEnabled(true);
        MessageBox::error("验证失败");
      });
}

void RechargeSMSConfirmViewController::clickedButtonAtIndex(platform::AlertView&, int index) {
  if (index == 1) sendSMS();
}

void RechargeSMSConfirmViewController::sendSMS() {
  if (!platform::SmsComposer::canSendText()) {
    logDebug("RechargeSMSConfirmViewController", "message box");
    return;
  }
  if (!messageComposer_) {
    messageComposer_ = std::make_shared<platform::SmsComposer>();
    messageComposer_->setMessageComposeDelegate(this);
  }
  messageComposer_->setBody(smsContent_);
  messageComposer_->setRecipients({smsDes_});
  smsDes_.clear();
  smsContent_.clear();
  messageComposer_->present(false);
}

void RechargeSMSConfirmViewController::messageComposeViewController(platform::SmsComposer& composer,
                                                                     platform::MessageComposeResult) {
  composer.dismiss(true);
  composer.setMessageComposeDelegate(nullptr);
  // Released on a later turn: the composer is still telling us.
  auto released = std::move(messageComposer_);
  platform::dispatchAsyncMain([released] {});
  auto* nav = navigationController();
  if (!nav) return;
  const auto& stack = nav->viewControllers();
  // Back to the screen that opened the recharge: this confirmation, the phone-number screen and the
  // recharge screen leave.
  if (stack.size() >= 4) nav->popToViewController(stack[stack.size() - 4].get(), true);
}
