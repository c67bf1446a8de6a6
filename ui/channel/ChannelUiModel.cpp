// Construction, the join entry points, the switch list, leaving, sleep mode, the mobile-data warning flag and
// logout.
#include "ui/channel/ChannelUiModel.h"
#include "ui/shell/ShellNavigator.h"

#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/Singletons.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/channel/ChannelModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/link/NetworkInfo.h"
#include "service/live/LiveRequestNames.h"
#include "service/statistics/StatisticModel.h"
#include "utils/date/DateUtils.h"
#include "utils/timer/TimerUtils.h"

namespace {

// Turns the screens' join, switch and leave calls into requests to ChannelModel and keeps the
// switch list, sleep countdown and mobile-data flag that go with them. The plain and live joins
// first run quitChannel, which reports the stay and empties the list, then seed the list with the
// chosen entry and send the request. Recommended shows arrive later by notification and are
// appended behind that entry, and the two indices record the current position and the one before
// the last move. A request refused at once is announced through postJoinFail, while logout and an
// expired sleep countdown both end in quitChannel. State is changed on the main thread without
// locks.
constexpr const char* kSleepModeTimeoutSelector = "sleepModeTimeout";

platform::Value number(int64_t v) { return platform::Value(static_cast<long long>(v)); }

// A record's number, 0 when absent.
int64_t valueOf(const std::optional<int64_t>& v) { return v.value_or(0); }

}  // namespace

ChannelUiModel& ChannelUiModel::sharedObject() {
  return platform::SharedObject<ChannelUiModel>::get("ChannelUiModel");
}

void ChannelUiModel::resetSharedObject() { platform::SharedObject<ChannelUiModel>::reset(); }

ChannelUiModel::ChannelUiModel() {
  // The status is read before observe() so that the first network notification is compared with a
  // real state and not with the default 0. Starting on Wi-Fi counts as already warned, since no
  // mobile data is at stake.
  oldNetWorkStatus_ = NetworkInfo::sharedObject().networkState();
  flowRateWarningInformed_ = oldNetWorkStatus_ == kNetworkStateWifi;
  observe();
  rotateLocked_ = false;
}

// The observers, delayed performs and picture timers can call back into this object through a raw
// pointer, so each kind is detached here before the members go away.
ChannelUiModel::~ChannelUiModel() {
  // The 900 s refresh reaches this model through its notification, removed here with the others.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // Drops a pending sleep-mode check, whose callback captures this.
  platform::RunLoop::main().cancelPerforms(this);
  for (Batch* batch : {&sessionCards_, &singerPhotos_, &albumPhotos_, &portraits_, &userInfos_})
    if (batch->timer) batch->timer->invalidate();
  if (motionManager_) motionManager_->stopAccelerometerUpdates();
}

// Called once, from the constructor; a second call would register the handlers again. The lambdas
// hold a raw this, which stays valid because the destructor removes the observer.
void ChannelUiModel::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  using N = const platform::Notification&;
  center.addObserver(this, kChannelSingerPhotoDownloadedNotification,
                     [this](N n) { downloadSingerPhotoFinished(n); });
  center.addObserver(this, kChannelSessionCardDownloadNotification,
                     [this](N n) { downloadChannelSessionCardFinished(n); });
  center.addObserver(this, kUserAlbumDownloadedNotification, [this](N n) { downloadAlbumPhotoFinished(n); });
  center.addObserver(this, kUserPortraitDownloadedNotification,
                     [this](N n) { downloadPortraitPhotoFinished(n); });
  center.addObserver(this, kUserInfoChangeNotification, [this](N n) { onUserInfoChanged(n); });
  // Shares its handler with the user information change above, so onUserInfoChanged has to cope
  // with both notifications.
  center.addObserver(this, kUserPortraitQueriedNotification, [this](N n) { onUserInfoChanged(n); });
  center.addObserver(this, kNetworkStateNotification, [this](N) { netWorkStateChanged(); });
  center.addObserver(this, kChannelQuitNotification, [this](N) { onChannelQuitNotification(); });
  center.addObserver(this, kRecommentLiveListReceivedNotification, [this](N n) { recommentLiveListGot(n); });
  center.addObserver(this, kLogoutNotification, [this](N) { onLogout(); });
  center.addObserver(this, kLoginStateNotification, [this](N n) { onLoginStateChanged(n); });
}

