#include "ui/channel/SubChannelViewController.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "service/channel/ChannelModel.h"
#include "service/channel/ChannelPasswordModel.h"
#include "service/types/channel/ChannelNotifications.h"
#include "ui/channel/SubChannelLayouts.h"
#include "ui/channel/SubChannelViews.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"
#include "utils/device/CoreUtils.h"

namespace {

std::string localized(const char* key) { return platform::Bundle::mainBundle().localizedStringForKey(key, ""); }

// The permission step's and the change request's answers.
constexpr int kPermissionNeedsPassword = 3;
constexpr int kPermissionMembersOnly = 4;
constexpr int kPermissionNoGuestsInTop = 5;

ChannelPasswordModel* passwords() { return ChannelModel::sharedObject().channelPassword().get(); }

}  // namespace

std::string SubChannelViewController::countText(uint32_t count) {
  // The table's format has its one "%d" filled in here; the table is data and never reaches printf.
  std::string format = localized("subchanneluserCount");
  const auto at = format.find("%d");
  if (at == std::string::npos) return format;
  return format.replace(at, 2, std::to_string(static_cast<int>(count)));
}

SubChannelViewController::SubChannelViewController() : platform::ViewController("SubChannelViewController") {
  registerSubChannelLayouts();
  observe();
}

SubChannelViewController::~SubChannelViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  platform::RunLoop::main().cancelPerforms(this);
  if (subChannelList) {
    subChannelList->setDataSource(nullptr);
    subChannelList->setDelegate(nullptr);
  }
  if (currentAlert_) {
    currentAlert_->setDelegate(nullptr);
    currentAlert_->dismissWithClickedButtonIndex(currentAlert_->cancelButtonIndex(), false);
  }
}

void SubChannelViewController::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const char* name : {kChannelStructureChangedNotification, kChannelOnlineUserCountChangedNotification})
    center.addObserver(this, name, [this](const auto&) {
      if (isViewLoaded()) updateChannelInfoArray();
    });
  center.addObserver(this, kSubChannelChangedNotification,
                     [this](const platform::Notification& n) { joinChannelResult(n.userInfo); });
  center.addObserver(this, kSubChannelSectionOpenCloseNotification,
                     [this](const platform::Notification& n) { onSectionOpenOrClose(n.userInfo); });
  center.addObserver(this, kSubChannelSectionSelectNotification,
                     [this](const platform::Notification& n) { onSectionSelected(n.userInfo); });
}

void SubChannelViewController::viewDidLoad() {
  platform::assertMainThread();
  if (subChannelList) {
    subChannelList->setDataSource(this);
    subChannelList->setDelegate(this);
  }
  updateChannelInfoArray();
  auto& channel = ChannelModel::sharedObject();
  channel.queryAllSubChannelTopMicqueueUser(channel.topSid());
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(localized("subchanneltitle"));
  if (closeButton) navigationItem().leftBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(closeButton);
}

void SubChannelViewController::viewDidUnload() {
  platform::assertMainThread();
  if (subChannelList) {
    subChannelList->setDataSource(nullptr);
    subChannelList->setDelegate(nullptr);
  }
  subChannelList.reset();
}

void SubChannelViewController::updateChannelInfoArray() {
  platform::assertMainThread();
  auto& channel = ChannelModel::sharedObject();
  auto top = channel.topChannelInfo();
  auto current = channel.curChannelInfo();
  std::vector<SubChannelUiInfo> sections;
  int focusSection = 0;
  std::optional<int> focusRow;
  if (top) {
    sections.reserve(top->children().size() + 1);
    sections.push_back({top, false});
    for (size_t i = 0; i < top->children().size(); ++i) {
      const auto& child = top->children()[i];
      sections.push_back({child, false});
      const bool holdsUser = child->sid() == channel.sid() || (current && child->sid() == current->pid());
      if (!holdsUser) continue;
      focusSection = static_cast<int>(i) + 1;
      for (size_t r = 0; r < child->children().size(); ++r) {
        if (current && child->children()[r]->sid() == current->sid()) {
          sections.back().sectionOpen = true;
          focusRow = static_cast<int>(r);
        }
      }
    }
  }
  channelInfoArray_ = std::move(sections);
  if (!subChannelList) return;
  subChannelList->reloadData();
  scrollToFocus(focusSection, focusRow);
  subChannelList->reloadData();
}

