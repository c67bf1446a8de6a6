// The broadcast screen's audience: online and flower counts, the viewers, the newest chat line and the chat
// list, the props gifts, the bottom bar's panels, the viewer-button highlight, and the screen's tables.
#include <algorithm>

#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "service/channel/ChannelModel.h"
#include "service/storage/channel/MyChannelInfo.h"
#include "ui/channel/ChannelTextCell.h"
#include "ui/live/LiveBroadcastViewController.h"
#include "ui/live/LiveGiftItemView.h"
#include "utils/smiley/SmileyUtil.h"
#include "utils/timer/TimerUtils.h"

namespace {

const platform::Color kListTextColor = platform::Color::rgba(232 / 255.f, 231 / 255.f, 237 / 255.f, 1);
const platform::Color kChoiceTextColor = platform::Color::rgba(33 / 255.f, 33 / 255.f, 33 / 255.f, 1);

// The tag is how cellForRowAtIndexPath finds the label again in a recycled cell, so it must be
// unique among the views searched together.
std::shared_ptr<platform::Label> cellLabel(const platform::Rect& frame, platform::Font font,
                                           const platform::Color& color, int tag) {
  auto l = std::make_shared<platform::Label>(frame);
  l->setFont(font);
  l->setTextColor(color);
  l->setBackgroundColor(platform::Color::clear());
  l->setTag(tag);
  return l;
}

// True from the first touch until the glide after release has ended, so a caller can avoid moving
// a list the user is still moving.
bool scrolling(const platform::ScrollView& s) {
  return s.isDragging() || s.isTracking() || s.isDecelerating();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Counts and viewers.

void LiveBroadcastViewController::setTopOnlineCount(int count) {
  // Keeps a running peak: after 120, a later count of 80 leaves 120 in place. Passing 0 for a
  // missing channel therefore cannot lower it.
  platform::assertMainThread();
  topOnlineCount_ = std::max(topOnlineCount_, count);
}

void LiveBroadcastViewController::updateOnlineNumAndFlower() {
  platform::assertMainThread();
  // With no model or no current channel the labels show 0 instead of keeping the numbers of an
  // earlier channel.
  auto* model = channelModel();
  auto info = model ? model->curChannelInfo() : nullptr;
  const int count = info ? int(info->count()) : 0;
  setTopOnlineCount(count);
  if (onlineNumberLabel) onlineNumberLabel->setText(std::to_string(count));
  if (flowerNumberLabel)
    flowerNumberLabel->setText(std::to_string(model ? model->firstMicqueueFlowerCount() : 0));
}

// Takes a snapshot of the channel's users and reloads the table at once. The row count and the
// cells both read watchList_, so replacing it without the reload would leave the table working
// from an outdated number of rows.
void LiveBroadcastViewController::takeWatchList() {
  auto* model = channelModel();
  auto info = model ? model->curChannelInfo() : nullptr;
  watchList_ = info ? info->users() : std::vector<std::shared_ptr<ChannelUserInfo>>{};
  watchListTaken_ = true;
  if (friendTableView) friendTableView->reloadData();
}

void LiveBroadcastViewController::channelOnlineInfoChanged() {
  platform::assertMainThread();
  updateOnlineNumAndFlower();
  takeWatchList();
}

// ---------------------------------------------------------------------------------------------------------
// The newest chat line and the chat list.

void LiveBroadcastViewController::resetChatThrottle() {
  textUpdatedTime_ = 0;
  delayUpdateText_ = false;
}

// Limits how often the top line is redrawn. While recordTimeLong_ is non-zero and less than
// kTopTextRedrawSeconds has been counted since the last redraw, a new line just sets
// delayUpdateText_. The chat list is outside this limit and is refreshed on each change, subject
// to its own scroll hold.
void LiveBroadcastViewController::onChannelTextChanged() {
  platform::assertMainThread();
  if (recordTimeLong_ != 0 && textUpdatedTime_ < kTopTextRedrawSeconds)
    delayUpdateText_ = true;
  else
    updateChannelText();
  refreshChannelTextTableView();
}

void LiveBroadcastViewController::updateChannelText() {
  updateTopChannelText();
  resetChatThrottle();
}

void LiveBroadcastViewController::updateTopChannelText() {
  if (!topChannelTextView) return;
  // The label is built on first use and takes the size its parent has at that moment.
  if (!channelTopText_) {
    const auto size = topChannelTextView->bounds().size;
    channelTopText_ = cellLabel(platform::Rect(0, 0, size.width, size.height),
                                platform::Font::boldSystemFontOfSize(12), kListTextColor, 0);
    topChannelTextView->addSubview(channelTopText_);
  }
  auto* model = channelModel();
  // With no chat to show, the speaker and text already on screen stay as they are.
  if (!model || model->channelTexts().empty()) return;
  const auto& line = model->channelTexts().back();
  if (topTextSpeaker) topTextSpeaker->setText(line->name + ":");
  // The conversion yields an optional, and an empty result is shown as blank text.
  channelTopText_->setText(
      SmileyUtil::convertSmileyToDisplayMode(std::optional<std::string>(line->content)).value_or(""));
}

void LiveBroadcastViewController::refreshChannelTextTableView() {
  // A hidden list is skipped without noting that lines were missed, because extendTextTable always
  // refreshes after unhiding it.
  if (!textView || textView->isHidden() || !textTableView) return;
  // Reloading now would pull the list from under the user's finger. The missed update is recorded
  // instead, and delayEnableTextRefresh makes up for it once the hold ends.
  if (textTableView->isDragging() || forbiddenRefreshChannelText_) {
    textNotShownExist_ = true;
    return;
  }
  auto* model = channelModel();
  // One arm of the conditional is a temporary, so the result is a temporary vector too; binding it
  // to a const reference keeps it alive until the function returns.
  const auto& all = model ? model->channelTexts() : std::vector<std::shared_ptr<ChannelText>>{};
  // Keeps the newest kMaxChatLines lines: three lines over the limit means the first three are
  // left out. The size test comes first because stepping back further than the vector is long
  // would be undefined.
  channelText_.assign(all.size() > kMaxChatLines ? all.end() - kMaxChatLines : all.begin(), all.end());
  textTableView->reloadData();
  // An empty list has no last row, and the scroll target would otherwise be row -1.
  if (!channelText_.empty()) {
    textNotShownExist_ = false;
    textTableView->scrollToRowAtIndexPath(platform::IndexPath::forRow(int(channelText_.size()) - 1, 0),
                                          platform::TableViewScrollPosition::Bottom, false);
  }
}

// Ends the hold that a drag placed on the chat list. The flag has to be cleared before the
// refresh, which would otherwise just record the missed lines again.
void LiveBroadcastViewController::delayEnableTextRefresh() {
  forbiddenRefreshChannelText_ = false;
  if (textNotShownExist_) refreshChannelTextTableView();
}

// ---------------------------------------------------------------------------------------------------------
// Gifts.

bool LiveBroadcastViewController::giftListUpdated() {
  platform::assertMainThread();
  const bool updated = giftListUpdated_;
  giftListUpdated_ = false;
  return updated;
}

// Raises the updated flag as well as lifting the lock. A refresh made during the lock has already
// used up the flag without reloading the table, so without this the gifts that arrived meanwhile
// would stay unseen until another one came.
void LiveBroadcastViewController::unlockGiftTableView() {
  giftTableViewLocked_ = false;
  giftListUpdated_ = true;
}

void LiveBroadcastViewController::onPropsGiftNotify(const platform::Value& info) {
  platform::assertMainThread();
  std::vector<std::shared_ptr<PropsGiftInfo>> items;
  const platform::Value& array = info[kPropsGiftItemsKey];
  // Entries that are not PropsGiftInfo objects are dropped, and a value that is not an array
  // counts as no gifts.
  if (array.isArray())
    for (const auto& v : array.asArray())
      if (auto gift = std::dynamic_pointer_cast<PropsGiftInfo>(v.asObject())) items.push_back(gift);
  giftListUpdated_ = true;
  // giftList_ is an optional, and having no value means that no notice has arrived yet. The first
  // notice creates the list and starts the redraw task, even if it held no usable gift.
  const bool first = !giftList_;
  if (first) giftList_.emplace();
  auto& list = *giftList_;
  // The min keeps this unsigned subtraction from wrapping around if the list were ever longer than
  // the limit.
  const size_t room = kMaxGiftNotices - std::min(list.size(), kMaxGiftNotices);
  if (items.size() > room) {
    // Makes room by dropping the oldest gifts. If the limit were 10, with 4 held and 8 arriving,
    // room is 6 and drop is 2, so 2 old ones go and 2 + 8 = 10 remain.
    const size_t drop = items.size() - room;
    // The batch alone exceeds the limit, so nothing old survives. With the same limit of 10, 4
    // held and 12 arriving give room 6 and drop 6, more than the 4 held; the last 10 of the new
    // ones are kept.
    if (drop > list.size()) {
      list.clear();
      list.insert(list.end(), items.end() - kMaxGiftNotices, items.end());
    } else {
      list.erase(list.begin(), list.begin() + std::ptrdiff_t(drop));
      list.insert(list.end(), items.begin(), items.end());
    }
  } else {
    list.insert(list.end(), items.begin(), items.end());
  }
  if (first) {
    // The folder must be visible before the frames are computed, since
    // refreshBottomAndTableViewFrame reads its hidden state to decide where the chat area begins.
    if (giftFolderView) giftFolderView->setHidden(false);
    refreshBottomAndTableViewFrame();
    refreshGiftViews();
    // Later notices just raise the flag, and this task picks it up on its next run, so a burst of
    // gifts costs one redraw per interval. The callback captures this, so the task must not
    // outlive the controller; stopGiftTask ends it.
    if (TimerUtils::startRepeatedTaskWithDelegate(
            this,
            platform::Selector("handleGiftTableReloadingTask", [this] { handleGiftTableReloadingTask(); }),
            kGiftRedrawInterval))
      giftTaskRunning_ = true;
  }
}

void LiveBroadcastViewController::handleGiftTableReloadingTask() {
  platform::assertMainThread();
  refreshGiftViews();
}

// Names the same delegate, selector and interval as the start call. giftTaskRunning_ makes
// repeated calls, or a call before the first gift, do nothing.
void LiveBroadcastViewController::stopGiftTask() {
  if (!giftTaskRunning_) return;
  TimerUtils::stopRepeatedTaskWithDelegate(this, platform::Selector("handleGiftTableReloadingTask", nullptr),
                                           kGiftRedrawInterval);
  giftTaskRunning_ = false;
}

void LiveBroadcastViewController::refreshGiftViews() {
  // The test clears the flag, so a run of the task with nothing new ends here.
  if (!giftListUpdated()) return;
  // The single latest-gift view is updated even while the table is locked or scrolling, since it
  // has no scroll position to disturb.
  if (giftList_ && !giftList_->empty() && latestGiftItemView)
    latestGiftItemView->reloadPropsGiftInfo(giftList_->back());
  // Returning here leaves the table stale with the flag already used; unlockGiftTableView raises
  // it again when the lock ends.
  if (giftTableViewLocked_ || !giftTableView || scrolling(*giftTableView)) return;
  giftTableView->reloadData();
  if (giftList_ && !giftList_->empty())
    giftTableView->scrollToRowAtIndexPath(platform::IndexPath::forRow(int(giftList_->size()) - 1, 0),
                                          platform::TableViewScrollPosition::Top, true);
}

// ---------------------------------------------------------------------------------------------------------
// Panels, the bottom bar and the viewer-button highlight.

void LiveBroadcastViewController::extendGiftTable() {
  platform::assertMainThread();
  if (giftView) giftView->setHidden(false);
  if (screenButton) screenButton->setHidden(false);
  if (giftFolderView) giftFolderView->setHidden(true);
  giftTableViewLocked_ = false;
}

void LiveBroadcastViewController::extendTextTable() {
  platform::assertMainThread();
  if (textFolderView) textFolderView->setHidden(true);
  if (textView) textView->setHidden(false);
  if (screenButton) screenButton->setHidden(false);
  // The order matters: the panel is already visible and the hold is lifted before the refresh,
  // which would otherwise return early or merely note missed lines. Cancelling the pending call
  // avoids a second, needless release later.
  platform::RunLoop::main().cancelPerforms(this, "delayEnableTextRefresh");
  forbiddenRefreshChannelText_ = false;
  textNotShownExist_ = false;
  refreshChannelTextTableView();
}

void LiveBroadcastViewController::extendFriendView() {
  platform::assertMainThread();
  if (friendView) friendView->setHidden(false);
  if (screenButton) screenButton->setHidden(false);
  // Opening the viewer panel ends the button highlight, as the user has found what it points to.
  stopFriendHighlight(false);
  // Shows the users the model holds now, then asks it for the full user list and the online count.
  takeWatchList();
  if (auto* model = channelModel()) {
    model->querySubChannelAllUserInfos();
    model->queryChannelOnlineCount();
  }
}

void LiveBroadcastViewController::touchedScreen() {
  platform::assertMainThread();
  closeTableView();
}
void LiveBroadcastViewController::handleTableTap() {
  platform::assertMainThread();
  closeTableView();
}

void LiveBroadcastViewController::closeTableView() {
  if (giftView) giftView->setHidden(true);
  // The gift folder comes back only if there are gifts to show, while the chat folder always does.
  if (giftFolderView && giftList_ && !giftList_->empty()) giftFolderView->setHidden(false);
  giftTableViewLocked_ = false;
  if (textFolderView) textFolderView->setHidden(false);
  // The cast gives the three pointers one common type, which a braced list in a range-based for
  // needs.
  for (platform::View* v :
       {textView.get(), friendView.get(), static_cast<platform::View*>(screenButton.get())})
    if (v) v->setHidden(true);
  // Drops the scroll hold along with its pending release, so the chat list is not still frozen
  // when next opened.
  forbiddenRefreshChannelText_ = false;
  textNotShownExist_ = false;
  platform::RunLoop::main().cancelPerforms(this, "delayEnableTextRefresh");
}

// Stretches the chat folder and chat panel between the gift area and the right separator, keeping
// their vertical position and height. With the left separator at x 60 and 1 wide and the right one
// at x 260, they start at 61 and are 199 wide; with the gift folder hidden they start at 0 and are
// 260 wide.
void LiveBroadcastViewController::refreshBottomAndTableViewFrame() {
  if (!giftFolderView || !leftBottomSepLine || !rightBottomSepLine) return;
  const float right = rightBottomSepLine->frame().origin.x;
  float left = 0;
  if (giftFolderView->isHidden()) {
    leftBottomSepLine->setHidden(true);
  } else {
    leftBottomSepLine->setHidden(false);
    left = leftBottomSepLine->frame().origin.x + leftBottomSepLine->frame().size.width;
  }
  for (auto* v : {textFolderView.get(), textView.get()}) {
    if (!v) continue;
    auto f = v->frame();
    v->setFrame(platform::Rect(left, f.origin.y, right - left, f.size.height));
  }
}

// Starts the flashing hint on the viewer button, unless the channel has kHighlightMaxOnline people
// or more, or the hint has already been started kHighlightMaxRuns times.
void LiveBroadcastViewController::startFriendHighlight() {
  if (!friendHighlightImg) return;
  auto& d = platform::UserDefaults::standard();
  auto* model = channelModel();
  auto info = model ? model->curChannelInfo() : nullptr;
  const uint32_t online = info ? info->count() : 0;
  const int64_t runs = d.integerForKey(kHighlightShowTimesKey);
  if (online >= kHighlightMaxOnline || runs >= kHighlightMaxRuns) {
    friendHighlightImg->setHidden(true);
    friendhighlightTimer_ = kHighlightDone;
    return;
  }
  friendHighlightImg->setHidden(false);
  // Full opacity is the needed starting point, because each step flips the alpha between 1 and 0.
  friendHighlightImg->setAlpha(1.0f);
  // The run is counted and stored when it starts, so one that is cut short still uses up a turn.
  d.setInteger(kHighlightShowTimesKey, runs + 1);
  d.synchronize();
  friendhighlightTimer_ = 0;
  hightFlashStep();
}

// Runs one half-second fade to the opposite alpha: 1 goes to 0, then 0 back to 1. The image is
// used without a null check, so callers must make sure it exists, as both callers here do.
void LiveBroadcastViewController::hightFlashStep() {
  platform::Animations::beginAnimations(kHighlightAnimation);
  platform::Animations::setAnimationDuration(0.5);
  platform::Animations::setAnimationCurve(platform::AnimationCurve::EaseInOut);
  platform::Animations::setAnimationDelegate(this);
  friendHighlightImg->setAlpha(1.0f - friendHighlightImg->alpha());
  platform::Animations::commitAnimations();
}

// Counts one step and starts the next fade until the limit is reached. If kHighlightSteps were 4,
// startFriendHighlight runs the first fade, the calls that bring the counter to 1, 2 and 3 run
// three more, and the one reaching 4 hides the image.
void LiveBroadcastViewController::animationHightImage() {
  ++friendhighlightTimer_;
  if (friendHighlightImg && !friendHighlightImg->isHidden() && friendhighlightTimer_ < kHighlightSteps) {
    hightFlashStep();
    return;
  }
  if (friendHighlightImg) friendHighlightImg->setHidden(true);
}

// Hiding the image is what breaks the chain, as animationHightImage starts no further fade on a
// hidden one. That holds even when resetCount puts the counter back to 0.
void LiveBroadcastViewController::stopFriendHighlight(bool resetCount) {
  friendhighlightTimer_ = resetCount ? 0 : kHighlightDone;
  if (friendHighlightImg) friendHighlightImg->setHidden(true);
}

// ---------------------------------------------------------------------------------------------------------
// Tables.

int LiveBroadcastViewController::numberOfRowsInSection(platform::TableView& table, int /*section*/) {
  platform::assertMainThread();
  if (&table == giftTableView.get()) return giftList_ ? int(giftList_->size()) : 0;
  if (&table == textTableView.get()) return int(channelText_.size());
  if (&table == friendTableView.get()) return int(watchList_.size());
  if (&table == bondingChannelTable.get()) return int(myChannel_.size());
  return 0;
}

float LiveBroadcastViewController::heightForRowAtIndexPath(platform::TableView& table,
                                                           const platform::IndexPath& path) {
  platform::assertMainThread();
  if (&table == giftTableView.get()) return kGiftRowHeight;
  if (&table == friendTableView.get()) return kViewerRowHeight;
  if (&table == bondingChannelTable.get()) return kChannelRowHeight;
  if (&table == textTableView.get() && path.row >= 0 && size_t(path.row) < channelText_.size()) {
    // A chat row's height depends on its text, so a throwaway cell is laid out with the same
    // setupForMsg call that fills the visible one. Measuring in a different way would clip rows or
    // leave gaps.
    ChannelTextCell cell;
    cell.setupForMsg(*channelText_[size_t(path.row)]);
    return cell.frame().size.height;
  }
  return 0;
}

std::shared_ptr<platform::TableViewCell> LiveBroadcastViewController::cellForRowAtIndexPath(
    platform::TableView& table, const platform::IndexPath& path) {
  // A negative row becomes the largest size_t and so fails each bounds check below, giving a cell
  // that is not filled in.
  const size_t row = path.row < 0 ? SIZE_MAX : size_t(path.row);
  if (&table == friendTableView.get()) {
    auto cell = table.dequeueReusableCellWithIdentifier("friendTableCell");
    if (!cell) {
      cell =
          std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "friendTableCell");
      auto icon = std::make_shared<platform::ImageView>(platform::Rect(7, 8, 12, 12));
      icon->setTag(11);
      cell->contentView()->addSubview(icon);
      cell->contentView()->addSubview(cellLabel(platform::Rect(24, 7, 112, 14),
                                                platform::Font::systemFontOfSize(12), kListTextColor, 22));
      cell->setBackgroundColor(platform::Color::clear());
    }
    // The casts are used unchecked, so tags 11 and 22 must keep matching the image view and label
    // created above.
    auto* icon = dynamic_cast<platform::ImageView*>(cell->contentView()->viewWithTag(11));
    auto* name = dynamic_cast<platform::Label*>(cell->contentView()->viewWithTag(22));
    // A recycled cell may still carry a noble's badge and its larger frame, so both are put back
    // to the default before the user is looked at.
    icon->setImage(platform::imageNamed("zhaoji_renshu_icon.png"));
    icon->setFrame(platform::Rect(7, 8, 12, 12));
    if (row < watchList_.size()) {
      const auto& user = watchList_[row];
      if (user->nobleGrade != 0) {
        icon->setImage(platform::imageNamed("nobel_" + std::to_string(user->nobleGrade) + ".png"));
        icon->setFrame(platform::Rect(4, 6, 16, 16));
      }
      // The stored guest nickname is swapped for a display name here; the user record itself is
      // left unchanged.
      name->setText(user->nickname == kGuestNickname ? std::string(kGuestDisplayName) : user->nickname);
    }
    return cell;
  }
  if (&table == textTableView.get()) {
    auto cell = table.dequeueReusableCellWithIdentifier("LiveChannelTextCell");
    if (!cell) {
      cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default,
                                                       "LiveChannelTextCell");
      auto text = std::make_shared<ChannelTextCell>();
      text->setTag(kChatCellTag);
      // Colours are the same for each row, so they are set once at creation; the message is set on
      // each use.
      text->titleColor = kListTextColor;
      text->userTextColor = kListTextColor;
      text->systemTextColor = kListTextColor;
      cell->contentView()->addSubview(text);
      cell->setBackgroundColor(platform::Color::clear());
    }
    if (row < channelText_.size())
      if (auto* text = dynamic_cast<ChannelTextCell*>(cell->contentView()->viewWithTag(kChatCellTag)))
        text->setupForMsg(*channelText_[row]);
    return cell;
  }
  if (&table == giftTableView.get()) {
    auto cell = table.dequeueReusableCellWithIdentifier("kGiftItemCellId");
    if (!cell) {
      cell =
          std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "kGiftItemCellId");
      cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
      auto item = std::make_shared<LiveGiftItemView>();
      item->setTag(kGiftItemTag);
      cell->contentView()->addSubview(item);
      cell->setBackgroundColor(platform::Color::clear());
    }
    // The list can be absent as well as short, so both are checked before the row is read.
    if (giftList_ && row < giftList_->size())
      if (auto* item = dynamic_cast<LiveGiftItemView*>(cell->contentView()->viewWithTag(kGiftItemTag)))
        item->reloadPropsGiftInfo((*giftList_)[row]);
    return cell;
  }
  if (&table == bondingChannelTable.get()) {
    auto cell = table.dequeueReusableCellWithIdentifier("bondingTableCell");
    if (!cell) {
      cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default,
                                                       "bondingTableCell");
      auto container = std::make_shared<platform::View>(platform::Rect(0, 0, 270, kChannelRowHeight));
      // The row's views sit in a container found by tag 999, and tags 11, 22 and 33 are then
      // looked up inside it. They must stay in step with the lookups below, whose results are used
      // unchecked.
      container->setTag(999);
      container->addSubview(cellLabel(platform::Rect(12, 6, 210, 15),
                                      platform::Font::boldSystemFontOfSize(15), kChoiceTextColor, 11));
      container->addSubview(cellLabel(platform::Rect(12, 24, 210, 15),
                                      platform::Font::boldSystemFontOfSize(15), kChoiceTextColor, 22));
      auto check = std::make_shared<platform::ImageView>(platform::Rect(235, 10, 25, 25));
      check->setTag(33);
      container->addSubview(check);
      cell->contentView()->addSubview(container);
    }
    auto* container = cell->contentView()->viewWithTag(999);
    if (row < myChannel_.size() && container) {
      const auto& channel = myChannel_[row];
      // A channel without a description shows an empty line, and one without a sid shows "ID:0".
      dynamic_cast<platform::Label*>(container->viewWithTag(11))->setText(channel->desc().value_or(""));
      dynamic_cast<platform::Label*>(container->viewWithTag(22))
          ->setText("ID:" + std::to_string(channel->sid().value_or(0)));
      dynamic_cast<platform::ImageView*>(container->viewWithTag(33))
          ->setImage(platform::imageNamed(kChannelUnchosenImage));
    }
    return cell;
  }
  // An unknown table gets a blank cell, not a null pointer.
  return std::make_shared<platform::TableViewCell>();
}

