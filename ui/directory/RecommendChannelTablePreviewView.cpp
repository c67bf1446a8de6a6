/*
 * Shows the announced programs, lets the user subscribe to or unsubscribe from them, and opens a
 * long row to its full height on a tap. Requests go to the live model, and their results come back
 * as notifications, on which the list copies the model's programs and reloads its rows. Heights of
 * opened rows are kept by index path, so they must be dropped whenever the list is reset.
 */
#include "ui/directory/RecommendChannelTablePreviewView.h"

#include <algorithm>

#include "platform/ui/Layouts.h"
#include "service/statistics/StatisticModel.h"
#include "ui/directory/DirectoryLayouts.h"
#include "ui/shell/ShellNavigator.h"
#include "ui/widgets/MessageBox.h"

using platform::Notification;
using platform::Value;

namespace {
constexpr float kRowHeight = RecommendChannelTableViewPreviewCell::kPreviewViewCellHeight;
}

void RecommendChannelTablePreviewView::setup() {
  RecommendChannelLiveListBase::setup();
  observe(kPriviewProgramRequestedNotification, [this](const Notification& n) { onPreviewProgramLoaded(n); });
  observe(kSubscribeProgramNotification, [this](const Notification& n) { OnProgramSubscribed(n); });
  observe(kUnsubscribeProgramNotification, [this](const Notification& n) { OnProgramUnSubscribed(n); });
  // Made once, so a repeated setup keeps the same view. The layouts must be registered before one
  // is loaded by name.
  if (!empty_) {
    registerDirectoryLayouts();
    empty_ = platform::Layouts::first<platform::View>(platform::Layouts::loadNibNamed(kEmptyLiveLayout, this));
  }
  cellHeightDic_.clear();
}

void RecommendChannelTablePreviewView::refresh() { model_->requestPreviewProgram(); }

// The heights go together with the programs: they belong to positions, and an old one would open
// whichever program comes to that row next.
void RecommendChannelTablePreviewView::reset() {
  RecommendChannelLiveListBase::reset();
  programList_.clear();
  cellHeightDic_.clear();
  reloadRows();
}

// A model that has no answer yet gives an empty list.
void RecommendChannelTablePreviewView::takePrograms() {
  programList_ = model_->previewPrograms().value_or(LiveModel::Programs{});
}

void RecommendChannelTablePreviewView::checkEmpty() {
  auto* table = tableView();
  if (!table) return;
  if (programList_.empty()) {
    // The view may have been hidden earlier, and a hidden header would leave the table blank.
    if (empty_) empty_->setHidden(false);
    table->setTableHeaderView(empty_);
  } else {
    table->setTableHeaderView(nullptr);
  }
}

void RecommendChannelTablePreviewView::onPreviewProgramLoaded(const Notification& n) {
  if (!n.userInfo.isDictionary()) return;
  const Value& info = n.userInfo;
  // A failure is handled before the list type is looked at and leaves the current programs in
  // place. The toast is only for refreshes the user asked for, not automatic ones.
  if (info.has(kLiveRequestError)) {
    if (!autoReload_) MessageBox::error(kRefreshFailedText);
    stopLoading();
    return;
  }
  if (info[kLiveType].asInt() != kPreviewProgramListType) return;
  takePrograms();
  reloadRows();
  // Rows from the cache appear at once, but only the network's answer ends the loading and decides
  // about the empty view, so an empty cache does not show it too early.
  if (info[kDataFrom].asString() == kDataFromNet) {
    stopLoading();
    checkEmpty();
  }
}

// The programs are taken again on failure too, so the buttons return to what the model holds.
void RecommendChannelTablePreviewView::OnProgramSubscribed(const Notification& n) {
  takePrograms();
  reloadRows();
  if (n.userInfo.has(kLiveRequestError)) MessageBox::error("订阅失败，请重试。");
}