void SubChannelViewController::scrollToFocus(int focusSection, std::optional<int> focusRow) {
  if (channelInfoArray_.empty()) return;
  if (focusRow) {
    subChannelList->scrollToRowAtIndexPath(platform::IndexPath::forRow(*focusRow, focusSection),
                                           platform::TableViewScrollPosition::Top, false);
    return;
  }
  auto rect = subChannelList->rectForSection(focusSection);
  const float freeHalf = (subChannelList->frame().size.height - rect.size.height) / 2;
  const float below = subChannelList->contentSize().height - rect.origin.y - rect.size.height;
  rect.origin.y += std::min(freeHalf, below);
  subChannelList->scrollRectToVisible(rect, false);
}

std::shared_ptr<ChannelBaseInfo> SubChannelViewController::childAt(int section, int row) const {
  if (section < 0 || static_cast<size_t>(section) >= channelInfoArray_.size()) return nullptr;
  const auto& children = channelInfoArray_[section].channelInfo->children();
  if (row < 0 || static_cast<size_t>(row) >= children.size()) return nullptr;
  return children[row];
}

int SubChannelViewController::numberOfSectionsInTableView(platform::TableView&) {
  platform::assertMainThread();
  return static_cast<int>(channelInfoArray_.size());
}

int SubChannelViewController::numberOfRowsInSection(platform::TableView&, int section) {
  platform::assertMainThread();
  if (section < 0 || static_cast<size_t>(section) >= channelInfoArray_.size()) return 0;
  const auto& entry = channelInfoArray_[section];
  return entry.sectionOpen ? static_cast<int>(entry.channelInfo->children().size()) : 0;
}

std::shared_ptr<platform::View> SubChannelViewController::viewForHeaderInSection(platform::TableView&, int section) {
  platform::assertMainThread();
  auto header = platform::Layouts::first<SubViewSectionView>(platform::Layouts::loadNibNamed("SubViewSectionView", this));
  if (!header || section < 0 || static_cast<size_t>(section) >= channelInfoArray_.size()) return header;
  headerHeight_ = header->frame().size.height;
  const auto& entry = channelInfoArray_[section];
  const auto& ch = entry.channelInfo;
  auto& channel = ChannelModel::sharedObject();
  const bool top = section == 0;
  if (header->extendButton) {
    header->extendButton->setHidden(top);
    header->extendButton->setEnabled(!top);
  }
  const bool extend = !top && !ch->children().empty();
  const uint32_t count = entry.sectionOpen || top ? ch->count() : ch->allUserCount();
  header->setCellShowStateWithSubChannelName(ch->name().value_or(""), countText(count), extend, entry.sectionOpen,
                                             ch->hasPassword(), section, ch->topMicqueueUid(), ch->sid());
  auto current = channel.curChannelInfo();
  if (channel.sid() == ch->sid())
    header->showInchannelState(false);
  else if (!top && current && current->pid() == ch->sid())
    header->showInchannelState(true);
  else
    header->showNormalState();
  return header;
}

float SubChannelViewController::heightForHeaderInSection(platform::TableView&, int) {
  platform::assertMainThread();
  if (headerHeight_ == 0) {
    auto header =
        platform::Layouts::first<SubViewSectionView>(platform::Layouts::loadNibNamed("SubViewSectionView", nullptr));
    headerHeight_ = header ? header->frame().size.height : 44;
  }
  return headerHeight_;
}

std::shared_ptr<platform::TableViewCell> SubChannelViewController::cellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  auto cell = std::dynamic_pointer_cast<SubChannelCell>(
      tableView.dequeueReusableCellWithIdentifier(SubChannelCell::kReuseIdentifier));
  if (!cell) cell = platform::Layouts::first<SubChannelCell>(platform::Layouts::loadNibNamed("SubChannelCell", this));
  if (!cell) return std::make_shared<platform::TableViewCell>();
  if (indexPath.section < 0 || static_cast<size_t>(indexPath.section) >= channelInfoArray_.size()) {
    logError("SubChannelViewController::cellForRowAtIndexPath",
             "Subchannel show cell at:%d|%d have not relate section data in array.", indexPath.section, indexPath.row);
    return cell;
  }
  auto child = childAt(indexPath.section, indexPath.row);
  if (!child) {
    logError("SubChannelViewController::cellForRowAtIndexPath",
             "Subchannel show cell at:%d|%d have not relate row data in array.", indexPath.section, indexPath.row);
    return cell;
  }
  if (cell->subChannelName) cell->subChannelName->setText(child->name().value_or(""));
  if (cell->subChannelNum) cell->subChannelNum->setText(countText(child->count()));
  cell->channelSid = child->sid();
  cell->topMicUid = child->topMicqueueUid();
  if (cell->touxiang) cell->touxiang->setHidden(child->hasPassword() || cell->topMicUid == 0);
  if (cell->lockImg) cell->lockImg->setHidden(!child->hasPassword());
  if (ChannelModel::sharedObject().sid() == child->sid())
    cell->showInchannelState();
  else
    cell->showNormalState();
  return cell;
}