uint32_t ChannelUiModel::myUid() const { return AuthModel::sharedObject().myUid(); }

bool ChannelUiModel::isGuest() const { return AuthModel::sharedObject().loginType() == LoginTypeAnonymous; }

void ChannelUiModel::switchToUserInfoView(uint32_t uid) {
  platform::assertMainThread();
  if (auto* navigator = ShellNavigator::current()) navigator->showFriendOrStrangerInfoByUid(uid);
  else logError("ChannelUiModel::switchToUserInfoView", "no application delegate opens the information of user %u", uid);
}

// ---------------------------------------------------------------------------------------------------------
// Joins.

bool ChannelUiModel::requestJoin(uint32_t sid, uint32_t subSid, bool checkOtherClient) {
  // The result tells only whether the request was accepted for sending, not whether the join
  // succeeded. Callers turn false into postJoinFail.
  return ChannelModel::sharedObject().joinChannel(sid, subSid, kJoinTimeout, false, checkOtherClient);
}

// On a later turn, so that the caller has recorded its join state before it hears of the failure.
void ChannelUiModel::postJoinFail() {
  // The block captures nothing from the model, so it can still run after the shared object has
  // been reset.
  platform::DispatchQueue::main()->async([] {
    platform::Value::Dictionary info;
    info[kReasonKey] = number(kChannelUiJoinFailReason);
    platform::NotificationCenter::defaultCenter().post(kChannelJoinFailedNotification, nullptr,
                                                       platform::Value(std::move(info)));
  });
}

// The order matters: quitChannel empties the switch list through resetSwitchChannelInfo(nullptr),
// so the new entry can be put in only afterwards. The entry carries just the channel number; its
// live id and sub-channel read as 0 through valueOf.
void ChannelUiModel::joinChannel(int32_t sid) {
  platform::assertMainThread();
  auto info = std::make_shared<LiveInfo>();
  info->setSid(sid);
  quitChannel();
  resetSwitchChannelInfo(info);
  cancelSleepMode();
  if (!requestJoin(static_cast<uint32_t>(sid), 0, true)) postJoinFail();
}

void ChannelUiModel::joinChannelAndKickOtherClient(int32_t sid) {
  platform::assertMainThread();
  auto info = std::make_shared<LiveInfo>();
  info->setSid(sid);
  quitChannel();
  resetSwitchChannelInfo(info);
  cancelSleepMode();
  // The false is the only difference from joinChannel: it goes through requestJoin as
  // checkOtherClient.
  if (!requestJoin(static_cast<uint32_t>(sid), 0, false)) postJoinFail();
}

bool ChannelUiModel::joinChannelWithSid(int32_t sid, int32_t uid) {
  platform::assertMainThread();
  auto info = std::make_shared<LiveInfo>();
  info->setSid(sid);
  resetSwitchChannelInfo(info);
  cancelSleepMode();
  const bool started = ChannelModel::sharedObject().followChannelWithFriendId(static_cast<uint32_t>(sid),
                                                                              static_cast<uint32_t>(uid));
  // A refusal reaches the caller twice, as false now and as the notification on a later turn, so
  // one that handles both must not react twice.
  if (!started) postJoinFail();
  return started;
}

void ChannelUiModel::joinChannelLive(const std::shared_ptr<LiveInfo>& info) {
  platform::assertMainThread();
  if (!info) return;
  // Leaving comes before the statistics calls below, so that the exit report of the old channel is
  // sent before the category of the new show is set.
  quitChannel();
  resetSwitchChannelInfo(info);
  cancelSleepMode();
  const auto category = static_cast<int32_t>(valueOf(info->cateId()));
  StatisticModel::sharedObject().setChannelStatForCategory(category);
  StatisticModel::sharedObject().joinLiveCategoryChannelForCategory(category);
  if (!requestJoin(static_cast<uint32_t>(valueOf(info->sid())),
                   static_cast<uint32_t>(valueOf(info->subSid())), true))
    postJoinFail();
}

