#include "ui/share/BondingWeiboController.h"

#include "platform/core/Dispatch.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Layouts.h"
#include "ui/share/BindingRows.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"

using platform::Rect;

namespace {

constexpr float kWidth = 320;
constexpr float kRowTop = 16;
constexpr float kRowHeight = 52;

const platform::Color kBindColor = platform::Color::rgba(0.18f, 0.6f, 0.2f);
const platform::Color kBindShadow = platform::Color::rgba(0.8f, 0.95f, 0.8f);
const platform::Color kUnbindColor = platform::Color::white(0.45f);
const platform::Color kUnbindShadow = platform::Color::white(0.97f);

// Rows in the order of the screen, with their titles.
struct RowSpec {
  int target;
  const char* title;
  BondingWeiboController::Row BondingWeiboController::*row;
  void (BondingWeiboController::*tap)();
  const char* action;
};
const RowSpec kRows[4] = {
    {kShareTargetSinaWeibo, "新浪微博", &BondingWeiboController::sinaWeibo, &BondingWeiboController::OnBonding,
     "OnBonding:"},
    {kShareTargetRenren, "人人网", &BondingWeiboController::renrenWeb, &BondingWeiboController::OnRenrenBonding,
     "OnRenrenBonding:"},
    {kShareTargetTencentWeibo, "腾讯微博", &BondingWeiboController::tencentWeb,
     &BondingWeiboController::OnTecentBonding, "OnTecentBonding:"},
    {kShareTargetQZone, "QQ空间", &BondingWeiboController::qqZone, &BondingWeiboController::OnQQZoneBonding,
     "OnQQZoneBonding:"},
};

platform::Layouts::Objects build(platform::Object* o) {
  auto* owner = dynamic_cast<BondingWeiboController*>(o);
  auto root = bindingListPage();
  for (size_t i = 0; i < 4; ++i) {
    const RowSpec& spec = kRows[i];
    auto row = bindingRowCard(Rect(10, kRowTop + kRowHeight * i, kWidth - 20, kRowHeight - 6), spec.title, 12);
    auto nickname = std::make_shared<platform::Label>(Rect(86, 12, 140, 22));
    nickname->setFont(platform::Font::systemFontOfSize(13));
    nickname->setHidden(true);
    row->addSubview(nickname);
    auto button = std::make_shared<platform::Button>(Rect(kWidth - 20 - 72, 9, 62, 28));
    row->addSubview(button);
    auto text = std::make_shared<platform::Label>(button->frame());
    text->setTextAlignment(platform::TextAlignment::Center);
    text->setFont(platform::Font::boldSystemFontOfSize(14));
    text->setShadowOffset(platform::Size{0, 1});
    text->setUserInteractionEnabled(false);
    row->addSubview(text);
    root->addSubview(row);
    if (owner) {
      auto& r = owner->*(spec.row);
      r.textLabel = text;
      r.bondButton = button;
      r.nickname = nickname;
      auto tap = spec.tap;
      button->addTarget(owner, platform::Selector(spec.action, [owner, tap] { (owner->*tap)(); }),
                        platform::ControlEventTouchUpInside);
    }
  }
  return {root};
}

}  // namespace

const platform::Color& BondingWeiboController::boundNicknameColor() { return kBindColor; }
const platform::Color& BondingWeiboController::expiredColor() {
  static const platform::Color red = platform::Color::rgba(0.85f, 0.1f, 0.1f);
  return red;
}

void BondingWeiboController::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, build);
}

BondingWeiboController::BondingWeiboController() : ViewController(kLayoutName) { registerLayouts(); }

BondingWeiboController::~BondingWeiboController() { WeiboShareEngine::shareEngine().clearDelegate(this); }

BondingWeiboController::Row* BondingWeiboController::rowOf(int target) {
  platform::assertMainThread();
  for (const auto& spec : kRows)
    if (spec.target == target) return &(this->*(spec.row));
  return nullptr;
}

void BondingWeiboController::viewDidLoad() {
  platform::assertMainThread();
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(platform::Bundle::mainBundle().localizedStringForKey("binding_social_networks", ""));
  auto& engine = WeiboShareEngine::shareEngine();
  setSinaWeibBondingState(engine.isBonding(kShareTargetSinaWeibo));
  setRenrenWebBondingState(engine.isBonding(kShareTargetRenren));
  setTencentWeiboBondingState(engine.isBonding(kShareTargetTencentWeibo));
  setQQZoneBodingState(engine.isBonding(kShareTargetQZone));
  freshNickNameLabel();
}

