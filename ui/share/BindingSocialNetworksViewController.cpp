/*
 * Shows four social networks, each with a button to bind or unbind the account and the bound
 * nickname. One table, kRows, drives both the building of the page and its updates, so rows and
 * outlets stay matched. A tap only hands the request to the shared WeiboShareEngine with this
 * controller as delegate; the engine's callbacks then refresh the rows and show a message. The
 * engine holds the binding state, and the page reads it anew at each refresh instead of keeping a
 * copy.
 */
#include "ui/share/BindingSocialNetworksViewController.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Layouts.h"
#include "ui/share/BindingRows.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"

using platform::Rect;
using Self = BindingSocialNetworksViewController;

namespace {

constexpr float kWidth = 320;
constexpr float kRowTop = 14;
constexpr float kRowHeight = 56;

std::string localized(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// One network's row, in the order the page updates them.
struct RowSpec {
  int target;
  const char* title;
  std::shared_ptr<platform::Button> Self::*bind;
  std::shared_ptr<platform::Button> Self::*unbind;
  std::shared_ptr<platform::Label> Self::*status;
  void (Self::*onBind)();
  void (Self::*onUnbind)();
  const char* bindAction;
  const char* unbindAction;
};
// A further network needs an entry here, its outlets and handlers in the class, and a higher count
// both in this array's size and in the loop of build().
const RowSpec kRows[4] = {
    {kShareTargetSinaWeibo, "新浪微博", &Self::sinaMicrobloggingBindButton, &Self::sinaMicrobloggingUnbindButton,
     &Self::sinaMicrobloggingStatusLabel, &Self::onSinaMicrobloggingBindButtonClicked,
     &Self::onSinaMicrobloggingUnbindButtonClicked, "onSinaMicrobloggingBindButtonClicked:",
     "onSinaMicrobloggingUnbindButtonClicked:"},
    {kShareTargetTencentWeibo, "腾讯微博", &Self::tencentMicrobloggingBindButton,
     &Self::tencentMicrobloggingUnbindButton, &Self::tencentMicroblogginStatusLabel,
     &Self::onTencentMicrobloggingBindButtonClicked, &Self::onTencentMicrobloggingUnbindButtonClicked,
     "onTencentMicrobloggingBindButtonClicked:", "onTencentMicrobloggingUnbindButtonClicked:"},
    {kShareTargetRenren, "人人网", &Self::renrenNetworkBindButton, &Self::renrenNetworkUnbindButton,
     &Self::renrenNetworkStatusLabel, &Self::onRenrenNetworkBindButtonClicked,
     &Self::onRenrenNetworkUnbindButtonClicked, "onRenrenNetworkBindButtonClicked:",
     "onRenrenNetworkUnbindButtonClicked:"},
    {kShareTargetQZone, "QQ空间", &Self::qZoneBindButton, &Self::qZoneUnbindButton, &Self::qZoneStatusLabel,
     &Self::onQZoneBindButtonClicked, &Self::onQZoneUnbindButtonClicked, "onQZoneBindButtonClicked:",
     "onQZoneUnbindButtonClicked:"},
};

std::shared_ptr<platform::Button> rowButton(const std::string& title, const platform::Color& colour) {
  // Starts at x = 226 and ends at 290, which leaves 10 points to the edge of the 300 wide card.
  // Both buttons of a row get this same place, so one of them has to be hidden.
  auto button = std::make_shared<platform::Button>(Rect(kWidth - 20 - 74, 11, 64, 30));
  button->setTitle(title, platform::ControlStateNormal);
  button->setTitleColor(platform::Color::whiteColor(), platform::ControlStateNormal);
  button->titleLabel()->setFont(platform::Font::boldSystemFontOfSize(14));
  button->setBackgroundColor(colour);
  button->layer().cornerRadius = 4;
  return button;
}

platform::Layouts::Objects build(platform::Object* o) {
  // Null when the owner is missing or of another class; the page is still built, but no outlets
  // are set and the buttons do nothing.
  auto* owner = dynamic_cast<Self*>(o);
  auto root = bindingListPage();
  for (size_t i = 0; i < 4; ++i) {
    const RowSpec& spec = kRows[i];
    // The cards start at 14, 70, 126 and 182; each is 50 high, which leaves a gap of 6.
    auto row = bindingRowCard(Rect(10, kRowTop + kRowHeight * i, kWidth - 20, kRowHeight - 6), spec.title, 14);
    auto status = std::make_shared<platform::Label>(Rect(86, 14, 130, 22));
    status->setFont(platform::Font::systemFontOfSize(13));
    status->setTextColor(platform::Color::white(0.4f));
    row->addSubview(status);
    auto bind = rowButton("绑定", platform::Color::rgba(0.2f, 0.62f, 0.25f));
    auto unbind = rowButton("解绑", platform::Color::white(0.6f));
    row->addSubview(bind);
    row->addSubview(unbind);
    root->addSubview(row);
    if (owner) {
      owner->*(spec.bind) = bind;
      owner->*(spec.unbind) = unbind;
      owner->*(spec.status) = status;
      auto onBind = spec.onBind;
      auto onUnbind = spec.onUnbind;
      // The action keeps a plain pointer to the controller, so it must not run once the controller
      // is gone.
      bind->addTarget(owner, platform::Selector(spec.bindAction, [owner, onBind] { (owner->*onBind)(); }),
                      platform::ControlEventTouchUpInside);
      unbind->addTarget(owner, platform::Selector(spec.unbindAction, [owner, onUnbind] { (owner->*onUnbind)(); }),
                        platform::ControlEventTouchUpInside);
    }
  }
  return {root};
}

}  // namespace

void Self::registerLayouts() {
  // Runs for each controller created, but registers the layout only the first time.
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, build);
}

