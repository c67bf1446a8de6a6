/*
 * Runs a plug-in's detail screen, where the user turns the plug-in on or off, clears its data or
 * opens its message history. build makes the views and wires the buttons to the controller, whose
 * handlers pass the work to the shared plug-in model. Switching on or off is answered by a
 * notification and clearing by a callback, and both take down the progress indicator. Without a
 * model, an item or an item id, those actions do nothing.
 */
#include "ui/plugin/PluginItemViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "service/plugin/PluginModel.h"
#include "service/statistics/StatisticModel.h"
#include "ui/plugin/KivoPluginOutlineHistoryViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/ButtonBackground.h"
#include "ui/widgets/MessageBox.h"

using platform::Rect;

namespace {

constexpr float kWidth = 320;
constexpr float kRootHeight = 480 - 20 - 44;
constexpr float kLogoSize = 64;

std::shared_ptr<platform::Button> button(const Rect& frame, const std::string& title, const platform::Color& colour) {
  auto b = std::make_shared<platform::Button>(frame);
  b->setTitle(title, platform::ControlStateNormal);
  b->setTitleColor(colour, platform::ControlStateNormal);
  b->titleLabel()->setFont(platform::Font::boldSystemFontOfSize(15));
  return b;
}

// An owner of another type makes the cast null, and the views are then built but stay unwired.
// Otherwise the outlets are filled here, and viewDidLoad and updatePannel rely on them.
platform::Layouts::Objects build(platform::Object* o) {
  auto* owner = dynamic_cast<PluginItemViewController*>(o);
  auto root = std::make_shared<platform::View>(Rect(0, 0, kWidth, kRootHeight));
  root->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
  root->setBackgroundColor(platform::Color::white(0.95f));
  auto logo = std::make_shared<PluginHttpImageView>(Rect(16, 16, kLogoSize, kLogoSize));
  root->addSubview(logo);
  // The logo ends at 16 + 64 = 80; the text starts at 92 and is 320 - 104 = 216 wide, so it ends
  // at 308.
  auto text = std::make_shared<platform::TextView>(Rect(92, 12, kWidth - 104, 90));
  text->editable = false;
  text->font = platform::Font::systemFontOfSize(14);
  text->setBackgroundColor(platform::Color::clear());
  root->addSubview(text);
  auto launchPanel = std::make_shared<platform::View>(Rect(16, 116, kWidth - 32, 44));
  auto launch = button(Rect(0, 0, kWidth - 32, 44), "启用", platform::Color::whiteColor());
  launch->setBackgroundImage(platform::imageNamed("btn_blue.png"), platform::ControlStateNormal);
  launchPanel->addSubview(launch);
  root->addSubview(launchPanel);
  // Has the same frame as launchPanel, so the two lie on top of each other; updatePannel sees to
  // it that at most one is visible.
  auto stopPanel = std::make_shared<platform::View>(Rect(16, 116, kWidth - 32, 44));
  auto stop = button(Rect(0, 0, kWidth - 32, 44), "停用", platform::Color::whiteColor());
  stop->setBackgroundImage(platform::imageNamed("btn_red.png"), platform::ControlStateNormal);
  stopPanel->addSubview(stop);
  root->addSubview(stopPanel);
  auto clear = button(Rect(16, 176, kWidth - 32, 40), "清空缓存", platform::Color::white(0.2f));
  clear->setBackgroundColor(platform::Color::whiteColor());
  clear->layer().cornerRadius = 5;
  root->addSubview(clear);
  auto history = button(Rect(16, 226, kWidth - 32, 40), "查看历史消息", platform::Color::white(0.2f));
  history->setBackgroundColor(platform::Color::whiteColor());
  history->layer().cornerRadius = 5;
  root->addSubview(history);
  if (owner) {
    owner->logoImageView = logo;
    owner->description = text;
    owner->launchPanel = launchPanel;
    owner->launchButton = launch;
    owner->stopLaunchPanel = stopPanel;
    owner->stopLaunchButton = stop;
    owner->clearCacheButton = clear;
    owner->viewHistoryButton = history;
    // The button actions capture the bare owner, so they must not fire once the controller is
    // gone.
    launch->addTarget(owner, platform::Selector("onLaunchButtonClicked:", [owner] { owner->onLaunchButtonClicked(); }),
                      platform::ControlEventTouchUpInside);
    stop->addTarget(owner,
                    platform::Selector("onStopLaunchButtonClicked:", [owner] { owner->onStopLaunchButtonClicked(); }),
                    platform::ControlEventTouchUpInside);
    clear->addTarget(owner,
                     platform::Selector("onClearCacheButtonClicked:", [owner] { owner->onClearCacheButtonClicked(); }),
                     platform::ControlEventTouchUpInside);
    history->addTarget(
        owner, platform::Selector("onViewHistoryButtonClicked:", [owner] { owner->onViewHistoryButtonClicked(); }),
        platform::ControlEventTouchUpInside);
  }
  return {root};
}

// The result may be null, so the callers test it before use.
std::shared_ptr<PluginModel> model() { return AppModel::sharedObject().pluginModel(); }

}  // namespace

