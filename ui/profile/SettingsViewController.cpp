/*
 * Builds the settings list as data and shows it as table rows. One of two builders, chosen by the
 * login type, fills settingDatas_, which maps a section number to its items; the table callbacks
 * find their item there by index path, so the table must be reloaded after each rebuild. An item's
 * tag decides its icon and its cell variant, and its member function pointer is what a tap runs.
 * Those actions push a screen, open the review address or lead to the login screen after clearing
 * the stack.
 */
#include "ui/profile/SettingsViewController.h"

#include "platform/core/Log.h"
#include "platform/device/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Layouts.h"
#include "service/account/core/AuthModel.h"
#include "service/plugin/PluginModel.h"
#include "service/statistics/StatisticModel.h"
#include "ui/im/BindContactsViewController.h"
#include "ui/im/MessageBubblesViewController.h"
#include "ui/im/PhoneBookScreens.h"
#include "ui/live/BindLiveChannelViewController.h"
#include "ui/plugin/PluginManagerViewController.h"
#include "ui/profile/AboutViewController.h"
#include "ui/profile/BuddyVerifySettingsViewController.h"
#include "ui/profile/FeedbackViewController.h"
#include "ui/profile/LoginViewController.h"
#include "ui/profile/ProfileLayouts.h"
#include "ui/profile/ReminderSettingViewController.h"
#include "ui/profile/SettingsViewCell.h"
#include "ui/share/BindingSocialNetworksViewController.h"
#include "ui/shell/AppModel.h"
#include "ui/shell/SettingsModel.h"
#include "ui/shell/ShellConfig.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"

