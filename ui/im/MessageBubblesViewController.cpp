/*
 * Lists the chat-bubble styles in rows of two and stores the one the user taps through the IM
 * service. A tap first asks the style model for permission: a VIP style leads to an alert and the
 * introduction page, a permitted one starts a request under a waiting view. That request ends in
 * one of three ways: a successful answer, the last failed attempt, or the timeout. The fields for
 * the pending id, the attempts left, the timer and the running flag describe this one request.
 * Store notifications reload the table so that marks and locks are worked out again.
 */
#include "ui/im/MessageBubblesViewController.h"

#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "service/im/model/ImModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/ImProfileNotifications.h"
#include "service/link/NetworkInfo.h"
#include "service/statistics/StatisticModel.h"
#include "ui/shell/MessageBubblesModel.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/shop/VIPWebViewControllers.h"
#include "ui/widgets/MessageBox.h"

namespace {

std::string L(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

constexpr const char* kAlertTitle = "使用提醒";
constexpr const char* kAlertMessage = "成为Kivo会员即可解锁该气泡";
constexpr const char* kAlertClose = "关闭";
constexpr const char* kAlertDetails = "查看详情";
constexpr const char* kSettingText = "正在设置";
constexpr const char* kSetFailedText = "设置失败\n请稍后再试";

}  // namespace

// Tags tie this layout to loadView, which finds the table by tag 1 and the footer button by tag 2;
// changing a tag here means changing it there.
void MessageBubblesViewController::registerLayouts() {
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, [](platform::Object*) {
    auto root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
    auto table = std::make_shared<platform::TableView>(root->bounds());
    table->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    table->setTag(1);
    root->addSubview(table);
    auto footer = std::make_shared<platform::View>(platform::Rect(0, 0, root->bounds().width(), 50));
    auto more = std::make_shared<platform::Button>(platform::Rect(20, 8, root->bounds().width() - 40, 34));
    more->setTag(2);
    more->setTitle("了解会员气泡特权", platform::ControlStateNormal);
    more->setTitleColor(platform::Color::darkGray(), platform::ControlStateNormal);
    more->setTitleColor(platform::Color::rgba(0.1f, 0.4f, 0.9f), platform::ControlStateHighlighted);
    more->titleLabel()->setFont(platform::Font::systemFontOfSize(14));
    footer->addSubview(more);
    table->setTableFooterView(footer);
    return platform::Layouts::Objects{root};
  });
}

MessageBubblesViewController::MessageBubblesViewController()
    : MessageBubblesViewController(AppModel::sharedObject().messageBubblesModel()) {}

// The model may be null; the methods that use it check first, and the list then stays empty.
MessageBubblesViewController::MessageBubblesViewController(std::shared_ptr<MessageBubblesModel> model)
    : model_(std::move(model)) {}

MessageBubblesViewController::~MessageBubblesViewController() {
  // The alert has this screen as its delegate, so it is taken down with the screen. The cancel
  // index is the one that clickedButtonAtIndex does not follow with the introduction page.
  if (currentAlertView_) currentAlertView_->dismissWithClickedButtonIndex(currentAlertView_->cancelButtonIndex(), false);
  currentAlertView_.reset();
  // The timer's callback captures this screen, so it must not fire after destruction.
  dropTimer();
  if (contentTableView_) {
    contentTableView_->setDataSource(nullptr);
    contentTableView_->setDelegate(nullptr);
  }
  removeObservers();
}

void MessageBubblesViewController::loadView() {
  platform::assertMainThread();
  registerLayouts();
  auto root = platform::Layouts::first<platform::View>(platform::Layouts::loadNibNamed(kLayoutName, this));
  if (!root) root = std::make_shared<platform::View>(platform::Screen::mainScreen().applicationFrame());
  contentTableView_ = std::dynamic_pointer_cast<platform::TableView>(root->viewWithTag(1)->sharedFromThis());
  if (auto* more = dynamic_cast<platform::Button*>(root->viewWithTag(2))) {
    forFurtherInformationButton_ = std::static_pointer_cast<platform::Button>(more->sharedFromThis());
    more->addTarget(this, platform::Selector("onMoreInfomation:", [this] { onMoreInfomation(); }),
                    platform::ControlEventTouchUpInside);
  }
  setView(root);
}

