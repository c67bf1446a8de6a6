// Binding a social account for the live's invitations, with a delayed check that the engine holds it.
#include "ui/live/BroadcastInviteViewController.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/Layouts.h"
#include "ui/widgets/MessageBox.h"

using platform::Color;
using platform::Rect;

namespace {

constexpr const char* kName = "BroadcastInviteViewController";

platform::Layouts::Objects build(platform::Object* owner) {
  auto* screen = dynamic_cast<BroadcastInviteViewController*>(owner);
  auto root = std::make_shared<platform::View>(Rect(0, 0, 240, 140));
  root->setBackgroundColor(Color::white(0, 0.75f));
  root->layer().cornerRadius = 5;
  auto title = std::make_shared<platform::Label>(Rect(10, 10, 220, 20));
  title->setText("绑定微博邀请好友");
  title->setTextColor(Color::whiteColor());
  title->setBackgroundColor(Color::clear());
  root->addSubview(title);
  auto sina = std::make_shared<platform::Button>(Rect(96, 50, 48, 48));
  sina->setAccessibilityLabel("BroadcastInviteSina");
  sina->setImage(platform::imageNamed("icon_sina.png"), platform::ControlStateNormal);
  auto close = std::make_shared<platform::Button>(Rect(200, 4, 36, 28));
  close->setAccessibilityLabel("BroadcastInviteClose");
  close->setTitle("关闭", platform::ControlStateNormal);
  close->setTitleColor(Color::whiteColor(), platform::ControlStateNormal);
  root->addSubview(sina);
  root->addSubview(close);
  if (screen) {
    screen->sinaButton = sina;
    screen->closeButton = close;
    using S = platform::Selector;
    sina->addTarget(screen, S("onSinaButtonClicked:", [screen] { screen->onSinaButtonClicked(); }),
                    platform::ControlEventTouchUpInside);
    close->addTarget(screen, S("onCloseButtonClicked:", [screen] { screen->onCloseButtonClicked(); }),
                     platform::ControlEventTouchUpInside);
    screen->setView(root);
  }
  return {root};
}

void registerLayout() {
  if (!platform::Layouts::has(kName)) platform::Layouts::registerLayout(kName, build);
}

}  // namespace

BroadcastInviteViewController::BroadcastInviteViewController() : platform::ViewController((registerLayout(), kName)) {}

BroadcastInviteViewController::~BroadcastInviteViewController() {
  platform::RunLoop::main().cancelPerforms(this);
  WeiboShareEngine::shareEngine().clearDelegate(this);
}

void BroadcastInviteViewController::refreshWeiboStatus() {
  auto& engine = WeiboShareEngine::shareEngine();
  for (int t = kShareTargetSinaWeibo; t <= kShareTargetRenren; ++t) notBound_[size_t(t)] = !engine.isBonding(t);
}

void BroadcastInviteViewController::onCloseButtonClicked() { view()->setHidden(true); }

void BroadcastInviteViewController::onSinaButtonClicked() {
  if (notBound_[kShareTargetSinaWeibo]) WeiboShareEngine::shareEngine().Bonding(kShareTargetSinaWeibo, this);
}

void BroadcastInviteViewController::LogInFinished(int type) {
  MessageBox::show("绑定成功");
  using S = platform::Selector;
  auto& loop = platform::RunLoop::main();
  switch (type) {
    case kShareTargetSinaWeibo:
      loop.performAfter(this, S("BondingSInaWeiboNotify:", [this] { BondingSInaWeiboNotify(); }), kCheckDelay);
      break;
    case kShareTargetTencentWeibo:
      loop.performAfter(this, S("BondingQQWeiboNotify:", [this] { BondingQQWeiboNotify(); }), kCheckDelay);
      break;
    case kShareTargetQZone:
      loop.performAfter(this, S("BondingQQZoneNotify:", [this] { BondingQQZoneNotify(); }), kCheckDelay);
      break;
    case kShareTargetRenren:
      loop.performAfter(this, S("BondingRenrenWebNotify:", [this] { BondingRenrenWebNotify(); }), kCheckDelay);
      break;
    default:
      break;
  }
}

void BroadcastInviteViewController::LoginErrWithReuslt(const std::optional<platform::Error>&, int type) {
  if (type >= kShareTargetSinaWeibo && type <= kShareTargetRenren) MessageBox::show("绑定失败");
}

void BroadcastInviteViewController::checkBonding(int target) {
  if (WeiboShareEngine::shareEngine().isBonding(target)) notBound_[size_t(target)] = false;
}

void BroadcastInviteViewController::BondingSInaWeiboNotify() { checkBonding(kShareTargetSinaWeibo); }
void BroadcastInviteViewController::BondingQQWeiboNotify() { checkBonding(kShareTargetTencentWeibo); }
void BroadcastInviteViewController::BondingQQZoneNotify() { checkBonding(kShareTargetQZone); }
void BroadcastInviteViewController::BondingRenrenWebNotify() { checkBonding(kShareTargetRenren); }