namespace {

std::string L(const std::string& key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// Each row's own icon, by its tag.
const char* rowIcon(int tag) {
  switch (tag) {
    case SettingsViewController::kReminderTag:
      return "settings_icon_reminder.png";
    case SettingsViewController::kBuddyVerifyTag:
      return "settings_icon_verify.png";
    case SettingsViewController::kMessageBubblesTag:
      return "settings_icon_bubbles.png";
    case SettingsViewController::kDownloadPicTag:
      return "settings_icon_pictures.png";
    case SettingsViewController::kBindSocialNetTag:
      return "settings_icon_social.png";
    case SettingsViewController::kBindContactsTag:
      return "settings_icon_contacts.png";
    case SettingsViewController::kBindLiveChannelTag:
      return "settings_icon_live.png";
    case SettingsViewController::kFeedbackTag:
      return "settings_icon_feedback.png";
    case SettingsViewController::kAboutTag:
      return "settings_icon_about.png";
    case SettingsViewController::kCommentTag:
      return "settings_icon_comment.png";
    case SettingsViewController::kPluginTag:
      return "settings_icon_plugins.png";
    // kAccountTag ends up here, but both builders replace that image with a button background.
    default:
      return "settings_icon.png";
  }
}
constexpr const char* kLoginButton = "settings_button_blue.png";
constexpr const char* kLogoutButton = "settings_button_red.png";

// With no current navigator the tap has no effect, and the new screen is released when the
// caller's temporary ends.
void push(const std::shared_ptr<platform::ViewController>& screen) {
  if (auto* navigator = ShellNavigator::current()) navigator->pushViewController(screen, true);
}

}  // namespace

// The layouts are registered here, before any row is loaded from them. The items are built at once
// too, so the row counts are valid before the first appearance. A login type other than
// LoginTypeUser gets the guest list.
SettingsViewController::SettingsViewController(int loginType) : loginType_(loginType) {
  registerProfileLayouts();
  if (loginType_ == LoginTypeUser)
    initSettingItem();
  else
    initGuestSettingItem();
}

// Starts from an empty map, so it can run again at each appearance without doubling rows.
void SettingsViewController::initSettingItem() {
  settingDatas_.clear();
  auto& settings = SettingsModel::sharedObject();
  // askNew is tested first, so a row that passes false (reminder, buddy verify, about) never asks
  // SettingsModel and never shows the mark.
  auto item = [&](int tag, const char* title, void (SettingsViewController::*action)(), bool askNew) {
    return SettingItem{title, platform::imageNamed(rowIcon(tag)), action, tag,
                       askNew && settings.isNewSettingItem(tag)};
  };
  std::vector<SettingItem> first;
  auto plugins = AppModel::sharedObject().pluginModel();
  // The plugin row exists only while there are plugins, and it shifts the rest of section 0: the
  // reminder is row 1 with it and row 0 without it. Rows must therefore be told apart by tag, not
  // by number.
  if (plugins && !plugins->pluginList().empty())
    first.push_back(item(kPluginTag, "插件管理", &SettingsViewController::onPluginItemClicked, true));
  first.push_back(item(kReminderTag, "消息提醒", &SettingsViewController::onReminderItemClicked, false));
  first.push_back(item(kBuddyVerifyTag, "好友验证", &SettingsViewController::onBuddyVerifyItemClicked, false));
  first.push_back(item(kMessageBubblesTag, "炫彩气泡", &SettingsViewController::onMessageBubblesClicked, true));
  // No action: this row is worked through its switch, and a tap on the row itself finds a null
  // pointer and does nothing.
  first.push_back(item(kDownloadPicTag, "2G/3G网络为无图模式", nullptr, true));
  settingDatas_[0] = std::move(first);
  settingDatas_[1] = {item(kBindSocialNetTag, "绑定社交网络", &SettingsViewController::onBindSocialNetItemClicked, true),
                      item(kBindContactsTag, "手机通讯录匹配", &SettingsViewController::onBindContactsItemClicked, true),
                      item(kBindLiveChannelTag, "绑定直播频道", &SettingsViewController::onBindLiveChannelButtonPressed, true)};
  settingDatas_[2] = {item(kFeedbackTag, "意见反馈", &SettingsViewController::onFeedbackItemClicked, true),
                      item(kAboutTag, "关于", &SettingsViewController::onAboutItemClicked, false),
                      item(kCommentTag, "喜欢Kivo，给点鼓励！", &SettingsViewController::onCommentItemClicked, true)};
  // The image of this item is the background of the button, not an icon; cellForRowAtIndexPath
  // stretches it and leaves the icon view empty.
  SettingItem logout = item(kAccountTag, "退出更换帐号", &SettingsViewController::onSwitchAccountItemClicked, true);
  logout.image = platform::imageNamed(kLogoutButton);
  settingDatas_[3] = {logout};
}

// The shorter list for guests, in two sections. It shares tags, icons and handlers with the full
// list, but each row here asks SettingsModel for its "new" state, the about row included.
void SettingsViewController::initGuestSettingItem() {
  settingDatas_.clear();
  auto& settings = SettingsModel::sharedObject();
  auto item = [&](int tag, const char* title, void (SettingsViewController::*action)()) {
    return SettingItem{title, platform::imageNamed(rowIcon(tag)), action, tag,
                       settings.isNewSettingItem(tag)};
  };
  settingDatas_[0] = {item(kFeedbackTag, "意见反馈", &SettingsViewController::onFeedbackItemClicked),
                      item(kAboutTag, "关于", &SettingsViewController::onAboutItemClicked),
                      item(kCommentTag, "喜欢Kivo，给点鼓励！", &SettingsViewController::onCommentItemClicked),
                      item(kDownloadPicTag, "2G/3G网络为无图模式", nullptr)};
  // Shares kAccountTag with the logout row and so gets the same button variant; the title, the
  // background and the action differ.
  SettingItem login = item(kAccountTag, "登录", &SettingsViewController::onGuestLoginItemClicked);
  login.image = platform::imageNamed(kLoginButton);
  settingDatas_[1] = {login};
}

void SettingsViewController::viewDidLoad() {
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(L("my_settings"));
  // Read once per view load. Later changes come through onSwitchValueChanged, which keeps this
  // copy and the stored value equal.
  unloadImageOn3GMode_ = platform::UserDefaults::standard().boolForKey(kDownloadPicOnlyInWifiKey);
  if (settingsTableView) {
    settingsTableView->setDataSource(this);
    settingsTableView->setDelegate(this);
  }
}

void SettingsViewController::viewWillAppear(bool) {
  // Without a view there is no table to refresh, and the items built by the constructor still
  // stand.
  if (!isViewLoaded()) return;
  // Built again at each appearance, so plugins or "new" states that changed under another screen
  // show on return. The reload has to follow, or the table would go on with the old row counts.
  if (loginType_ == LoginTypeUser)
    initSettingItem();
  else
    initGuestSettingItem();
  if (settingsTableView) settingsTableView->reloadData();
}

void SettingsViewController::didReceiveMemoryWarning() {
  ViewController::didReceiveMemoryWarning();
  logInfo("-[SettingsViewController didReceiveMemoryWarning]", "Settings view receives memory warning.");
}

// A section that the current list does not have counts as empty.
int SettingsViewController::numberOfRowsInSection(platform::TableView&, int section) {
  auto it = settingDatas_.find(section);
  return it == settingDatas_.end() ? 0 : static_cast<int>(it->second.size());
}

// The pointer leads into settingDatas_ and is valid only until the next rebuild clears the map, so
// callers use it at once and do not keep it. An unknown section or row gives null: with three
// items, row 2 is found, while rows 3 and -1 are not.
const SettingItem* SettingsViewController::itemFromIndexPath(const platform::IndexPath& path) const {
  auto it = settingDatas_.find(path.section);
  if (it == settingDatas_.end() || path.row < 0 || path.row >= static_cast<int>(it->second.size())) return nullptr;
  return &it->second[static_cast<size_t>(path.row)];
}

// Each call loads the whole layout to get a single row, so it is used only when the table has no
// row to reuse.
std::shared_ptr<platform::TableViewCell> SettingsViewController::loadSettingViewCell(int tag) {
  return platform::Layouts::withTag<platform::TableViewCell>(platform::Layouts::loadNibNamed("SettingsViewCell", nullptr), tag);
}

std::shared_ptr<platform::TableViewCell> SettingsViewController::cellForRowAtIndexPath(platform::TableView& table,
                                                                                    const platform::IndexPath& path) {
  const SettingItem* item = itemFromIndexPath(path);
  if (!item) return std::make_shared<platform::TableViewCell>();
  // The plain variant is the default; three tags choose another one. The identifier and the layout
  // tag must change together, because a row reused under an identifier is expected to have that
  // variant's outlets.
  const char* identifier = SettingsViewCell::kPlainIdentifier;
  int kind = SettingsViewCell::kPlainTag;
  if (item->tag == kDownloadPicTag) {
    identifier = SettingsViewCell::kSwitchIdentifier;
    kind = SettingsViewCell::kSwitchTag;
  } else if (item->tag == kBindContactsTag) {
    identifier = SettingsViewCell::kBindPhoneIdentifier;
    kind = SettingsViewCell::kBindPhoneTag;
  } else if (item->tag == kAccountTag) {
    identifier = SettingsViewCell::kButtonIdentifier;
    kind = SettingsViewCell::kButtonTag;
  }
  auto cell = std::dynamic_pointer_cast<SettingsViewCell>(table.dequeueReusableCellWithIdentifier(identifier));
  // Separates set-up that is done once per row object from the values written at each use.
  const bool made = !cell;
  if (made) cell = std::dynamic_pointer_cast<SettingsViewCell>(loadSettingViewCell(kind));
  // Reached when the layout has no such row or it is of another class; the table still gets a
  // cell, an empty one.
  if (!cell) return std::make_shared<platform::TableViewCell>();
  // A button keeps the title frame from the layout; the other variants shrink it to the text, so
  // that the "new" mark sits right behind the words.
  cell->setAutoFitSettingTitle(kind != SettingsViewCell::kButtonTag);
  if (kind == SettingsViewCell::kSwitchTag && cell->switchButton) {
    // A reused row already has its target, so adding it only here keeps one handler per switch.
    if (made) {
      // The handler captures the plain switch pointer and not the cell's shared pointer, which
      // would let the cell keep itself alive through its own switch.
      platform::Switch* toggle = cell->switchButton;
      toggle->addTarget(this, platform::Selector("onSwitchValueChanged", [this, toggle] { onSwitchValueChanged(toggle->isOn()); }),
                        platform::ControlEventTouchUpInside);
    }
    // Written at each use, because a reused row may still show an earlier state.
    cell->switchButton->setOn(unloadImageOn3GMode_);
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
  }
  if (kind == SettingsViewCell::kBindPhoneTag && made && cell->phoneBookTips)
    cell->phoneBookTips->setHidden(!isEnablePhonebookTipIcon());
  // The caps of 20 keep the left and top edges of the picture unscaled, so the button can take the
  // row's size without its corners being distorted.
  if (kind == SettingsViewCell::kButtonTag && cell->backgkroundImageView && item->image)
    cell->backgkroundImageView->setImage(item->image->stretchableImage(20, 20));
  // Icon, title and mark are all written, even when empty or false, since a reused row still
  // carries those of the item it showed before.
  if (cell->iconView) cell->iconView->setImage(kind == SettingsViewCell::kButtonTag ? nullptr : item->image);
  cell->setSettingTitle(item->title);
  cell->setShowNewTip(item->isNew);
  return cell;
}

void SettingsViewController::didSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) {
  // Done before the lookup, so the highlight also fades on a row that has no action.
  table.deselectRowAtIndexPath(path, true);
  const SettingItem* item = itemFromIndexPath(path);
  if (item && item->actionSelector) (this->*(item->actionSelector))();
}