// The base constructor runs before the body and takes just the layout's name; the layout itself
// has to be registered before the view is loaded.
Self::BindingSocialNetworksViewController() : ViewController(kLayoutName) { registerLayouts(); }

// The engine is shared and outlives this page, so it must drop the pointer it was given when
// binding or unbinding; otherwise a late answer would call a destroyed object.
Self::~BindingSocialNetworksViewController() { WeiboShareEngine::shareEngine().clearDelegate(this); }

void Self::viewDidLoad() {
  platform::assertMainThread();
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(localized("binding_social_networks"));
  updateBindStatus();
}

void Self::didReceiveMemoryWarning() {
  platform::assertMainThread();
  logInfo("-[BindingSocialNetworksViewController didReceiveMemoryWarning]",
          "Binding social networks view receives memory warning.");
}

void Self::onSinaMicrobloggingBindButtonClicked() {
  platform::assertMainThread();
  // Nothing on the page changes yet; the row is updated when the engine reports back through
  // LogInFinished(). The other bind handlers work the same way.
  WeiboShareEngine::shareEngine().Bonding(kShareTargetSinaWeibo, this);
}
void Self::onSinaMicrobloggingUnbindButtonClicked() {
  platform::assertMainThread();
  // Ends in LogOutFinished() or LogOutErrWithResult(), and the row keeps its present look until
  // then.
  WeiboShareEngine::shareEngine().UnBonding(kShareTargetSinaWeibo, this);
}
void Self::onTencentMicrobloggingBindButtonClicked() {
  platform::assertMainThread();
  WeiboShareEngine::shareEngine().Bonding(kShareTargetTencentWeibo, this);
}
void Self::onTencentMicrobloggingUnbindButtonClicked() {
  platform::assertMainThread();
  WeiboShareEngine::shareEngine().UnBonding(kShareTargetTencentWeibo, this);
}
void Self::onRenrenNetworkBindButtonClicked() {
  platform::assertMainThread();
  WeiboShareEngine::shareEngine().Bonding(kShareTargetRenren, this);
}
void Self::onRenrenNetworkUnbindButtonClicked() {
  platform::assertMainThread();
  WeiboShareEngine::shareEngine().UnBonding(kShareTargetRenren, this);
}
void Self::onQZoneBindButtonClicked() {
  platform::assertMainThread();
  WeiboShareEngine::shareEngine().Bonding(kShareTargetQZone, this);
}
void Self::onQZoneUnbindButtonClicked() {
  platform::assertMainThread();
  WeiboShareEngine::shareEngine().UnBonding(kShareTargetQZone, this);
}

void Self::updateBindStatus() {
  platform::assertMainThread();
  // The outlets are null until the layout has been built, so an early call must stop here;
  // viewDidLoad() calls again once they exist.
  if (!isViewLoaded()) return;
  auto& engine = WeiboShareEngine::shareEngine();
  for (const auto& spec : kRows) {
    // Exactly one button of the pair is visible: a bound network offers unbinding, an unbound one
    // binding.
    const bool bound = engine.isBonding(spec.target);
    (this->*(spec.bind))->setHidden(bound);
    (this->*(spec.unbind))->setHidden(!bound);
  }
  updateTheBindName();
}

// Has no check of its own for a loaded view, so the status labels must already exist, as they do
// when updateBindStatus() calls it.
void Self::updateTheBindName() {
  platform::assertMainThread();
  auto& engine = WeiboShareEngine::shareEngine();
  for (const auto& spec : kRows) {
    auto& label = this->*(spec.status);
    // A bound account named Ann shows "(Ann)", and one without a known nickname shows "()". An
    // unbound row is emptied, so the old name does not stay after unbinding.
    if (engine.isBonding(spec.target))
      label->setText("(" + engine.getNickName(spec.target).value_or(std::string()) + ")");
    else
      label->setText("");
  }
}

// The argument is ignored, since all four rows are refreshed from the engine whichever network was
// bound.
void Self::LogInFinished(int) {
  platform::assertMainThread();
  updateBindStatus();
  MessageBox::show(localized("bind_succeed"));
}

void Self::LogOutFinished(int) {
  platform::assertMainThread();
  updateBindStatus();
  MessageBox::show(localized("unbind_succeed"));
}

void Self::LogOutErrWithResult(const std::optional<platform::Error>&, int) {
  platform::assertMainThread();
  // Refreshed even after a failure, so the row shows the state the engine really holds, not the
  // one the user asked for.
  updateBindStatus();
  MessageBox::show(localized("unbind_failure"));
}