void SubChannelViewController::didSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) {
  platform::assertMainThread();
  if (auto child = childAt(indexPath.section, indexPath.row)) JoinChannel(child->sid(), child->hasPassword(), true);
}

void SubChannelViewController::onSectionOpenOrClose(const platform::Value& info) {
  platform::assertMainThread();
  const int64_t index = info[kSubChannelSectionIndexKey].asInt();
  if (index <= 0 || static_cast<size_t>(index) >= channelInfoArray_.size()) return;
  auto& entry = channelInfoArray_[index];
  entry.sectionOpen = !entry.sectionOpen;
  if (subChannelList) subChannelList->reloadSections({static_cast<int>(index)}, platform::TableViewRowAnimation::None);
}

void SubChannelViewController::onSectionSelected(const platform::Value& info) {
  platform::assertMainThread();
  const int64_t index = info[kSubChannelSectionIndexKey].asInt();
  if (index < 0 || static_cast<size_t>(index) >= channelInfoArray_.size()) return;
  const auto& ch = channelInfoArray_[index].channelInfo;
  JoinChannel(ch->sid(), ch->hasPassword(), true);
}

// ---- Entering a channel ----

void SubChannelViewController::JoinChannel(uint32_t sid, bool /*hasPassword*/, bool checkExistPassword) {
  platform::assertMainThread();
  switch (ChannelModel::sharedObject().checkChangeSubChannelPermission(sid)) {
    case kPermissionMembersOnly:
      MessageBox::warning(localized("visitorForbiddenEntersubchannel"));
      return;
    case kPermissionNoGuestsInTop:
      MessageBox::warning(localized("visitorForbiddenEntertop"));
      return;
    case kPermissionNeedsPassword: {
      curJoinChannelSid_ = sid;
      auto remembered = passwords() ? passwords()->getChannelPassword(static_cast<int32_t>(sid)) : std::nullopt;
      if (checkExistPassword && remembered) {
        enterChannelUsingExistPassword_ = true;
        JoinChannelWithPassword(*remembered);
      } else {
        showPasswordAlertView();
      }
      return;
    }
    default:
      curJoinChannelSid_ = sid;
      JoinChannelWithPassword("");
      return;
  }
}

void SubChannelViewController::JoinChannelWithPassword(const std::string& password) {
  platform::assertMainThread();
  passwordWhenEnterSubChannel_ = password;
  sidWhenEnterSubChannel_ = curJoinChannelSid_;
  auto* navigator = ShellNavigator::current();
  switch (ChannelModel::sharedObject().changeSubChannel(curJoinChannelSid_, password)) {
    case ChannelModel::kChangeStarted:
      if (navigator) navigator->switchToWaitingView(localized("waitintentersubchannel"));
      break;
    case ChannelModel::kChangeRefused:
      MessageBox::warning(localized("requestfailed"));
      break;
    case ChannelModel::kChangeAlreadyThere:
      onCloseButtonPressed();
      break;
    case ChannelModel::kChangeNeedsPassword:
      MessageBox::warning(localized("enterchannelpassword"));
      break;
    case ChannelModel::kChangeMembersOnly:
      MessageBox::warning(localized("visitorForbiddenEntersubchannel"));
      break;
    case ChannelModel::kChangeNoGuestsInTop:
      MessageBox::warning(localized("visitorForbiddenEntertop"));
      break;
    default:
      break;
  }
}

void SubChannelViewController::showPasswordAlertView() {
  platform::assertMainThread();
  const int major = std::atoi(CoreUtils::getOSVersion().c_str());
  if (major < kSecurePromptSystemVersion)
    showCustomPasswordAlertView();
  else
    showSecurePasswordAlertView();
}

