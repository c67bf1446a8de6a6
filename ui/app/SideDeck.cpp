/*
 * Runs the main screen's tab switching. A button on the bottom bar or a direct call to the centre
 * ends in CenterViewController::setCurrentCenterIndex, which makes the tab's screen on first use,
 * places it in its container, copies its navigation item and hands its side screens to the drawer.
 * Bar and centre each hold the selected index and report changes to each other, and equality
 * checks on both sides end that exchange. Tab screens are kept once made, so a switch only hides
 * and shows containers. Between switches, notifications refresh the unread tip and the message
 * tab's contacts button.
 */
#include "ui/app/SideDeck.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/im/model/CommunityMessageModel.h"
#include "service/im/model/QunModel.h"
#include "service/types/im/ImModelNotifications.h"
#include "service/plugin/PluginModel.h"
#include "ui/directory/LiveCenterViewController.h"
#include "ui/im/MessagesViewController.h"
#include "ui/profile/MyPersonalCenterViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ConfigModel.h"
#include "ui/app/Kivo2AppDelegate.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/im/FriendListViewController.h"
#include "service/im/model/UserListModel.h"

using platform::Rect;

namespace {

// One counter shared by all bars. As a function-local static it is built on first use, so a
// counter can be set before any bar exists. While it is empty, defaultUnreadCount() is used.
KivoCenterBarViewController::UnreadCounter& unreadCounter() {
  static KivoCenterBarViewController::UnreadCounter counter;
  return counter;
}

// The recent list and the community notices; the plug-ins' unread messages join the sum once the
// application model holds a plug-in model.
int64_t defaultUnreadCount() {
  int64_t sum = CommunityMessageModel::sharedObject().unReadMessageCount();
  if (auto list = UserListModel::sharedObject()) sum += list->getUnreadMsgCountForRecentList();
  if (auto plugins = AppModel::sharedObject().pluginModel()) sum += plugins->pluginUnreadMessageCount();
  return sum;
}

// Stretches content over the container and keeps it so when the container resizes. The frame is
// taken again on each call, but the view is added only if it sits elsewhere, so placing a kept
// screen again is harmless. content must be owned by a shared_ptr, since sharedFromThis() is
// called on it.
void fill(platform::View& container, platform::View& content) {
  content.setFrame(container.bounds());
  content.setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  if (content.superview() != &container) container.addSubview(content.sharedFromThis());
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Bottom bar.

KivoCenterBarViewController::KivoCenterBarViewController() : platform::ViewController("KivoCenterBarViewController") {}

// The observer blocks capture this, so they have to go before the bar does.
KivoCenterBarViewController::~KivoCenterBarViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Takes effect at the next updateUnreadMessageTip(); a tip already on screen isn't recomputed
// here. An empty function brings the default count back.
void KivoCenterBarViewController::setUnreadCounter(UnreadCounter counter) { unreadCounter() = std::move(counter); }

void KivoCenterBarViewController::viewDidLoad() {
  for (size_t i = 0; i < buttonGroup.size(); ++i) {
    auto& button = buttonGroup[i];
    if (!button) continue;
    // The highlighted image and colour are set once here; the normal ones change with the
    // selection in toolBarButtonGroupSetSelectedIndex().
    button->setImage(platform::imageNamed(kButtonImagesForHighlightState[i]), platform::ControlStateHighlighted);
    button->setTitleColor(colorForNormalState(), platform::ControlStateNormal);
    button->setTitleColor(colorForHighlightState(), platform::ControlStateHighlighted);
    // Captured by value, so each button keeps its own tab index after the loop has moved on.
    uint32_t index = static_cast<uint32_t>(i);
    button->addTarget(this, platform::Selector("onCenterButtonPressed", [this, index] { setCurrentCenterIndex(index); }),
                      platform::ControlEventTouchUpInside);
  }
  // A new bar already holds kNoCenterIndex, so this call returns at its equality check and paints
  // nothing. The direct call after it is what gives the buttons their unselected look and hides
  // the markers.
  setCurrentCenterIndex(kNoCenterIndex);
  toolBarButtonGroupSetSelectedIndex(kNoCenterIndex);
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const char* name : {kImLoggedinNotification, kIconBadgeShouldChangeNotification, kBuddyRequestChangeNotification,
                           kImMsgSyncReadNotification, kQunAddRequestNotification, kQunAddRequestResultNotification,
                           kPluginMessageCountChangedNotification})
    center.addObserver(this, name, [this](const platform::Notification&) { updateUnreadMessageTip(); });
  // The notifications only tell of later changes, so the tip needs a first count here.
  updateUnreadMessageTip();
}

// Selects a tab, whether from a button or from the centre. The delegate is told at once, while the
// buttons are repainted in a later turn of the main queue.
void KivoCenterBarViewController::setCurrentCenterIndex(uint32_t index) {
  // Stops the loop with the centre, which sets the bar's index again while handling the bar's own
  // report. It also makes a press on the selected tab do nothing.
  if (index == currentCenterIndex_) return;
  currentCenterIndex_ = index;
  // Held weakly because the bar may be gone when the queued block runs; the block then does
  // nothing.
  std::weak_ptr<platform::ViewController> self = sharedController();
  platform::DispatchQueue::main()->async([self, index] {
    if (auto bar = std::static_pointer_cast<KivoCenterBarViewController>(self.lock()))
      bar->toolBarButtonGroupSetSelectedIndex(index);
  });
  if (delegate_) delegate_->kivoCenterBarViewControllerDidSelectCenterIndex(*this, index);
}

// Paints the selection only and leaves currentCenterIndex_ alone. An index that matches no button,
// such as 255, leaves all three in the normal look with their markers hidden. Outlets the layout
// didn't connect are skipped.
void KivoCenterBarViewController::toolBarButtonGroupSetSelectedIndex(uint32_t index) {
  for (size_t i = 0; i < buttonGroup.size(); ++i) {
    bool selected = i == index;
    if (auto& button = buttonGroup[i]) {
      button->setImage(platform::imageNamed(selected ? kButtonImagesForHighlightState[i] : kButtonImagesForNormalState[i]),
                       platform::ControlStateNormal);
      button->setTitleColor(selected ? colorForHighlightState() : colorForNormalState(), platform::ControlStateNormal);
    }
    if (auto& marker = markerGroup[i]) marker->setHidden(!selected);
  }
}

// A counter that was set replaces the default sum rather than adding to it.
void KivoCenterBarViewController::updateUnreadMessageTip() {
  int64_t sum = unreadCounter() ? unreadCounter()() : defaultUnreadCount();
  if (unreadMessageTips) unreadMessageTips->setHidden(sum == 0);
}

// ---------------------------------------------------------------------------------------------------------
// Side containers.

void SidebarContainerViewController::setInternalViewController(std::shared_ptr<platform::ViewController> controller) {
  // Setting the same screen again returns early, so a side that doesn't change between tabs isn't
  // taken out and added back.
  if (controller == internal_) return;
  // The isViewLoaded() test avoids loading a view merely to remove it.
  if (internal_ && internal_->isViewLoaded()) internal_->view()->removeFromSuperview();
  internal_ = std::move(controller);
  // Null leaves the container empty, which drawerShouldOpenSide() reads as a side that can't be
  // opened.
  if (internal_) fill(*view(), *internal_->view());
}

// ---------------------------------------------------------------------------------------------------------
// Message centre.

MessageCenterViewController::MessageCenterViewController() : platform::ViewController("MessageCenterViewController") {}

MessageCenterViewController::~MessageCenterViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void MessageCenterViewController::viewDidLoad() {
  contractsButton_ = std::make_shared<platform::Button>(Rect(0, 0, 45, 40));
  contractsButton_->setImage(platform::imageNamed(kContactsImage), platform::ControlStateNormal);
  contractsButton_->addTarget(this, platform::Selector("onContractsButtonPressed", [this] { onContractsButtonPressed(); }),
                              platform::ControlEventTouchUpInside);
  // Both models are read from the application model at this moment and handed to the list once;
  // the list is not rebuilt when the tab is selected again.
  messagesViewControllerInternal_ = std::make_shared<MessagesViewController>(AppModel::sharedObject().liveModel(),
                                                                            AppModel::sharedObject().pluginModel());
  fill(*view(), *messagesViewControllerInternal_->view());
  navigationItem().titleView = std::make_shared<Kivo2NavigationTitleWithOnlineStatusView>("消息");
  // Called directly, not through the queued update, so the button is already in the navigation
  // item when the centre copies it after loading this tab.
  applyRightBarButton();
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kLoginStateNotification, [this](const platform::Notification&) { updateRightBarButtonWithLoginState(); });
}