bool SettingsViewController::isEnablePhonebookTipIcon() const { return isPhoneBookMatchingOn(); }

// The member serves rows drawn later by this screen, and the stored value serves the next
// viewDidLoad, so both are written. synchronize() asks for the change to be saved now.
void SettingsViewController::onSwitchValueChanged(bool on) {
  unloadImageOn3GMode_ = on;
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(kDownloadPicOnlyInWifiKey, on);
  defaults.synchronize();
}

void SettingsViewController::onPluginItemClicked() { push(std::make_shared<PluginManagerViewController>()); }
void SettingsViewController::onReminderItemClicked() { push(std::make_shared<ReminderSettingViewController>()); }
void SettingsViewController::onBuddyVerifyItemClicked() { push(std::make_shared<BuddyVerifySettingsViewController>()); }

void SettingsViewController::onMessageBubblesClicked() {
  // A missing statistics model skips only the report; the screen opens either way.
  if (auto* statistics = AppModel::sharedObject().statisticModel()) statistics->clickReport(kBubblesClickCode);
  push(std::make_shared<MessageBubblesViewController>());
}

void SettingsViewController::onBindSocialNetItemClicked() { push(std::make_shared<BindingSocialNetworksViewController>()); }

void SettingsViewController::onBindContactsItemClicked() { push(std::make_shared<BindContactsViewController>()); }