// Leaves the switch list as it is, so the list still describes the earlier channel while the
// tracked one is joined. A currentSid of 0 means there is nothing to go back to, and
// restoreTrackedChannel then only logs.
bool ChannelUiModel::trackJoinChannel(uint32_t sid, uint32_t currentSid) {
  platform::assertMainThread();
  lastTrackSid_ = currentSid;
  const bool started = requestJoin(sid, 0, true);
  if (!started) postJoinFail();
  return started;
}

void ChannelUiModel::restoreTrackedChannel() {
  platform::assertMainThread();
  if (lastTrackSid_ == 0) {
    logError("ChannelUiModel::restoreTrackedChannel", "RestoreTrackedChannel lastSid = 0");
    return;
  }
  const bool started = requestJoin(lastTrackSid_, 0, true);
  // Cleared whether or not the request was accepted, so one tracked join can be undone once; a
  // second call finds 0 and does nothing but log.
  lastTrackSid_ = 0;
  if (!started) postJoinFail();
}

// ---------------------------------------------------------------------------------------------------------
// The switch list.

std::shared_ptr<LiveInfo> ChannelUiModel::getCurrentLiveInfo() const {
  platform::assertMainThread();
  // Covers the empty list too: with index 0 and size 0 the test holds and the result is null.
  if (currentChannelIndex_ >= channelIdHistory_.size()) return nullptr;
  return channelIdHistory_[currentChannelIndex_];
}

// Starts the switch list afresh with info as entry 0, or leaves it empty and without a refresh
// timer when info is null. Both indices return to 0 together, so restoreSwitchChannel has nothing
// to undo until the next move.
void ChannelUiModel::resetSwitchChannelInfo(const std::shared_ptr<LiveInfo>& info) {
  platform::assertMainThread();
  currentChannelIndex_ = 0;
  lastChannelIndex_ = 0;
  // Warned again in each newly joined channel while on mobile data.
  flowRateWarningInformed_ = oldNetWorkStatus_ == kNetworkStateWifi;
  channelIdHistory_.clear();
  // Stop and start name the timer by the same interval and owner. Stopping first keeps a refresh
  // set up for the previous list from running on.
  TimerUtils::stopRepeatTimer(kRecommendRefreshInterval, this);
  // A rotate lock set in the previous channel does not carry over.
  rotateLocked_ = false;
  if (!info) return;
  channelIdHistory_.push_back(info);
  // Asks once right away, as the repeating timer serves only the later refreshes. The entry must
  // already be in the list, because updateLiveInfo stops the timer and returns when there is no
  // current one.
  updateLiveInfo();
  TimerUtils::startRepeatTimer(kRecommendRefreshInterval, this,
                               platform::Selector("updateLiveInfo", [this] { updateLiveInfo(); }));
}

// Runs both directly from resetSwitchChannelInfo and from the 900 s timer. It sends only the
// question; the answer comes back through recommentLiveListGot.
void ChannelUiModel::updateLiveInfo() {
  platform::assertMainThread();
  auto current = getCurrentLiveInfo();
  if (!current) {
    TimerUtils::stopRepeatTimer(kRecommendRefreshInterval, this);
    return;
  }
  const auto liveId = static_cast<int32_t>(valueOf(current->liveId()));
  const auto sid = static_cast<int32_t>(valueOf(current->sid()));
  const auto subSid = static_cast<int32_t>(valueOf(current->subSid()));
  if (!recommendListRequest_) {
    logDebug("ChannelUiModel::updateLiveInfo", "no live model to ask for the shows like %d in %d/%d", liveId,
             sid, subSid);
    return;
  }
  recommendListRequest_(liveId, sid, subSid);
}