// The recent list rebuilds each time it is about to appear, so its times are those of that moment.
void MessageCenterViewController::viewWillAppear(bool animated) {
  if (messagesViewControllerInternal_) messagesViewControllerInternal_->viewWillAppear(animated);
}

void MessageCenterViewController::viewDidAppear(bool animated) {
  if (messagesViewControllerInternal_) messagesViewControllerInternal_->viewDidAppear(animated);
}

DetailCenterInfo MessageCenterViewController::detailCenterInfo() {
  DetailCenterInfo info;
  info.centerViewController = sharedController();
  return info;
}

// The contacts button shows only when logged in with LoginTypeUser; in any other state the item is
// set to null, which removes it.
void MessageCenterViewController::applyRightBarButton() {
  auto& auth = AuthModel::sharedObject();
  bool account = auth.loggedIn() && auth.loginType() == LoginTypeUser;
  navigationItem().rightBarButtonItem =
      account ? Kivo2NavigationBarButtonItem::barButtonItemWithView(contractsButton_) : nullptr;
}

void MessageCenterViewController::updateRightBarButtonWithLoginState() {
  // The queued block captures this as a plain pointer. alive_ is destroyed together with the
  // screen, so an expired token tells the block to return before it touches any member.
  std::weak_ptr<bool> alive = alive_;
  platform::DispatchQueue::main()->async([this, alive] {
    if (alive.expired() || !isViewLoaded()) return;
    applyRightBarButton();
    // The bar shows the centre's copy of the item, so the change has to be announced. The centre
    // ignores it unless this tab is selected.
    if (auto* delegate = navigationItemDelegate()) delegate->viewControllerDidUpdatedNavigationItem(*this);
  });
}