void SubChannelViewController::showSecurePasswordAlertView() {
  platform::assertMainThread();
  currentAlert_ = std::make_shared<platform::AlertView>(localized("channelneedpassword"), "", this, localized("cancel"),
                                                        std::vector<std::string>{kEnterButton});
  currentAlert_->setTag(kPasswordAlertTag);
  currentAlert_->setAlertViewStyle(platform::AlertViewStyle::SecureTextInput);
  currentAlert_->show();
}

void SubChannelViewController::showCustomPasswordAlertView() {
  platform::assertMainThread();
  currentAlert_ = std::make_shared<platform::AlertView>(localized("channelneedpassword"), "\n\n\n", this,
                                                        localized("cancel"), std::vector<std::string>{kEnterButton});
  currentAlert_->setTag(kPasswordAlertTag);
  auto field = std::make_shared<platform::TextField>(platform::Rect(12, 55, 260, 25));
  field->setTag(kPasswordFieldTag);
  field->setBackgroundColor(platform::Color::whiteColor());
  field->setPlaceholder(localized("enterchannelpassword"));
  field->secureTextEntry = true;
  currentAlert_->addSubview(field);
  currentAlert_->show();
  std::weak_ptr<platform::TextField> weak = field;
  platform::RunLoop::main().performAfter(this, platform::Selector("becomeFirstResponder", [weak] {
                                           if (auto f = weak.lock()) f->becomeFirstResponder();
                                         }),
                                         kFieldFocusDelay);
}

void SubChannelViewController::clickedButtonAtIndex(platform::AlertView& alert, int index) {
  platform::assertMainThread();
  auto keep = currentAlert_;  // released after the click, whatever it does
  if (alert.tag() == kPasswordAlertTag) {
    if (index == 1) {
      platform::TextField* field = nullptr;
      if (alert.alertViewStyle() == platform::AlertViewStyle::SecureTextInput) {
        field = alert.textFieldAtIndex(0);
      } else {
        for (const auto& v : alert.subviews())
          if (v->tag() == kPasswordFieldTag) field = dynamic_cast<platform::TextField*>(v.get());
      }
      const std::string text = field ? field->text() : std::string();
      if (&alert == currentAlert_.get()) currentAlert_.reset();
      if (!text.empty())
        JoinChannelWithPassword(text);
      else
        JoinChannel(curJoinChannelSid_, true, false);
      return;
    }
    curJoinChannelSid_ = 0;
  }
  if (&alert == currentAlert_.get()) currentAlert_.reset();
}

void SubChannelViewController::onCloseButtonPressed() {
  platform::assertMainThread();
  if (auto* navigator = ShellNavigator::current()) navigator->popViewControllerFromBottom(this);
}

void SubChannelViewController::joinChannelResult(const platform::Value& info) {
  platform::assertMainThread();
  if (auto* navigator = ShellNavigator::current()) navigator->hideWaitingView();
  if (info.isDictionary()) {
    switch (info[kSubChannelChangedResultKey].asInt()) {
      case 0:
        onCloseButtonPressed();
        if (passwordWhenEnterSubChannel_ && !passwordWhenEnterSubChannel_->empty() && sidWhenEnterSubChannel_ != 0 &&
            passwords())
          passwords()->saveChannelPassword(static_cast<int32_t>(sidWhenEnterSubChannel_), *passwordWhenEnterSubChannel_);
        break;
      case 1:
        MessageBox::warning(localized("LoginResult_1"));
        break;
      case 2:
        MessageBox::warning(localized("LoginResult_2"));
        break;
      case 3:
        MessageBox::warning(localized("entersubchannelservererror"));
        break;
      case 4:
        MessageBox::warning(localized("subchannellfull"));
        break;
      case 6:
        MessageBox::warning(localized("enterSubchannelPasswordError"));
        break;
      case 7:
        currentAlert_ = std::make_shared<platform::AlertView>(localized("charge_channel"),
                                                              localized("subchannel_change_result_change_required"),
                                                              this, localized("pc_account_alert_cancel_button_text"));
        currentAlert_->show();
        break;
      default:
        if (enterChannelUsingExistPassword_) {
          // The remembered password no longer lets the user in: the prompt takes its place.
          enterChannelUsingExistPassword_ = false;
          JoinChannel(sidWhenEnterSubChannel_, true, false);
        } else {
          MessageBox::warning(localized("enterSubchannelFail"));
        }
        break;
    }
  }
  enterChannelUsingExistPassword_ = false;
  passwordWhenEnterSubChannel_.reset();
  sidWhenEnterSubChannel_ = 0;
}