void MessageBubblesViewController::viewDidLoad() {
  platform::assertMainThread();
  dropTimer();
  if (contentTableView_) {
    contentTableView_->setDataSource(this);
    contentTableView_->setDelegate(this);
    contentTableView_->setBackgroundColor(platform::Color::clear());
    contentTableView_->separatorColor = platform::Color::clear();
  }
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("colorful_bubbles"));
  navigationItem().title = L("colorful_bubbles");
  auto& center = platform::NotificationCenter::defaultCenter();
  // The observers are registered under this screen, which lets removeObservers drop them all in
  // one call. Their callbacks capture it too, so that call must come before it is destroyed.
  center.addObserver(this, kImSetGenericStoreResultNotification,
                     [this](const platform::Notification& n) { onSetMessageBubble(n.userInfo); });
  for (const char* name : {kImGenericStoreUpdateNotification, kImGetGenericStoreResultNotification})
    center.addObserver(this, name, [this](const platform::Notification&) { onUserInfoBubbleDataUpdateNotification(); });
  getMessageBubbles();
  view()->setBackgroundColor(platform::Color::withPatternImage(platform::imageNamed("common_background.png")));
  // Asked for after the observers are in place, so a store notification that follows finds the
  // table ready to reload.
  if (model_) model_->synchronizeMyMessageBubbleFromServerToLocal(false);
}

void MessageBubblesViewController::viewDidAppear(bool) {
  platform::assertMainThread();
  if (model_) model_->setHasDisplayedMessageBubbleSetting();
}

void MessageBubblesViewController::viewDidUnload() {
  platform::assertMainThread();
  if (currentAlertView_) currentAlertView_->dismissWithClickedButtonIndex(currentAlertView_->cancelButtonIndex(), true);
  currentAlertView_.reset();
  if (contentTableView_) {
    contentTableView_->setDataSource(nullptr);
    contentTableView_->setDelegate(nullptr);
  }
  // viewDidLoad fills the list again and adds the observers again if the view is loaded another
  // time.
  messageBubblesList_.clear();
  removeObservers();
}

void MessageBubblesViewController::removeObservers() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void MessageBubblesViewController::getMessageBubbles() {
  messageBubblesList_.clear();
  if (!model_) return;
  // Keeps the model's key order, which sets the order on screen, and skips an id for which the
  // model returns no style.
  for (const auto& id : model_->sortedKeyArry())
    if (auto bubble = model_->getMessageBubbleWithBubbleId(id)) messageBubblesList_.push_back(bubble);
}

int MessageBubblesViewController::numberOfRowsInSection(platform::TableView&, int) {
  platform::assertMainThread();
  // Rounds up so that an odd last style gets its own row: 5 styles give (5 + 1) / 2 = 3 rows.
  return static_cast<int>((messageBubblesList_.size() + 1) / 2);
}

std::shared_ptr<platform::TableViewCell> MessageBubblesViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  // With 5 styles, row 2 starts at index 4 and holds one style; row 3 would start at 6 and gets an
  // empty cell.
  const size_t first = static_cast<size_t>(indexPath.row) * 2;
  if (indexPath.row < 0 || first >= messageBubblesList_.size() || !model_)
    return std::make_shared<platform::TableViewCell>();
  auto cell = std::dynamic_pointer_cast<MessageBubblesTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(MessageBubblesTableViewCell::kReuseIdentifier));
  if (!cell) cell = MessageBubblesTableViewCell::loadFromNib();
  if (!cell) return std::make_shared<platform::TableViewCell>();
  std::vector<std::shared_ptr<const MessageBubble>> row{messageBubblesList_[first]};
  if (first + 1 < messageBubblesList_.size()) row.push_back(messageBubblesList_[first + 1]);
  cell->setMessageBubbles(row, *model_);
  cell->setDelegate(this);
  return cell;
}

void MessageBubblesViewController::messageBubblesTableViewCell(MessageBubblesTableViewCell&, const std::string& bubbleId) {
  platform::assertMainThread();
  if (!model_) return;
  // Kept beyond this call because a resend and the statistics report both read the id later.
  settingBubbleId_ = bubbleId;
  switch (model_->checkPermissionWithBubbleId(bubbleId)) {
    case kBubblePermissionNeedVip:
      currentAlertView_ = std::make_shared<platform::AlertView>(kAlertTitle, kAlertMessage, this, kAlertClose,
                                                                std::vector<std::string>{kAlertDetails});
      currentAlertView_->show();
      break;
    case kBubblePermissionNotFound:
      logError("MessageBubblesViewController",
               "[MessageBubblesViewController] Cannot set bubble with Id(%s). Reason: bubble could not be found in the model.",
               bubbleId.c_str());
      break;
    case kBubblePermissionOK: {
      // A timer left from an earlier request would otherwise end this one too early.
      dropTimer();
      // One timer covers the whole request, as the resends in onSetMessageBubble do not start it
      // again.
      timerSetBubble_ = platform::Timer::scheduled(kSetBubbleTimeoutSeconds, false, [this] { onSetBubbleTimeout(); });
      if (auto im = ImModel::sharedObject()) im->setImGenericStore(bubbleId, static_cast<int32_t>(kImGenericStoreTypeBubble));
      isSettingBubble_ = true;
      if (auto* shell = ShellNavigator::current()) shell->switchToWaitingView(kSettingText, 0);
      break;
    }
    default:
      break;
  }
}

void MessageBubblesViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  platform::assertMainThread();
  // A click from an alert that is no longer the current one is ignored.
  if (&alert != currentAlertView_.get()) return;
  // Read before the reset, which may release the last reference to the alert.
  const int cancel = alert.cancelButtonIndex();
  currentAlertView_.reset();
  if (index != cancel) openVipIntroduction();
}

void MessageBubblesViewController::onMoreInfomation() {
  platform::assertMainThread();
  openVipIntroduction();
}

void MessageBubblesViewController::openVipIntroduction() {
  if (auto* navigator = ShellNavigator::current())
    navigator->pushViewController(std::make_shared<VIPWebIntroduceViewController>(), true);
}

void MessageBubblesViewController::dropTimer() {
  // Invalidated before the reference is dropped, because a scheduled timer can be kept alive by
  // its scheduler and still fire.
  if (timerSetBubble_) timerSetBubble_->invalidate();
  timerSetBubble_.reset();
}

// Records the outcome for the pending style, 1 for success and 0 for failure. It must run before
// endRequest, which clears the id. The id is text and is sent as a number: "2" becomes 2, and an
// empty id becomes 0.
void MessageBubblesViewController::reportEnd(int result) {
  const std::string id = settingBubbleId_.value_or("");
  const int32_t type = model_ ? model_->getBubbleType(id) : 0;
  StatisticModel::sharedObject().setMessageBubblesItemWithType(type, static_cast<int32_t>(std::strtol(id.c_str(), nullptr, 10)),
                                                               result);
}

// Puts the request state back to idle with a full set of attempts. The timer is not touched here,
// so callers drop it first.
void MessageBubblesViewController::endRequest() {
  if (auto* shell = ShellNavigator::current()) shell->hideWaitingView();
  retryTimes_ = kRetryTimes;
  settingBubbleId_.reset();
  isSettingBubble_ = false;
}

void MessageBubblesViewController::onSetMessageBubble(const platform::Value& info) {
  platform::assertMainThread();
  // Answers that arrive when no request is running are ignored, such as a late one after the
  // timeout.
  if (!isSettingBubble_) return;
  const platform::Value& result = info[kImSetAnswerResultKey];
  // A missing result counts as a failure; only a result of 0 is a success. The mark is not moved
  // here, as that follows from the reload on a store notification.
  if (!result.isNone() && result.asInt(1) == 0) {
    dropTimer();
    reportEnd(1);
    endRequest();
    return;
  }
  // Counts the failed attempt and sends the same id again while any are left. Starting from 3, the
  // first two failures lead to a resend and the third ends the request. The waiting view stays up
  // in between.
  if (--retryTimes_ != 0) {
    if (auto im = ImModel::sharedObject())
      im->setImGenericStore(settingBubbleId_.value_or(""), static_cast<int32_t>(kImGenericStoreTypeBubble));
    return;
  }
  dropTimer();
  reportEnd(0);
  endRequest();
  MessageBox::error(kSetFailedText);
}

void MessageBubblesViewController::onSetBubbleTimeout() {
  platform::assertMainThread();
  // The timer runs once and has just fired, so letting go of it is enough.
  timerSetBubble_.reset();
  if (auto* shell = ShellNavigator::current()) shell->hideWaitingView();
  // With the flag cleared, an answer that still arrives is neither reported nor sent again.
  isSettingBubble_ = false;
  retryTimes_ = kRetryTimes;
  // A network state of 0 selects the text for no network; any other state selects the one for a
  // poor network.
  MessageBox::error(L(NetworkInfo::sharedObject().networkState() != 0 ? "NetWorkIsPoor" : "NetWorkUnAvailable"));
  // The pending id is still set at this point, so the report names the style that timed out.
  reportEnd(0);
}

void MessageBubblesViewController::onUserInfoBubbleDataUpdateNotification() {
  platform::assertMainThread();
  // Reloads every row, because a change of style takes the mark from one item and gives it to
  // another, possibly in a different row.
  if (contentTableView_) contentTableView_->reloadData();
}