void MessageCenterViewController::onContractsButtonPressed() {
  Kivo2AppDelegate::sharedObject().pushViewControllerFromBottom(std::make_shared<FriendListViewController>());
}

// ---------------------------------------------------------------------------------------------------------
// Centre.

CenterViewController::CenterViewController(uint32_t centerIndex)
    : platform::ViewController("CenterViewController"), initialCenterIndex_(centerIndex) {}

// The tab screens and the bar are held by shared_ptr and may outlive the centre, for example a
// live screen given from outside. The delegates set by the loaders and viewDidLoad() are therefore
// taken back here.
CenterViewController::~CenterViewController() {
  if (auto* hall = dynamic_cast<LiveCenterViewController*>(live_.get())) {
    hall->setSideBarToggleDelegate(nullptr);
    hall->setCenterBarToggleDelegate(nullptr);
  }
  if (auto* hooks = dynamic_cast<Kivo2NavigationHooks*>(live_.get())) hooks->setNavigationItemDelegate(nullptr);
  if (message_) message_->setNavigationItemDelegate(nullptr);
  if (bar_) bar_->setDelegate(nullptr);
}

// Null while the parent is not a side drawer, so callers test the result.
platform::SideDrawerController* CenterViewController::drawer() const {
  return dynamic_cast<platform::SideDrawerController*>(parentViewController());
}