// Freezes automatic updates of the touched table. The pending release from an earlier drag is
// cancelled too, or it could fire in the middle of this one and let the list jump.
void LiveBroadcastViewController::scrollViewWillBeginDragging(platform::ScrollView& scrollView) {
  platform::assertMainThread();
  if (&scrollView == textTableView.get()) {
    forbiddenRefreshChannelText_ = true;
    platform::RunLoop::main().cancelPerforms(this, "delayEnableTextRefresh");
  } else if (&scrollView == giftTableView.get()) {
    platform::RunLoop::main().cancelPerforms(this, "unlockGiftTableView");
    giftTableViewLocked_ = true;
  }
}

void LiveBroadcastViewController::scrollViewDidEndDragging(platform::ScrollView& scrollView,
                                                           bool /*decelerate*/) {
  platform::assertMainThread();
  // Starts the release countdown whether or not the list will glide on. If it does,
  // scrollViewWillBeginDecelerating cancels the countdown and the end of the glide starts a new
  // one.
  scrollViewDidEndDecelerating(scrollView);
}

void LiveBroadcastViewController::scrollViewWillBeginDecelerating(platform::ScrollView& scrollView) {
  platform::assertMainThread();
  if (&scrollView == textTableView.get())
    platform::RunLoop::main().cancelPerforms(this, "delayEnableTextRefresh");
  else if (&scrollView == giftTableView.get())
    platform::RunLoop::main().cancelPerforms(this, "unlockGiftTableView");
}

// Gives the user kRefreshHoldDelay of stillness to read before new content may move the list
// again. Cancelling first leaves one pending release, timed from the latest stop.
void LiveBroadcastViewController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
  platform::assertMainThread();
  if (&scrollView == textTableView.get()) {
    platform::RunLoop::main().cancelPerforms(this, "delayEnableTextRefresh");
    platform::RunLoop::main().performAfter(
        this, platform::Selector("delayEnableTextRefresh", [this] { delayEnableTextRefresh(); }),
        kRefreshHoldDelay);
  } else if (&scrollView == giftTableView.get()) {
    platform::RunLoop::main().cancelPerforms(this, "unlockGiftTableView");
    // Lifting the lock does not redraw the table itself; it raises the flag that the repeating
    // gift task checks on its next run.
    platform::RunLoop::main().performAfter(
        this, platform::Selector("unlockGiftTableView", [this] { unlockGiftTableView(); }),
        kRefreshHoldDelay);
  }
}