void SettingsViewController::onBindLiveChannelButtonPressed() { push(std::make_shared<BindLiveChannelViewController>()); }

void SettingsViewController::onFeedbackItemClicked() { push(std::make_shared<FeedbackViewController>()); }
void SettingsViewController::onAboutItemClicked() { push(std::make_shared<AboutViewController>()); }

void SettingsViewController::onCommentItemClicked() {
  platform::Application::sharedApplication().openURL(ShellConfig::current().appReviewUrl());
}

// Replaces everything above the root with the login screen. The pop is not animated, so only the
// push is seen as a transition. Without a navigator nothing happens.
void SettingsViewController::openLogin(bool hideBack) {
  auto* navigator = ShellNavigator::current();
  if (!navigator) return;
  // The pop can release the stack's hold on this very controller while its method is still
  // running; keep holds it until the method returns.
  auto keep = sharedController();
  navigator->popToRootViewController(false);
  auto login = LoginViewController::create();
  login->setHideBackBtn(hideBack);
  navigator->pushViewController(login, true);
}

// The logout comes before the navigation, so the login screen is created for a user who is already
// signed out. Its back button is hidden, unlike for a guest, who can still go back.
void SettingsViewController::onSwitchAccountItemClicked() {
  AuthModel::sharedObject().logout();
  openLogin(true);
}

void SettingsViewController::onGuestLoginItemClicked() { openLogin(false); }