// Made on first request, so the drawer can be given the container before any tab has loaded. Later
// tab switches only change what is inside it.
const std::shared_ptr<SidebarContainerViewController>& CenterViewController::leftSidebarController() {
  if (!left_) left_ = std::make_shared<SidebarContainerViewController>();
  return left_;
}

const std::shared_ptr<SidebarContainerViewController>& CenterViewController::rightSidebarController() {
  if (!right_) right_ = std::make_shared<SidebarContainerViewController>();
  return right_;
}

void CenterViewController::viewDidLoad() {
  // A new bar is made on each load and starts at kNoCenterIndex, so the selection below always
  // reaches its buttons.
  bar_ = std::make_shared<KivoCenterBarViewController>();
  if (kivoCenterBarViewContainer) fill(*kivoCenterBarViewContainer, *bar_->view());
  else bar_->view();
  // Set after the bar's view has loaded, so that nothing done during its set-up is reported as a
  // selection.
  bar_->setDelegate(this);
  setCurrentCenterIndex(initialCenterIndex_);
}

void CenterViewController::viewDidUnload() {
  centerContainerGroup = {};
  kivoCenterBarViewContainer.reset();
  // Remembers the selected tab, so that the next viewDidLoad() returns to it rather than to the
  // index given at construction. The tab screens themselves are kept and placed into the new
  // containers.
  initialCenterIndex_ = currentCenterIndex_;
}

// The one path for changing tabs. It has no early return for the same index, because viewDidLoad()
// relies on it to place the current tab again after an unload.
void CenterViewController::setCurrentCenterIndex(uint32_t index) {
  if (auto* tab = dynamic_cast<DetailCenterViewControllerProtocol*>(current_.get())) {
    tab->centerViewWillDisappear();
    tab->centerViewDidDisappear();
  }
  // Has to be stored before the bar is told: the bar calls back at once, and
  // kivoCenterBarViewControllerDidSelectCenterIndex() returns only because the indexes already
  // match.
  currentCenterIndex_ = index;
  if (bar_) bar_->setCurrentCenterIndex(index);
  // Indexes from 3 up, such as kNoCenterIndex, have no container or loader. The title is cleared
  // and no screen is loaded.
  if (index >= 3) {
    navigationItem().title.clear();
    navigationItem().titleView.reset();
    navigationItem().prompt.clear();
    if (auto* d = drawer()) d->syncNavigationItem();
    return;
  }
  for (size_t i = 0; i < centerContainerGroup.size(); ++i)
    if (centerContainerGroup[i]) centerContainerGroup[i]->setHidden(i != index);
  DetailCenterInfo info = index == 0 ? loadLiveCenter() : index == 1 ? loadMessageCenter() : loadPersonalCenter();
  current_ = info.centerViewController;
  // Sent after the loader has placed the screen, so a tab with a connected container has its view
  // in place by then.
  if (auto* tab = dynamic_cast<DetailCenterViewControllerProtocol*>(current_.get())) {
    tab->centerViewWillAppear();
    tab->centerViewDidAppear();
  }
  // Comes after loading because a tab may fill its navigation item in viewDidLoad(), as the
  // message tab does.
  copyNavigationItemFromCurrent();
  leftSidebarController()->setInternalViewController(info.leftViewController);
  rightSidebarController()->setInternalViewController(info.rightViewController);
  if (auto* d = drawer()) {
    float width = d->view()->bounds().width();
    // The ledge is the drawer width left beside an open side screen, at least kMinimumLedge. With
    // a drawer 320 wide, a side of 270 gives 50, and a side of 320 gives max(10, 0) = 10. A side
    // without a screen gets 0.
    d->leftLedge = info.leftViewController ? std::max(kMinimumLedge, width - info.leftViewWidth) : 0;
    d->rightLedge = info.rightViewController ? std::max(kMinimumLedge, width - info.rightViewWidth) : 0;
  }
}

