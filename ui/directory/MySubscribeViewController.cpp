/*
 * Draws a user's subscriptions as three table sections and turns taps, swipes and the edit button
 * into joins and cancel requests. The list asks the model for followees and content, then waits
 * for notifications. Each handler copies the model's current data into subscriteData_ or recounts
 * the followees before the rows or the header are worked out. The table callbacks read only that
 * copy, through liveAt and programAt, which map a section and row to a record or to null. A cancel
 * request does not remove its row: the row goes when the model's notification brings new data. The
 * screen chooses between loading and an inert list once, in viewDidLoad, by login type.
 */
#include "ui/directory/MySubscribeViewController.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Layouts.h"
#include "service/account/core/AuthModel.h"
#include "ui/directory/DirectoryLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/shell/navigation/Kivo2NavigationBar.h"
#include "ui/shell/navigation/Kivo2NavigationTitleView.h"
#include "ui/widgets/MessageBox.h"

using platform::IndexPath;
using platform::Notification;

namespace {

bool userLogin() { return AuthModel::sharedObject().loginType() == LoginTypeUser; }

// Folds an empty address into no address, so the image view is handed one kind of "nothing to
// load".
std::optional<std::string> usable(const std::optional<std::string>& url) {
  return url && !url->empty() ? url : std::nullopt;
}

// Tries the table's reuse queue first, then the shared layout, then a bare cell, so the result is
// never null and callers use it unchecked. The one layout holds both kinds of row, and first<T>
// picks the one of the wanted type. A bare cell has none of its labels or images set, which is why
// the setters below test each before use.
template <class T>
std::shared_ptr<T> rowFromLayout(platform::TableView& table, const char* identifier) {
  if (auto cell = std::dynamic_pointer_cast<T>(table.dequeueReusableCellWithIdentifier(identifier))) return cell;
  registerDirectoryLayouts();
  auto cell = platform::Layouts::first<T>(platform::Layouts::loadNibNamed(kSubscribeCellLayout, nullptr));
  return cell ? cell : std::make_shared<T>();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Rows.

void RecommendChannelTableViewSubscribeLiveCell::setLiveInfo(const std::shared_ptr<LiveInfo>& info) {
  // The record is stored even when null, so liveInfo() always matches the last call; a null record
  // leaves the labels as they were.
  liveInfo_ = info;
  if (!info) return;
  if (httpImageView) httpImageView->setImageUrl(usable(info->thumb()), kLivePlaceholderImage, downloadPicOnlyInWifi());
  if (anchorName) anchorName->setText(info->liveName().value_or(""));
  if (catName) catName->setText(liveCategoryText(liveModel_, info->cateId()));
  if (onlineUserCount) onlineUserCount->setText(integerText(info->users()));
  // A missing duration gives an empty label, not a lone " min"; 12 gives "12 min".
  if (liveTime) liveTime->setText(info->liveTime() ? integerText(info->liveTime()) + " min" : std::string());
  // The spinner follows the model's state, not the cell's, so a reused or reloaded row shows the
  // right one. This needs setLiveModel to have run first. Kind 1 is a followed live, whose pending
  // request is an unfollow; other kinds are looked up among the subscription requests.
  if (spinner && liveModel_) {
    const int64_t id = info->liveId().value_or(0);
    const bool busy = info->subscribeType().value_or(0) == 1 ? liveModel_->isFollowLiveRequesting(id)
                                                             : liveModel_->isSubscribeLiveRequesting(id);
    if (busy) spinner->startAnimating();
    else spinner->stopAnimating();
  }
}

// The two groups of marks exclude each other: on air shows subcCount and clock and hides
// subcCount2, to come does the reverse. It does not depend on the record, so it may run before
// setProgramInfo.
void RecommendChannelTableViewSubscribeProgramCell::setPlaying(bool playing) {
  badgeName_ = playing ? "recommendchannelcell_live.png" : "recommendchannelcell_yugao.png";
  if (live) live->setImage(platform::imageNamed(badgeName_));
  if (subcCount) subcCount->setHidden(!playing);
  if (clock) clock->setHidden(!playing);
  if (subcCount2) subcCount2->setHidden(playing);
}

void RecommendChannelTableViewSubscribeProgramCell::setProgramInfo(const std::shared_ptr<ProgramInfo>& info) {
  programInfo_ = info;
  if (!info) return;
  if (httpImageView) httpImageView->setImageUrl(usable(info->thumb()), kLivePlaceholderImage, downloadPicOnlyInWifi());
  if (liveName) liveName->setText(info->name().value_or(""));
  if (onlineUserCount) onlineUserCount->setText(integerText(info->users()));
  std::string time;
  if (info->start()) {
    // start() counts milliseconds and the date takes seconds: 1766080000000 becomes 1766080000.
    // The integer division drops the part of a second, which the format does not show. Without a
    // start the label is emptied, so a reused cell keeps no old time.
    time = platform::DateFormatter("M月d H:mm")
               .stringFromDate(platform::Date::dateWithTimeIntervalSince1970(static_cast<double>(*info->start() / 1000)));
  }
  if (liveTime) liveTime->setText(time);
  if (spinner && liveModel_) {
    if (liveModel_->isSubscribeProgramRequesting(info->aid().value_or(0))) spinner->startAnimating();
    else spinner->stopAnimating();
  }
}

// ---------------------------------------------------------------------------------------------------------
// The list.

void RecommendChannelTableSubscribeView::setup() {
  RecommendChannelLiveListBase::setup();
  // These observers cover two separate answers, content and followees, and the results of cancel
  // and subscribe requests.
  observe(kNewMySubscribeContentRequestedNotification, [this](const Notification& n) { onMySubscribeProgramLoaded(n); });
  // Shared by the notifications that can change which rows exist. The order matters: rows are
  // drawn from subscriteData_, so the copy is renewed before the reload, and checkEmpty then
  // judges the new lists.
  auto retake = [this](const Notification&) {
    takeModelData();
    reloadRows();
    checkEmpty();
  };
  observe(kSubscribeProgramNotification, retake);
  observe(kUnsubscribeProgramNotification, retake);
  observe(kUnsubscribeLiveRequestedNotification, retake);
  // An unfollow changes both the rows and the number of followees, so the count is renewed before
  // checkEmpty reads it. On an error the same steps run, which redraws the row without its pending
  // state, and then the message is shown.
  observe(kCancelFollowLiveRequestedNotification, [this](const Notification& n) {
    takeModelData();
    reloadRows();
    countFollows();
    checkEmpty();
    if (n.userInfo.has(kLiveRequestError)) MessageBox::error("取消关注失败，请重试。");
  });
  observe(kFollowLiveRequestedNotification, [this](const Notification&) {
    countFollows();
    checkEmpty();
  });
  // The followees and the content answer in either order; whichever comes last decides the header.
  observe(kMyFolloweeRequestedNotification, [this](const Notification&) {
    countFollows();
    checkEmpty();
  });
}

// Holds a shared pointer to the model's data, and the row callbacks work from it until the next
// call.
void RecommendChannelTableSubscribeView::takeModelData() { subscriteData_ = model_->mySubscribeData(); }

// No followee list yet counts as 0, which keeps the header away until the answer arrives.
void RecommendChannelTableSubscribeView::countFollows() {
  const auto& followees = model_->myFollowees();
  myFollowCount_ = followees ? static_cast<int64_t>(followees->size()) : 0;
}

void RecommendChannelTableSubscribeView::refresh() {
  model_->requestMyFollowee();
  model_->requestNewMySubcribeLive();
}

void RecommendChannelTableSubscribeView::tableWillShow() {
  takeModelData();
  reloadRows();
}

void RecommendChannelTableSubscribeView::reset() {
  RecommendChannelLiveListBase::reset();
  subscriteData_.reset();
  reloadRows();
}

// Decides the table header from subscriteData_ and myFollowCount_, so both must be current before
// the call. A single row in one of the three sections removes the header. With no rows, or no data
// yet, the notice appears only for a logged-in user who follows someone: two followees and nothing
// on air shows it.
void RecommendChannelTableSubscribeView::checkEmpty() {
  auto* table = tableView();
  if (!table) return;
  const auto& d = subscriteData_;
  if (d && (!d->playingLiveInMyFollows().empty() || !d->playingProgram().empty() || !d->notStartProgram().empty())) {
    table->setTableHeaderView(nullptr);
    return;
  }
  if (userLogin() && myFollowCount_ > 0 && noPlayingLive_) {
    noPlayingLive_->setHidden(false);
    table->setTableHeaderView(noPlayingLive_);
  }
}

void RecommendChannelTableSubscribeView::onMySubscribeProgramLoaded(const Notification& n) {
  if (!n.userInfo.isDictionary()) return;
  if (n.userInfo.has(kLiveRequestError)) {
    // The message is held back when the reload was started automatically; loading is ended in
    // either case.
    if (!autoReload_) MessageBox::error(kRefreshFailedText);
    stopLoading();
    return;
  }
  takeModelData();
  reloadRows();
  stopLoading();
  checkEmpty();
}

// Section numbers are a contract shared with liveAt, programAt and cellForRowAtIndexPath: 0 lives,
// 1 programmes on air, 2 programmes to come. A change here must be made in those as well.
int RecommendChannelTableSubscribeView::numberOfRowsInSection(platform::TableView&, int section) {
  if (!subscriteData_) return 0;
  switch (section) {
    case 0: return static_cast<int>(subscriteData_->playingLiveInMyFollows().size());
    case 1: return static_cast<int>(subscriteData_->playingProgram().size());
    case 2: return static_cast<int>(subscriteData_->notStartProgram().size());
    default: return 0;
  }
}

std::shared_ptr<LiveInfo> RecommendChannelTableSubscribeView::liveAt(const IndexPath& p) const {
  if (!subscriteData_ || p.section != 0) return nullptr;
  const auto& lives = subscriteData_->playingLiveInMyFollows();
  // The bounds are checked because a path may come from before the latest data; such a path yields
  // null. The sign is tested before the cast, which would turn -1 into a huge index.
  return p.row >= 0 && static_cast<size_t>(p.row) < lives.size() ? lives[p.row] : nullptr;
}

std::shared_ptr<ProgramInfo> RecommendChannelTableSubscribeView::programAt(const IndexPath& p) const {
  if (!subscriteData_ || (p.section != 1 && p.section != 2)) return nullptr;
  const auto& programs = p.section == 1 ? subscriteData_->playingProgram() : subscriteData_->notStartProgram();
  return p.row >= 0 && static_cast<size_t>(p.row) < programs.size() ? programs[p.row] : nullptr;
}

std::shared_ptr<platform::TableViewCell> RecommendChannelTableSubscribeView::cellForRowAtIndexPath(
    platform::TableView& table, const IndexPath& indexPath) {
  if (indexPath.section == 0) {
    auto cell = rowFromLayout<RecommendChannelTableViewSubscribeLiveCell>(
        table, RecommendChannelTableViewSubscribeLiveCell::kIdentifier);
    cell->selectionStyle = platform::TableViewCellSelectionStyle::Blue;
    // The model goes in before the record, since setLiveInfo asks it for the category text and the
    // pending state.
    cell->setLiveModel(model_.get());
    cell->setLiveInfo(liveAt(indexPath));
    return cell;
  }
  auto cell = rowFromLayout<RecommendChannelTableViewSubscribeProgramCell>(
      table, RecommendChannelTableViewSubscribeProgramCell::kIdentifier);
  cell->selectionStyle = platform::TableViewCellSelectionStyle::Blue;
  cell->setLiveModel(model_.get());
  cell->setPlaying(indexPath.section == 1);
  cell->setProgramInfo(programAt(indexPath));
  return cell;
}

void RecommendChannelTableSubscribeView::didSelectRowAtIndexPath(platform::TableView& table,
                                                                const IndexPath& indexPath) {
  RecommendChannelTableView::didSelectRowAtIndexPath(table, indexPath);
  auto* navigator = ShellNavigator::current();
  if (!navigator) return;
  // Lives join through their record, programmes on air through their sid. A programme to come
  // matches neither branch, so tapping it joins nothing.
  if (auto live = liveAt(indexPath)) {
    navigator->joinLiveChannel(live);
  } else if (indexPath.section == 1) {
    if (auto program = programAt(indexPath)) navigator->joinChannel(static_cast<int32_t>(program->sid().value_or(0)));
  }
}

bool RecommendChannelTableSubscribeView::canEditRowAtIndexPath(platform::TableView&, const IndexPath& indexPath) {
  // While a cancel request for the row is in flight it cannot be deleted again. A path without a
  // record is left editable.
  if (auto program = programAt(indexPath)) return !model_->isSubscribeProgramRequesting(program->aid().value_or(0));
  if (auto live = liveAt(indexPath)) return !model_->isFollowLiveRequesting(live->liveId().value_or(0));
  return true;
}

std::string RecommendChannelTableSubscribeView::titleForDeleteConfirmationButtonForRowAtIndexPath(
    platform::TableView&, const IndexPath& indexPath) {
  // liveAt is null for programme rows, so they take the unsubscribe title along with lives of a
  // kind other than 1.
  auto live = liveAt(indexPath);
  return live && live->subscribeType().value_or(0) == 1 ? "取消关注" : "取消订阅";
}

void RecommendChannelTableSubscribeView::commitEditingStyle(platform::TableView&,
                                                           platform::TableViewCellEditingStyle style,
                                                           const IndexPath& indexPath) {
  if (style != platform::TableViewCellEditingStyle::Delete) return;
  if (auto program = programAt(indexPath)) {
    model_->requestUnSubscribeProgram(static_cast<int>(program->aid().value_or(0)));
  } else if (auto live = liveAt(indexPath)) {
    // Kind 1 is unfollowed and kind 2 is unsubscribed, which also needs the category. A live of
    // another kind, such as 3, sends nothing.
    const int64_t type = live->subscribeType().value_or(0);
    if (type == 1) {
      model_->requestCancelFollowLive(static_cast<int>(live->liveId().value_or(0)));
    } else if (type == 2) {
      model_->requestUnSubscribeLive(static_cast<int>(live->liveId().value_or(0)),
                                     static_cast<int>(live->cateId().value_or(0)));
    }
  }
  // Redraws at once so that the cells ask the model again and the row's spinner starts; the row
  // itself stays until the answer.
  reloadRows();
}

// ---------------------------------------------------------------------------------------------------------
// The screen.

MySubscribeViewController::MySubscribeViewController(std::shared_ptr<LiveModel> model) : model_(std::move(model)) {}

void MySubscribeViewController::loadView() {
  // Comes before the base call so that the layouts are known by the time the view is built.
  registerDirectoryLayouts();
  ViewController::loadView();
}

void MySubscribeViewController::viewDidLoad() {
  if (tableViewSubscribe) {
    tableViewSubscribe->setUserInteractionEnabled(true);
    // A user's list loads and its notices are marked read. A guest's list sends no request and is
    // switched off for touches.
    if (userLogin()) {
      tableViewSubscribe->refresh();
      model_->markMySubscribeNotifyInfoRead();
    } else {
      tableViewSubscribe->checkEmpty();
      tableViewSubscribe->setUserInteractionEnabled(false);
    }
  }
  navigationItem().titleView = Kivo2NavigationTitleView::titleViewWithTitle(kMySubscribeTitle);
  if (editButton) navigationItem().rightBarButtonItem = Kivo2NavigationBarButtonItem::barButtonItemWithView(editButton);
}

void MySubscribeViewController::viewWillAppear(bool animated) {
  // Takes the model's data again on each appearance, so changes made while another screen was in
  // front show up.
  if (tableViewSubscribe) tableViewSubscribe->tableWillShow();
  ViewController::viewWillAppear(animated);
}

void MySubscribeViewController::onEditButtonPressed() {
  if (!tableViewSubscribe || !tableViewSubscribe->tableView()) return;
  auto* table = tableViewSubscribe->tableView();
  // The table's own editing state decides the direction, and the button's title names what the
  // next press does. Both control states get the same title, otherwise the old one would show
  // while the button is held.
  if (table->isEditing()) {
    if (editButton) {
      editButton->setTitle("编辑", platform::ControlStateNormal);
      editButton->setTitle("编辑", platform::ControlStateHighlighted);
    }
    table->setEditing(false, true);
  } else {
    if (editButton) {
      editButton->setTitle("完成", platform::ControlStateNormal);
      editButton->setTitle("完成", platform::ControlStateHighlighted);
    }
    table->setEditing(true, true);
  }
}