void PluginItemViewController::registerLayouts() {
  // The constructor calls this for each new screen; the check keeps it to one registration.
  if (platform::Layouts::has(kLayoutName)) return;
  platform::Layouts::registerLayout(kLayoutName, build);
}

PluginItemViewController::PluginItemViewController() : ViewController(kLayoutName) {
  registerLayouts();
  // Listening starts at construction, so a notification can arrive before there is a view;
  // updatePannel allows for that.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kPluginSubscribeChangedNotification,
      [this](const platform::Notification& n) { onPluginSubscribeChanged(n); });
}

PluginItemViewController::~PluginItemViewController() {
  // An open confirmation goes without clearing.
  if (actionSheet_) {
    // The delegate is cleared first, so that the dismissal cannot call back into an object being
    // destroyed.
    actionSheet_->setDelegate(nullptr);
    actionSheet_->dismissWithClickedButtonIndex(actionSheet_->cancelButtonIndex(), false);
  }
  hideLoadingIndicator();
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void PluginItemViewController::viewDidLoad() {
  const std::string name = pluginItem_ ? pluginItem_->name().value_or("") : std::string();
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(name);
  updatePannel();
  description->setText(pluginItem_ ? pluginItem_->describe().value_or("") : std::string());
  // Half the width, 32 for the 64 wide logo, makes a circle; clipping is needed for the picture to
  // follow it.
  logoImageView->layer().cornerRadius = logoImageView->frame().width() / 2;
  logoImageView->setClipsToBounds(true);
  if (pluginItem_)
    logoImageView->setImageUrl(pluginItem_->logoUrl(), pluginItem_->appId(), PluginHttpImageView::kImageTypeLogo);
  strengthBackgroundImage(*launchButton);
  strengthBackgroundImage(*stopLaunchButton);
}

void PluginItemViewController::updatePannel() {
  if (!isViewLoaded()) return;
  // A missing value counts as 0. With 0 the launch panel shows and with 1 the stop panel; another
  // value, such as 2, hides both.
  const int64_t scribe = pluginItem_ ? pluginItem_->scribe().value_or(0) : 0;
  launchPanel->setHidden(scribe != 0);
  stopLaunchPanel->setHidden(scribe != 1);
}

void PluginItemViewController::onLaunchButtonClicked() {
  auto m = model();
  if (!m || !pluginItem_ || !pluginItem_->appId()) return;
  // Stays up after this method returns; onPluginSubscribeChanged takes it down.
  showLoadingIndicator();
  m->setSubscribe(*pluginItem_->appId(), 1);
  m->queryLatestOutlineItem(*pluginItem_->appId());
}

void PluginItemViewController::onStopLaunchButtonClicked() {
  auto m = model();
  if (!m || !pluginItem_ || !pluginItem_->appId()) return;
  showLoadingIndicator();
  m->setSubscribe(*pluginItem_->appId(), 0);
}

void PluginItemViewController::onPluginSubscribeChanged(const platform::Notification& notification) {
  hideLoadingIndicator();
  // Reads pluginItem_, not the item in the notification, so pluginItem_ must already carry the new
  // state for the right panel to appear.
  updatePannel();
  auto item = std::dynamic_pointer_cast<PluginItem>(notification.userInfo[kPluginItemKey].asObject());
  auto m = model();
  if (!item || !item->appId() || !m) return;
  // Runs after switching on as well as off, and for the plug-in named in the notification: its
  // outlines are marked as read, then its entry leaves the message list.
  m->markOutlineItemAsReadStateForAppId(*item->appId());
  m->removeMessageListItem(*item->appId());
}

void PluginItemViewController::onClearCacheButtonClicked() {
  // Held in a member so that the destructor can close an open sheet; didDismissWithButtonIndex
  // lets go of it.
  actionSheet_ = std::make_shared<platform::ActionSheet>("", static_cast<platform::ActionSheetDelegate*>(this), "取消",
                                                        "", std::vector<std::string>{"清空缓存"});
  actionSheet_->showInView(view().get());
}

void PluginItemViewController::clickedButtonAtIndex(platform::ActionSheet&, int index) {
  // Index 0 is taken as the confirmation; any other button, cancel included, leaves the data
  // alone.
  if (index == 0) doClearCache();
}

void PluginItemViewController::didDismissWithButtonIndex(platform::ActionSheet& sheet, int) {
  // The comparison keeps the dismissal of an older sheet from dropping a newer one.
  if (actionSheet_.get() == &sheet) actionSheet_.reset();
}

void PluginItemViewController::doClearCache() {
  auto m = model();
  if (!m || !pluginItem_ || !pluginItem_->appId()) return;
  showLoadingIndicator();
  // The weak pointer lets the screen be closed while clearing runs: the callback then finds no
  // controller and returns without a message.
  std::weak_ptr<platform::Object> weak = weak_from_this();
  m->clearAppData(*pluginItem_->appId(), [weak](bool cleared) {
    auto self = std::static_pointer_cast<PluginItemViewController>(weak.lock());
    if (!self) return;
    self->hideLoadingIndicator();
    // Success is said only when the model did clear.
    if (cleared)
      MessageBox::show("清空缓存成功");
    else
      MessageBox::error(platform::Bundle::mainBundle().localizedStringForKey("plugin_clear_cache_failure", ""));
  });
}

void PluginItemViewController::onViewHistoryButtonClicked() {
  auto m = model();
  if (!m || !pluginItem_ || !pluginItem_->appId()) return;
  // The history screen is opened at the latest outline, so a plug-in that has none opens nothing.
  auto latest = m->getLtestOutlineItem(*pluginItem_->appId());
  if (!latest) return;
  auto history = std::make_shared<KivoPluginOutlineHistoryViewController>();
  history->setOutlineItem(latest);
  if (auto* stats = AppModel::sharedObject().statisticModel())
    stats->statEnterPluginOutline(std::to_string(*pluginItem_->appId()), kEnterFromHistory);
  if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(history, true);
}

void PluginItemViewController::showLoadingIndicator() {
  // A second call keeps the indicator that is already up, so one hide is enough to remove it.
  if (progressView_) return;
  progressView_ = platform::ProgressHud::showHudAddedTo(view().get(), true);
  progressView_->setLabelText("处理中...");
}

void PluginItemViewController::hideLoadingIndicator() {
  // Calling this with no indicator up does nothing, which the destructor and the notification
  // handler rely on. The reset below lets the next showLoadingIndicator make a new one.
  if (!progressView_) return;
  progressView_->hide(true);
  progressView_.reset();
}