// Without a connected container the screen's view is not even requested, so this call doesn't load
// it.
void CenterViewController::place(platform::ViewController& screen, uint32_t index) {
  if (index < centerContainerGroup.size() && centerContainerGroup[index]) fill(*centerContainerGroup[index], *screen.view());
}

// A screen that implements the tab protocol describes its own sides; for any other, only the
// centre screen is filled in.
DetailCenterInfo CenterViewController::infoOf(const std::shared_ptr<platform::ViewController>& screen) {
  if (auto* tab = dynamic_cast<DetailCenterViewControllerProtocol*>(screen.get())) return tab->detailCenterInfo();
  DetailCenterInfo info;
  info.centerViewController = screen;
  return info;
}

DetailCenterInfo CenterViewController::loadLiveCenter() {
  logInfo("CenterViewController::loadLiveCenter", "[+]loading live center.");
  if (!live_) live_ = std::make_shared<LiveCenterViewController>(AppModel::sharedObject().liveModel());
  DetailCenterInfo info;
  if (live_) {
    place(*live_, kLiveCenterIndex);
    // live_ may be a screen given through setLiveCenterViewController(), so its type is tested
    // before use. The delegates are set on each load, as the screen may have been replaced since
    // the last one.
    if (auto* hall = dynamic_cast<LiveCenterViewController*>(live_.get())) {
      hall->setSideBarToggleDelegate(this);
      hall->setCenterBarToggleDelegate(this);
    }
    if (auto* hooks = dynamic_cast<Kivo2NavigationHooks*>(live_.get()))
      hooks->setNavigationItemDelegate(std::static_pointer_cast<platform::Object>(sharedController()));
    info = infoOf(live_);
  }
  logInfo("CenterViewController::loadLiveCenter", "[-]loading live center.");
  return info;
}

DetailCenterInfo CenterViewController::loadMessageCenter() {
  logInfo("CenterViewController::loadMessageCenter", "[+]loading message center.");
  if (!message_) message_ = std::make_shared<MessageCenterViewController>();
  place(*message_, kMessageCenterIndex);
  message_->setNavigationItemDelegate(std::static_pointer_cast<platform::Object>(sharedController()));
  logInfo("CenterViewController::loadMessageCenter", "[-]loading message center.");
  return infoOf(message_);
}

DetailCenterInfo CenterViewController::loadPersonalCenter() {
  logInfo("CenterViewController::loadPersonalCenter", "[+]loading personal center.");
  if (!personal_) personal_ = std::make_shared<MyPersonalCenterViewController>();
  place(*personal_, kPersonalCenterIndex);
  logInfo("CenterViewController::loadPersonalCenter", "[-]loading personal center.");
  return infoOf(personal_);
}

// Without a current tab the item is reset to an empty one. The drawer is synced afterwards so that
// it takes over the new content.
void CenterViewController::copyNavigationItemFromCurrent() {
  if (current_) copyNavigationItemFrom(*this, *current_);
  else navigationItem() = platform::NavigationItem();
  if (auto* d = drawer()) d->syncNavigationItem();
}

void CenterViewController::viewControllerDidUpdatedNavigationItem(platform::ViewController& viewController) {
  // A tab in the background may report too, as the message tab does on a login change. Its item is
  // copied when it is next selected.
  if (&viewController == current_.get()) copyNavigationItemFromCurrent();
}

void CenterViewController::kivoCenterBarViewControllerDidSelectCenterIndex(KivoCenterBarViewController&, uint32_t index) {
  // Equal indexes mean that the centre itself moved the bar, so there is nothing to switch or
  // save. On a press from tab 0 to 1 the centre still holds 0, so it switches, the bar ignores the
  // echoed 1, and 1 is saved as the main tab.
  if (index == currentCenterIndex_) return;
  setCurrentCenterIndex(index);
  AppModel::sharedObject().configModel()->saveMainTab(index);
}