void BondingWeiboController::OnBonding() {
  platform::assertMainThread();
  tapRow(kShareTargetSinaWeibo);
}
void BondingWeiboController::OnRenrenBonding() {
  platform::assertMainThread();
  tapRow(kShareTargetRenren);
}
void BondingWeiboController::OnTecentBonding() {
  platform::assertMainThread();
  tapRow(kShareTargetTencentWeibo);
}
void BondingWeiboController::OnQQZoneBonding() {
  platform::assertMainThread();
  tapRow(kShareTargetQZone);
}

void BondingWeiboController::tapRow(int target) {
  auto& engine = WeiboShareEngine::shareEngine();
  if (rowOf(target)->bound)
    engine.UnBonding(target, this);
  else
    engine.Bonding(target, this);
}

void BondingWeiboController::OnBack() {
  platform::assertMainThread();
  if (auto* navigator = ShellNavigator::current()) navigator->popViewController(nullptr, true);
}

void BondingWeiboController::setSinaWeibBondingState(bool bound) {
  platform::assertMainThread();
  setState(kShareTargetSinaWeibo, bound);
}
void BondingWeiboController::setRenrenWebBondingState(bool bound) {
  platform::assertMainThread();
  setState(kShareTargetRenren, bound);
}
void BondingWeiboController::setTencentWeiboBondingState(bool bound) {
  platform::assertMainThread();
  setState(kShareTargetTencentWeibo, bound);
}
void BondingWeiboController::setQQZoneBodingState(bool bound) {
  platform::assertMainThread();
  setState(kShareTargetQZone, bound);
}

void BondingWeiboController::setState(int target, bool bound) {
  Row* row = rowOf(target);
  if (!row) return;
  row->bound = bound;
  if (!row->bondButton) return;
  row->bondButton->setBackgroundImage(platform::imageNamed(bound ? kUnbindImage : kBindImage),
                                      platform::ControlStateNormal);
  row->textLabel->setText(bound ? "解绑" : "绑定");
  row->textLabel->setTextColor(bound ? kUnbindColor : kBindColor);
  row->textLabel->setShadowColor(bound ? kUnbindShadow : kBindShadow);
}

void BondingWeiboController::freshSinaNickNameLabel() {
  platform::assertMainThread();
  freshNickName(kShareTargetSinaWeibo);
}
void BondingWeiboController::freshRenrenNickNameLable() {
  platform::assertMainThread();
  freshNickName(kShareTargetRenren);
}
void BondingWeiboController::freshQQWeiboNickNameLabel() {
  platform::assertMainThread();
  freshNickName(kShareTargetTencentWeibo);
}
void BondingWeiboController::freshQQZoneNickNameLabel() {
  platform::assertMainThread();
  freshNickName(kShareTargetQZone);
}

void BondingWeiboController::freshNickNameLabel() {
  platform::assertMainThread();
  freshSinaNickNameLabel();
  freshQQWeiboNickNameLabel();
  freshRenrenNickNameLable();
  freshQQZoneNickNameLabel();
}

void BondingWeiboController::freshNickName(int target) {
  Row* row = rowOf(target);
  if (!row || !row->nickname) return;
  auto& engine = WeiboShareEngine::shareEngine();
  const auto nick = engine.getNickName(target);
  if (nick && !nick->empty() && row->bound) {
    row->nickname->setText("（" + *nick + "）");
    row->nickname->setTextColor(kBindColor);
    row->nickname->setHidden(false);
  } else {
    row->nickname->setHidden(true);
  }
  if (engine.isAuthorizeExpired(target)) {
    row->nickname->setText("（授权已过期）");
    row->nickname->setTextColor(expiredColor());
    row->nickname->setHidden(false);
  }
}

void BondingWeiboController::LoginErrWithReuslt(const std::optional<platform::Error>&, int target) {
  platform::assertMainThread();
  if (target >= 0 && target <= 3) MessageBox::warning("绑定失败");
}

void BondingWeiboController::LogInFinished(int target) {
  platform::assertMainThread();
  if (rowOf(target)) {
    setState(target, true);
    freshNickName(target);
  }
  if (target == kShareTargetSinaWeibo && autoBack_) {
    auto keep = std::static_pointer_cast<BondingWeiboController>(sharedController());
    platform::dispatchAfterMain(kAutoBackDelay, [keep] { keep->OnBack(); });
  }
  MessageBox::show("绑定成功");
}

void BondingWeiboController::LogOutFinished(int target) {
  platform::assertMainThread();
  if (Row* row = rowOf(target)) {
    setState(target, false);
    if (row->nickname) row->nickname->setHidden(true);
  }
  MessageBox::show("解绑成功");
}

void BondingWeiboController::LogOutErrWithResult(const std::optional<platform::Error>&, int) {
  platform::assertMainThread();
  MessageBox::warning("解绑失败");
}
