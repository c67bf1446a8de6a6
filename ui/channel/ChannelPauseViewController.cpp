/*
 * Shows how long listening has been paused and hands the two button presses to the delegate.
 * startRefresh schedules one delayed call on the main run loop; onTimeOut then schedules its own
 * successor and writes the text for the model's total into the label. No time is counted here, so
 * a late tick costs no accuracy. The chain goes on, with or without a loaded view, until
 * stopRefresh or the destructor cancels it.
 */
#include "ui/channel/ChannelPauseViewController.h"

#include <chrono>
#include <cstdio>

#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "service/channel/ChannelModel.h"
#include "ui/channel/ChannelRoomLayouts.h"

namespace {

constexpr const char* kPausedFormat = "已挂机%s";
constexpr const char* kCancelSleepModeNotice = "开始挂机...睡眠模式自动取消";
constexpr const char* kTimeOutSelector = "onTimeOut";

// Two is a minimum width: 5 gives "05", 123 stays "123". The cast matches %lld, since int64_t may
// be a plain long.
std::string twoDigits(int64_t n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(n));
  return buf;
}

// The format must hold exactly one %s; a result beyond 255 bytes is cut.
std::string fill(const char* format, const std::string& value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, value.c_str());
  return buf;
}

}  // namespace

ChannelPauseViewController::ChannelPauseViewController() : platform::ViewController("ChannelPauseViewController") {
  registerChannelRoomLayouts();
}

// The scheduled call captures a bare this, so it must be cancelled before the object goes.
ChannelPauseViewController::~ChannelPauseViewController() { stopRefresh(); }

void ChannelPauseViewController::viewDidLoad() {
  platform::assertMainThread();
  if (!resumeChannelButton) return;
  for (uint32_t state : {platform::ControlStateNormal, platform::ControlStateHighlighted}) {
    if (auto image = resumeChannelButton->backgroundImageForState(state))
      resumeChannelButton->setBackgroundImage(image->stretchableImage(kResumeButtonCap, kResumeButtonCap), state);
  }
}

void ChannelPauseViewController::viewDidUnload() {
  platform::assertMainThread();
  timeIntervalLabel.reset();
  resumeChannelButton.reset();
}

void ChannelPauseViewController::startRefresh() {
  platform::assertMainThread();
  // Without this a second start would leave two chains ticking side by side.
  stopRefresh();
  platform::RunLoop::main().performAfter(this, platform::Selector(kTimeOutSelector, [this] { onTimeOut(); }),
                                         kRefreshInterval);
}

void ChannelPauseViewController::stopRefresh() {
  platform::assertMainThread();
  platform::RunLoop::main().cancelPerforms(this, kTimeOutSelector);
}

void ChannelPauseViewController::onTimeOut() {
  platform::assertMainThread();
  // Scheduled before the label is checked; otherwise the first tick with the view unloaded would
  // end the chain and a reloaded label would stand still.
  platform::RunLoop::main().performAfter(this, platform::Selector(kTimeOutSelector, [this] { onTimeOut(); }),
                                         kRefreshInterval);
  if (!timeIntervalLabel) return;
  timeIntervalLabel->setText(pauseText(ChannelModel::sharedObject().totalSuspendTime(), needShowCancelSleepMode_));
}

void ChannelPauseViewController::onBackButtonClicked() {
  platform::assertMainThread();
  if (delegate_) delegate_->onChannelPauseViewBackClicked();
}

void ChannelPauseViewController::onResumeChannelButtonClicked() {
  platform::assertMainThread();
  if (delegate_) delegate_->onChannelPauseViewResumeChannelClicked();
}

std::string ChannelPauseViewController::pauseText(uint32_t seconds, bool showCancelSleepMode) {
  // The limit is inclusive: 3 s still shows the notice, 4 s shows 已挂机04秒.
  if (showCancelSleepMode && seconds <= kCancelSleepModeNoticeSeconds) return kCancelSleepModeNotice;
  return fill(kPausedFormat, elapsedText(seconds));
}

// The pause is read as a calendar offset from 1 January 2001 00:00 (no time zone), so a month is the
// length of the calendar months from January on, not a fixed number of days.
std::string ChannelPauseViewController::elapsedText(uint32_t seconds) {
  using namespace std::chrono;
  const int64_t daysTotal = seconds / 86400;
  const int64_t inDay = seconds % 86400;
  // 90061 s is 1 day and 3661 s, so the date is 2 January and the text 01天01小时01分钟.
  const year_month_day date{sys_days{year{2001} / January / 1} + days{daysTotal}};
  // Months are those of the date's year: the patterns have no place for years.
  const int64_t months = static_cast<int64_t>(static_cast<unsigned>(date.month())) - 1;
  const int64_t dayOfMonth = static_cast<int64_t>(static_cast<unsigned>(date.day())) - 1;
  const int64_t hours = inDay / 3600, minutes = inDay % 3600 / 60, secs = inDay % 60;
  // The first non-zero unit from the top picks the pattern, and what lies below its last unit is
  // dropped, not rounded.
  if (months > 0) return twoDigits(months) + "月" + twoDigits(dayOfMonth) + "天" + twoDigits(hours) + "小时";
  if (dayOfMonth > 0) return twoDigits(dayOfMonth) + "天" + twoDigits(hours) + "小时" + twoDigits(minutes) + "分钟";
  if (hours > 0) return twoDigits(hours) + "小时" + twoDigits(minutes) + "分钟";
  if (minutes > 0) return twoDigits(minutes) + "分钟" + twoDigits(secs) + "秒";
  if (secs > 0) return twoDigits(secs) + "秒";
  return "";
}