bool CenterViewController::drawerShouldOpenSide(platform::SideDrawerController& drawer, platform::DrawerSide side) {
  // The sides stay shut while another screen lies on top of the drawer.
  if (Kivo2AppDelegate::sharedObject().topViewController() != &drawer) return false;
  // Reads left_ directly, because leftSidebarController() would create a container just to answer
  // the question.
  if (side == platform::DrawerSide::Left) return left_ && left_->internalViewController() != nullptr;
  if (side == platform::DrawerSide::Right) return right_ && right_->internalViewController() != nullptr;
  return false;
}

void CenterViewController::drawerWillOpenSide(platform::SideDrawerController&, platform::DrawerSide, bool) {
  if (auto* tab = dynamic_cast<DetailCenterViewControllerProtocol*>(current_.get())) tab->leftSideBarWillOpen();
}

// This and the three methods below pass the centre's own appearance on to the selected tab, in
// addition to the notices sent on a tab switch. Without a current tab the cast gives null and
// nothing is sent.
void CenterViewController::viewWillAppear(bool) {
  if (auto* tab = dynamic_cast<DetailCenterViewControllerProtocol*>(current_.get())) tab->centerViewWillAppear();
}
void CenterViewController::viewDidAppear(bool) {
  if (auto* tab = dynamic_cast<DetailCenterViewControllerProtocol*>(current_.get())) tab->centerViewDidAppear();
}
void CenterViewController::viewWillDisappear(bool) {
  if (auto* tab = dynamic_cast<DetailCenterViewControllerProtocol*>(current_.get())) tab->centerViewWillDisappear();
}
void CenterViewController::viewDidDisappear(bool) {
  if (auto* tab = dynamic_cast<DetailCenterViewControllerProtocol*>(current_.get())) tab->centerViewDidDisappear();
}

void CenterViewController::onOpenLeftSideBarRequestedBy(platform::ViewController*) {
  if (auto* d = drawer()) d->openSide(platform::DrawerSide::Left, true);
}
void CenterViewController::onCloseLeftSideBarRequestedBy(platform::ViewController*) {
  // closeSide() takes no side, so the left and right close requests do the same.
  if (auto* d = drawer()) d->closeSide(true);
}
void CenterViewController::onOpenRightSideBarRequestedBy(platform::ViewController*) {
  if (auto* d = drawer()) d->openSide(platform::DrawerSide::Right, true);
}
void CenterViewController::onCloseRightSideBarRequestedBy(platform::ViewController*) {
  if (auto* d = drawer()) d->closeSide(true);
}

// Shifts the bar relative to where it is now, so hide and show requests have to alternate. With a
// height of 50, hiding moves it from y 430 to 480 and showing brings it back to 430.
void CenterViewController::moveCenterBar(float dy, bool animated) {
  if (!kivoCenterBarViewContainer) return;
  auto container = kivoCenterBarViewContainer;
  auto move = [container, dy] {
    Rect f = container->frame();
    f.origin.y += dy;
    container->setFrame(f);
  };
  if (!animated) return move();
  platform::Animations::beginAnimations("ShowBottomToolbarAnimation");
  platform::Animations::setAnimationDuration(kCenterBarAnimationDuration);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  // The frame has to change between begin and commit for the move to be animated.
  move();
  platform::Animations::commitAnimations();
}

void CenterViewController::hideCenterBarRequestedBy(platform::ViewController*, bool animated) {
  if (kivoCenterBarViewContainer) moveCenterBar(kivoCenterBarViewContainer->frame().height(), animated);
}
void CenterViewController::showCenterBarRequestedBy(platform::ViewController*, bool animated) {
  if (kivoCenterBarViewContainer) moveCenterBar(-kivoCenterBarViewContainer->frame().height(), animated);
}
