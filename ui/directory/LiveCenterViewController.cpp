/*
 * Runs the live hall: its view holds the wonder world, which is reloaded for each category
 * reported by the side panel, after which the deck is asked to close that side. The right bar item
 * follows the channel: viewDidLoad picks it from the current sid, then the join and quit
 * notifications swap it. The broadcast button leads to the login page, the broadcast shell or a
 * question, depending on the login and the user's own channels. The world and the listening bar
 * are created on first use, so methods that can run earlier check them for null.
 */
#include "ui/directory/LiveCenterViewController.h"

#include "ui/directory/ChannelSearchViewController.h"

#include "platform/core/Log.h"
#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "service/account/core/AuthModel.h"
#include "service/channel/ChannelCategoryModel.h"
#include "service/channel/ChannelModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "service/statistics/StatisticModel.h"
#include "ui/channel/ChannelListeningBarController.h"
#include "ui/directory/DirectoryLayouts.h"
#include "ui/directory/RecommendChannelTableView.h"
#include "ui/live/LiveBroadcastShell.h"
#include "ui/live/LiveLoginPage.h"
#include "ui/shell/AlertView.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"

namespace {

// Does nothing when there is no screen or no current navigator.
void push(const std::shared_ptr<platform::ViewController>& screen, bool animated) {
  if (screen && ShellNavigator::current()) ShellNavigator::current()->pushViewController(screen, animated);
}

}  // namespace

LiveCenterViewController::LiveCenterViewController(std::shared_ptr<LiveModel> model)
    : model_(std::move(model)) {
  liveCategoryViewController_ = std::make_shared<LiveCategoryViewController>(model_);
  liveCategoryViewController_->setDelegate(this);
  // A placeholder category carrying only the id 100, so viewDidLoad has something to show before
  // the panel has loaded its list.
  currentCategory_ = std::make_shared<LiveCategory>();
  currentCategory_->setCateId(kFirstCategoryId);
}

// The panel, alert and world are shared objects that may outlive the hall, while their delegates
// are raw pointers; clearing these and the observers keeps later events from reaching a destroyed
// object.
LiveCenterViewController::~LiveCenterViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (liveCategoryViewController_) liveCategoryViewController_->setDelegate(nullptr);
  if (createBroadcastRoomAlertView_) createBroadcastRoomAlertView_->setDelegate(nullptr);
  if (wonderWorldViewController_) wonderWorldViewController_->setCenterBarToggleDelegate(nullptr);
}

void LiveCenterViewController::loadView() {
  // Registered before the base class loads the view, so that the hall's layout can be found.
  registerDirectoryLayouts();
  ViewController::loadView();
}

void LiveCenterViewController::viewDidLoad() {
  reloadWithLiveCategory(currentCategory_);
  auto& category = ChannelCategoryModel::sharedObject();
  // A missing list and an empty one are treated alike: both cause a new guild query.
  if (!category.myChannels() || category.myChannels()->empty()) category.queryMyGuild();
  if (categoryButton)
    navigationItem().leftBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(categoryButton);
  navigationItem().titleView = searchView;
  // A channel may have been joined before this view loaded, when no observer was there to hear of
  // it, so the starting item comes from the model.
  if (ChannelModel::sharedObject().sid() != 0)
    setChannelListeningMiniButtonAsRightBarButton();
  else
    setBroadcastButtonAsRightBarButton();
  auto& center = platform::NotificationCenter::defaultCenter();
  // The view can load again after an unload; removing the old registrations first keeps one
  // notification from being handled twice.
  center.removeObserver(this);
  center.addObserver(this, kChannelJoinSuccessedNotification,
                     [this](const platform::Notification&) { onChannelJoined(); });
  center.addObserver(this, kChannelQuitNotification,
                     [this](const platform::Notification&) { onChannelQuited(); });
}

// Releases only the outlets. The world, the panel and the current category stay, so the next
// viewDidLoad shows the last chosen category again.
void LiveCenterViewController::viewDidUnload() {
  myChannelGuideView.reset();
  searchView.reset();
  categoryButton.reset();
  broadcastButton.reset();
}

DetailCenterInfo LiveCenterViewController::detailCenterInfo() {
  DetailCenterInfo info;
  info.centerViewController = sharedController();
  info.leftViewController = liveCategoryViewController_;
  info.leftViewWidth = kLeftViewWidth;
  info.rightViewWidth = 0;
  return info;
}