void RecommendChannelTablePreviewView::OnProgramUnSubscribed(const Notification& n) {
  takePrograms();
  reloadRows();
  if (n.userInfo.has(kLiveRequestError)) MessageBox::error("取消订阅失败，请重试。");
}

std::shared_ptr<platform::TableViewCell> RecommendChannelTablePreviewView::cellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<RecommendChannelTableViewPreviewCell>(
      table.dequeueReusableCellWithIdentifier(RecommendChannelTableViewPreviewCell::kIdentifier));
  if (!cell) {
    registerDirectoryLayouts();
    cell = platform::Layouts::first<RecommendChannelTableViewPreviewCell>(
        platform::Layouts::loadNibNamed(RecommendChannelTableViewPreviewCell::kIdentifier, nullptr));
    // The last resort when the layout yields no cell, so that the table always gets one.
    if (!cell) cell = std::make_shared<RecommendChannelTableViewPreviewCell>();
  }
  cell->selectionStyle = platform::TableViewCellSelectionStyle::Blue;
  cell->setLiveModel(model_.get());
  cell->setDelegate(this);
  // A row outside the list is given no program instead of reading past the end.
  if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < programList_.size())
    cell->setProgramInfo(programList_[indexPath.row]);
  return cell;
}

float RecommendChannelTablePreviewView::heightForRowAtIndexPath(platform::TableView&,
                                                                 const platform::IndexPath& indexPath) {
  // Only opened rows have an entry; all others use the standard height.
  auto it = cellHeightDic_.find(indexPath);
  return it != cellHeightDic_.end() ? it->second : kRowHeight;
}

void RecommendChannelTablePreviewView::didSelectRowAtIndexPath(platform::TableView& table,
                                                              const platform::IndexPath& indexPath) {
  // Calls the table view's version directly and passes over the live list's, which would join a
  // channel.
  RecommendChannelLiveListBase::RecommendChannelTableView::didSelectRowAtIndexPath(table, indexPath);
  auto* cell = dynamic_cast<RecommendChannelTableViewPreviewCell*>(table.cellForRowAtIndexPath(indexPath));
  if (!cell) return;
  // Content is never taken as lower than the standard row, so a row whose text fits stops at the
  // next line. For content 30 higher, the first tap stores that height and the second erases it.
  const float content = std::max(kRowHeight, cell->contentHeight());
  if (content == kRowHeight) return;
  if (heightForRowAtIndexPath(table, indexPath) == kRowHeight) cellHeightDic_[indexPath] = content;
  else cellHeightDic_.erase(indexPath);
  reloadRows();
}

void RecommendChannelTablePreviewView::didSubscribeButtonClicked(RecommendChannelTableViewPreviewCell& cell) {
  auto* navigator = ShellNavigator::current();
  if (!navigator || navigator->isGuest()) return;
  const auto program = cell.programInfo();
  if (!program) return;
  // With status 2 the button joins the program's channel and sends no subscription. A missing
  // status counts as 0 and subscribes.
  if (program->status().value_or(0) == 2) {
    navigator->joinChannel(static_cast<int32_t>(program->sid().value_or(0)));
    return;
  }
  model_->requestSubscribeProgram(static_cast<int>(program->aid().value_or(0)));
  StatisticModel::sharedObject().followForType(3, static_cast<int32_t>(program->sid().value_or(0)));
  // This redraws at once; the outcome arrives later in OnProgramSubscribed.
  reloadRows();
}

// Guests are turned away as when subscribing, but the status plays no part here.
void RecommendChannelTablePreviewView::didUnSubscribeButtonClicked(RecommendChannelTableViewPreviewCell& cell) {
  auto* navigator = ShellNavigator::current();
  if (!navigator || navigator->isGuest()) return;
  const auto program = cell.programInfo();
  if (!program) return;
  model_->requestUnSubscribeProgram(static_cast<int>(program->aid().value_or(0)));
  reloadRows();
}