// Merges an answer into the switch list. Shows are only appended, never inserted or reordered, so
// the current and last indices keep pointing at the same entries.
void ChannelUiModel::recommentLiveListGot(const platform::Notification& n) {
  platform::assertMainThread();
  const platform::Value& lives = n.userInfo[kLiveDataKey];
  if (!lives.isArray()) return;
  bool appended = false;
  for (const auto& value : lives.asArray()) {
    auto live = std::dynamic_pointer_cast<LiveInfo>(value.asObject());
    if (!live) continue;
    const int64_t liveId = valueOf(live->liveId());
    const int64_t subSid = valueOf(live->subSid());
    bool listed = false;
    for (const auto& entry : channelIdHistory_) {
      // One matching number, live id or sub-channel, is enough to count as listed. The scan
      // includes shows appended earlier in this same loop, so a show repeated within one answer is
      // added once.
      if (valueOf(entry->liveId()) == liveId || valueOf(entry->subSid()) == subSid) {
        listed = true;
        break;
      }
    }
    if (listed) continue;
    channelIdHistory_.push_back(live);
    appended = true;
  }
  // Posted once per answer, however many shows were added, and not at all when the list stayed the
  // same.
  if (appended) platform::NotificationCenter::defaultCenter().post(kChannelSwitchLiveListChangedNotification);
}

bool ChannelUiModel::joinLastChannel() {
  platform::assertMainThread();
  if (currentChannelIndex_ == 0) return false;
  // The old position is saved before the move, so that restoreSwitchChannel can return to it if
  // the switch fails.
  lastChannelIndex_ = currentChannelIndex_;
  --currentChannelIndex_;
  if (auto entry = getCurrentLiveInfo()) {
    cancelSleepMode();
    if (!requestJoin(static_cast<uint32_t>(valueOf(entry->sid())), 0, true)) postJoinFail();
  }
  // True means that the position moved. A refused request still gives true and is reported by the
  // notification alone.
  return true;
}

bool ChannelUiModel::joinNextChannel() {
  platform::assertMainThread();
  // Written as index + 1 rather than size - 1, which would wrap around on an empty list. With 3
  // entries, index 1 may move on to 2, while index 2 gives 3 >= 3 and stays.
  if (currentChannelIndex_ + 1 >= channelIdHistory_.size()) return false;
  lastChannelIndex_ = currentChannelIndex_;
  ++currentChannelIndex_;
  auto entry = getCurrentLiveInfo();
  if (!requestJoin(static_cast<uint32_t>(valueOf(entry->sid())),
                   static_cast<uint32_t>(valueOf(entry->subSid())), true))
    postJoinFail();
  return true;
}