// The panel requests its categories anew each time the side opens, which refreshes the live
// counts.
void LiveCenterViewController::leftSideBarWillOpen() { liveCategoryViewController_->viewWillShow(); }

void LiveCenterViewController::centerViewWillDisappear() {
  if (channelListeningBarController_) channelListeningBarController_->collapseChannelInfoPane();
}

// The delegate is stored as well as forwarded, because the world may not exist yet;
// loadWonderWorldIfNecessary hands it over on creation.
void LiveCenterViewController::setCenterBarToggleDelegate(KivoCenterBarToggleDelegate* delegate) {
  centerBarToggleDelegate_ = delegate;
  if (wonderWorldViewController_) wonderWorldViewController_->setCenterBarToggleDelegate(delegate);
}

// A null category still becomes the current one and the world is still put in place, but its
// content is left as it was.
void LiveCenterViewController::reloadWithLiveCategory(const std::shared_ptr<LiveCategory>& category) {
  currentCategory_ = category;
  loadWonderWorldIfNecessary();
  if (category) wonderWorldViewController_->reloadWithLiveCategory(category);
}

void LiveCenterViewController::loadWonderWorldIfNecessary() {
  if (!wonderWorldViewController_) {
    wonderWorldViewController_ = std::make_shared<WonderWorldViewController>();
    wonderWorldViewController_->setCenterBarToggleDelegate(centerBarToggleDelegate_);
  }
  // Runs on every call, not just on creation, so the world's view is put back if it is no longer
  // the hall's first subview.
  LiveCenterViewLoadHelper::liveCenter(*this, wonderWorldViewController_->view());
}

// Compares only the first subview, so a view lying on top, such as the guide, does not make the
// hall rebuild its content.
bool LiveCenterViewController::isCurrentChildView(const platform::View* v) const {
  const auto& subviews = const_cast<LiveCenterViewController*>(this)->view()->subviews();
  return !subviews.empty() && subviews.front().get() == v;
}

void LiveCenterViewController::unloadEverything() {
  // Loops over a copy, because each removal changes the view's own list of subviews; the copy also
  // keeps the views alive until the loop ends.
  for (auto subview : std::vector<std::shared_ptr<platform::View>>(view()->subviews()))
    subview->removeFromSuperview();
}

// Leaves the view alone if it is already the content. Otherwise every subview is removed first,
// overlays included, and the view is sized to fill the hall and to follow its later size changes.
bool LiveCenterViewLoadHelper::liveCenter(LiveCenterViewController& liveCenter,
                                          const std::shared_ptr<platform::View>& view) {
  if (!liveCenter.isCurrentChildView(view.get())) {
    liveCenter.unloadEverything();
    view->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    view->setFrame(liveCenter.view()->bounds());
    liveCenter.view()->addSubview(view);
  }
  return true;
}

void LiveCenterViewController::liveCategoryViewControllerDidSelectLiveCategory(
    LiveCategoryViewController& panel, const std::shared_ptr<LiveCategory>& category) {
  // Only the hall's own panel may change the category; reports from another panel are dropped.
  if (&panel != liveCategoryViewController_.get()) return;
  logInfo(__func__, "liveCategoryViewController: %s didSelectoryLiveCategory: %s.", panel.className().c_str(),
          category ? category->cateName().value_or("").c_str() : "(null)");
  // There is no check for an unchanged category: choosing the one already shown loads it afresh.
  reloadWithLiveCategory(category);
  collapseLiveCategoryView();
}

void LiveCenterViewController::collapseLiveCategoryView() {
  if (sideBarToggleDelegate_) sideBarToggleDelegate_->onCloseLeftSideBarRequestedBy(this);
}

void LiveCenterViewController::onCategoryButtonPressed() {
  if (sideBarToggleDelegate_) sideBarToggleDelegate_->onOpenLeftSideBarRequestedBy(this);
  StatisticModel::sharedObject().openLiveCategory();
}

// Shared by the search button and the guide, so a search opened from the guide is counted in the
// statistics too.
void LiveCenterViewController::openChannelSearch() {
  push(std::make_shared<ChannelSearchViewController>(), true);
  StatisticModel::sharedObject().openSearchView();
}

void LiveCenterViewController::onSearchButtonPressed() { openChannelSearch(); }

void LiveCenterViewController::onBroadcastButtonPressed() {
  // Full-screen mode ends first, whichever way the button then leads, so the bars are back in
  // place before another screen or the question appears.
  if (wonderWorldViewController_) wonderWorldViewController_->exitFullScreenMode();
  if (AuthModel::sharedObject().loginType() != LoginTypeUser) {
    push(std::make_shared<LiveLoginPage>(), true);
    return;
  }
  auto& category = ChannelCategoryModel::sharedObject();
  // One own channel is enough to go straight to the broadcast; being a member of someone else's
  // guild is not, and leads to the question below.
  if (!category.myOwnChannels().empty()) {
    switchToLiveView();
    return;
  }
  if (!category.myChannels() || category.myChannels()->empty()) category.queryMyGuild();
  // An earlier question may still be on screen; without its delegate it can no longer answer for
  // the new one.
  if (createBroadcastRoomAlertView_) createBroadcastRoomAlertView_->setDelegate(nullptr);
  createBroadcastRoomAlertView_ =
      std::make_shared<AlertView>("", kCreateBroadcastRoomMessage, this, directoryLocalized("cancel"),
                                  std::vector<std::string>{directoryLocalized("confirm")});
  createBroadcastRoomAlertView_->setTag(kCreateBroadcastRoomAlertTag);
  createBroadcastRoomAlertView_->show();
}

platform::AlertView* LiveCenterViewController::createBroadcastRoomAlertView() const {
  return createBroadcastRoomAlertView_.get();
}

// Index 0 is cancel and index 1 confirm. The alert is moved into a local, which empties the member
// for either answer yet keeps the alert alive until this call returns.
void LiveCenterViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  if (&alert != createBroadcastRoomAlertView_.get()) return;
  auto kept = std::move(createBroadcastRoomAlertView_);
  if (kept->tag() == kCreateBroadcastRoomAlertTag && index == 1) switchToLiveView();
}

void LiveCenterViewController::switchToLiveView() {
  platform::Application::sharedApplication().setStatusBarHidden(true);
  push(std::make_shared<LiveBroadcastShell>(), false);
}

// Stores the string "0", not a boolean, and synchronizes at once; both ways of closing the guide
// end here.
void LiveCenterViewController::storeGuideDismissed() {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setString(kShowMyChannelGuideViewKey, "0");
  defaults.synchronize();
}

void LiveCenterViewController::guideButtonPressed() {
  if (myChannelGuideView) myChannelGuideView->removeFromSuperview();
  openChannelSearch();
  storeGuideDismissed();
}

void LiveCenterViewController::hideGuideView() {
  if (myChannelGuideView) myChannelGuideView->removeFromSuperview();
  storeGuideDismissed();
}

// Clears the item when the button outlet is gone, as after viewDidUnload. Unlike its listening-bar
// counterpart it does not announce the change, so onChannelQuited does that itself.
void LiveCenterViewController::setBroadcastButtonAsRightBarButton() {
  navigationItem().rightBarButtonItem =
      broadcastButton ? Kivo2NavigationBarButtonItem::barButtonItemWithView(broadcastButton) : nullptr;
}

void LiveCenterViewController::setChannelListeningMiniButtonAsRightBarButton() {
  // Created at the first join and kept after quitting, so later joins reuse the same bar.
  if (!channelListeningBarController_)
    channelListeningBarController_ = std::make_shared<ChannelListeningBarController>();
  navigationItem().rightBarButtonItem =
      Kivo2NavigationBarButtonItem::barButtonItemWithView(channelListeningBarController_->view());
  setNeedUpdateRightBarButtonItem();
}

void LiveCenterViewController::onChannelJoined() { setChannelListeningMiniButtonAsRightBarButton(); }

void LiveCenterViewController::onChannelQuited() {
  // Closes the info pane before the bar gives up its place to the broadcast button, so the pane is
  // not left open without it.
  if (channelListeningBarController_) channelListeningBarController_->collapseChannelInfoPane();
  setBroadcastButtonAsRightBarButton();
  setNeedUpdateRightBarButtonItem();
}

// Tells the navigation item delegate that the item was replaced; without a delegate the new item
// is only stored.
void LiveCenterViewController::setNeedUpdateRightBarButtonItem() {
  if (auto* delegate = navigationItemDelegate()) delegate->viewControllerDidUpdatedNavigationItem(*this);
}