// Undoes the last move only. Going from entry 2 to 3 leaves last 2 and current 3; this sets
// current back to 2, after which both are equal and another call returns false.
bool ChannelUiModel::restoreSwitchChannel() {
  platform::assertMainThread();
  if (lastChannelIndex_ == currentChannelIndex_) return false;
  currentChannelIndex_ = lastChannelIndex_;
  auto entry = getCurrentLiveInfo();
  if (!entry) return false;
  cancelSleepMode();
  if (requestJoin(static_cast<uint32_t>(valueOf(entry->sid())), 0, true)) return true;
  postJoinFail();
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// Leaving.

bool ChannelUiModel::quitChannel() {
  platform::assertMainThread();
  auto& channel = ChannelModel::sharedObject();
  // With no channel joined there is no stay to report, but the statistics and the list below are
  // still cleared.
  if (const uint32_t top = channel.topSid(); top != 0) {
    // The stay so far counts in this report, not in the next one.
    channel.closeStayInterval();
    StatisticModel::sharedObject().exitChannel(
        static_cast<int32_t>(top), channel.statTotalUnsuspendTime(), channel.statTotalSuspendTime(),
        channel.statTotalFreeTalkTime(), channel.statTotalMicqueueTime(), channel.statTotalChairmanTime());
  }
  // Must follow the report, which reads the totals cleared here.
  channel.statClear();
  resetSwitchChannelInfo(nullptr);
  return channel.quitChannel();
}

void ChannelUiModel::onLogout() {
  platform::assertMainThread();
  logInfo("ChannelUiModel::onLogout", "quit channel on logout");
  quitChannel();
}

// ---------------------------------------------------------------------------------------------------------
// Sleep mode.

void ChannelUiModel::activeSleepMode(int32_t seconds) {
  platform::assertMainThread();
  sleepModeActive_ = true;
  sleepModeStartTime_ = platform::Clock::current().now();
  sleepModeTimeoutInterval_ = seconds;
  platform::RunLoop::main().performAfter(
      this, platform::Selector(kSleepModeTimeoutSelector, [this] { sleepModeTimeout(); }),
      kSleepModeCheckInterval);
}

// One step of the countdown, which either leaves the channel or schedules the next check. The
// comparison is strict, so with 10 s a check at exactly 10.0 goes round once more.
void ChannelUiModel::sleepModeTimeout() {
  const double elapsed = platform::Clock::current().now() - sleepModeStartTime_;
  if (elapsed > sleepModeTimeoutInterval_) {
    logInfo("ChannelUiModel::sleepModeTimeout", "sleepModeTimeout need to exit channel");
    // The clean-up runs on a later turn, when the model may already be gone, hence the weak
    // pointer.
    std::weak_ptr<platform::Object> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak] {
      if (auto self = std::static_pointer_cast<ChannelUiModel>(weak.lock())) self->cancelSleepMode();
    });
    quitChannel();
    platform::NotificationCenter::defaultCenter().post(kUserSignatureSleepModeTimeoutNotification);
    return;
  }
  // The next check is scheduled before the notification goes out, so an observer that answers it
  // with cancelSleepMode also cancels this check.
  platform::RunLoop::main().performAfter(
      this, platform::Selector(kSleepModeTimeoutSelector, [this] { sleepModeTimeout(); }),
      kSleepModeCheckInterval);
  // The cast drops the fraction: of 10 s with 3.2 s gone, 6.8 s are left and 6 is shown.
  const auto left = static_cast<int32_t>(sleepModeTimeoutInterval_ - elapsed);
  platform::Value::Dictionary info;
  info[kSleepModeTimeKey] = platform::Value(DateUtils::getDisplayElappsedTime(left));
  platform::NotificationCenter::defaultCenter().post(kUserSignatureSleepModeNotification, nullptr,
                                                     platform::Value(std::move(info)));
}

void ChannelUiModel::cancelSleepMode() {
  platform::assertMainThread();
  // The pending check has to go along with the reset. With start and interval both 0, a surviving
  // check would see a huge elapsed time and leave the channel.
  platform::RunLoop::main().cancelPerforms(this, kSleepModeTimeoutSelector);
  sleepModeStartTime_ = 0;
  sleepModeTimeoutInterval_ = 0;
  sleepModeActive_ = false;
}

// Ends the countdown along with the channel, so that it cannot run on into one joined later.
void ChannelUiModel::onChannelQuitNotification() { cancelSleepMode(); }

// ---------------------------------------------------------------------------------------------------------
// The mobile-data warning.

void ChannelUiModel::netWorkStateChanged() {
  platform::assertMainThread();
  const int32_t state = NetworkInfo::sharedObject().networkState();
  if (state == kNetworkStateWifi) {
    if (oldNetWorkStatus_ != kNetworkStateWifi) {
      ChannelModel::sharedObject().setAutoPlayVideo(true);
      platform::NotificationCenter::defaultCenter().post(kNetworkStateChangeBetweenWifiAnd3G,
                                                         shared_from_this());
    }
    flowRateWarningInformed_ = true;
    oldNetWorkStatus_ = kNetworkStateWifi;
  } else if (state == kNetworkStateCellular) {
    // A repeated mobile-data notification leaves the flag alone, so a user who has already been
    // warned is not warned again.
    if (oldNetWorkStatus_ != kNetworkStateCellular) {
      platform::NotificationCenter::defaultCenter().post(kNetworkStateChangeBetweenWifiAnd3G,
                                                         shared_from_this());
      flowRateWarningInformed_ = false;
    }
    oldNetWorkStatus_ = kNetworkStateCellular;
  }
}
