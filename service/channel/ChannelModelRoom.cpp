// The channel room as the user meets it while in a channel: the speaker queue and its countdown, speaking
// and chorus, the channel's text with its sending rules, and the listening pause with its stay totals.
#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/device/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/text/Utf16.h"
#include "service/channel/ChannelModel.h"
#include "service/channel/ChannelTextCoding.h"
#include "service/statistics/HeartbeatStatisticInfo.h"
#include "service/statistics/StatisticModel.h"
#include "utils/date/DateUtils.h"
#include "utils/http/HttpQueue.h"
#include "utils/smiley/SmileyUtil.h"

namespace {

constexpr int32_t kStyleFree = 0;
constexpr int32_t kStyleChairman = 1;
constexpr int32_t kStyleMicqueue = 2;
constexpr int32_t kHighestGuestRole = 25;    // below 26: a guest
constexpr int32_t kHighestVisitorRole = 65;  // at most 65: no member of the channel
constexpr int32_t kFreeSpeakerRole = 150;    // speaks and writes whatever the channel's rules
constexpr int32_t kQueueAnywayRole = 255;    // above it: joins a closed queue
constexpr int32_t kTextModeDisabled = 2;
constexpr int32_t kTextModeGuestsDisabled = 3;
constexpr int32_t kChorusReplace = 1;
constexpr int32_t kChorusAdd = 2;
constexpr int32_t kChorusRemove = 3;
constexpr int64_t kFlowerPostSpacingMs = 1000;

platform::Value number(int64_t v) { return platform::Value(static_cast<long long>(v)); }
int64_t nowMs() { return platform::Clock::current().monotonicMs(); }
// Rounds up, so a wait that is not over does not show as 0: 1 ms gives 1, 1000 gives 1 and 1001
// gives 2. Zero and negative times give 0.
uint32_t ceilSeconds(int64_t ms) { return ms <= 0 ? 0 : static_cast<uint32_t>((ms + 999) / 1000); }

std::string localized(const char* key) {
  return platform::Bundle::mainBundle().localizedStringForKey(key, "");
}
// Puts the integers into the localized text in the order given, so the order in the call must
// match the placeholders of that text.
std::string localized(const char* key, std::initializer_list<int> values) {
  std::vector<int> list(values);
  return DateUtils::formatIntegers(localized(key), list.data(), int(list.size()));
}

platform::Color ownLineColor() { return platform::Color::rgba(255 / 255.f, 126 / 255.f, 0); }
platform::Color refusalColor() { return platform::Color::rgba(1, 0, 0); }

bool contains(const std::vector<uint32_t>& list, uint32_t uid) {
  return std::find(list.begin(), list.end(), uid) != list.end();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Set-up and reset.

void ChannelModel::observeRoomNotifications() {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kPauseChannelNotification,
                     [this](const platform::Notification&) { pauseChannel(); });
  center.addObserver(this, kResumeChannelNotification,
                     [this](const platform::Notification&) { resumeChannel(); });
  center.addObserver(this, platform::kApplicationDidEnterBackgroundNotification,
                     [this](const platform::Notification&) { onApplicationBackground(); });
  center.addObserver(this, platform::kApplicationWillEnterForegroundNotification,
                     [this](const platform::Notification&) { onApplicationForeground(); });
}

// Cancels the waiting timers and empties the room without posting anything;
// onRoomSubChannelChanged is the one that tells the screens.
void ChannelModel::resetRoomState() {
  auto& loop = platform::RunLoop::main();
  for (auto* timer : {&micqueueTimer_, &flowerPostTimer_, &textTimer_}) {
    // The timers must go before the state they work on, or a tick, a flower announcement or a text
    // announcement of the old room would still fire in the next one.
    if (*timer) loop.cancel(**timer);
    timer->reset();
  }
  canTakeMic_ = false;
  speakingUsers_.clear();
  freeStyleSpeakingUserList_.clear();
  sessionChorusList_.clear();
  channelTexts_.clear();
  textsPending_ = false;
  lastTextMs_.reset();
  lastFlowerPostMs_.reset();
  joinConfirmedMs_.reset();
  suspendStartMs_.reset();
}

void ChannelModel::onChannelJoinConfirmed(uint32_t /*asid*/, uint32_t /*sid*/) {
  platform::assertMainThread();
  // sendText counts a guest's first waiting time from this moment.
  joinConfirmedMs_ = nowMs();
}

void ChannelModel::onRoomSubChannelChanged() {
  speakingUsers_.clear();
  // These lists are announced only if they held something, so a change between quiet sub-channels
  // causes no needless notification.
  if (!freeStyleSpeakingUserList_.empty()) {
    freeStyleSpeakingUserList_.clear();
    post(kChannelFreeTalkUserListChangedNotification);
  }
  if (!sessionChorusList_.empty()) {
    sessionChorusList_.clear();
    post(kSessionChorusListChanged);
  }
  // The texts are cleared before the bulletin is added, which makes it the first line of the new
  // sub-channel; the other way round it would be wiped at once.
  clearChannelTexts();
  addBulletinLine();
  // The queue, its hold and the channel's speaking rules are those of the new sub-channel now, so
  // both the countdown and the right to speak are worked out again.
  updateMicqueueTimer();
  refreshCanTakeMic();
}

// ---------------------------------------------------------------------------------------------------------
// The channel bulletin: a text fetched once per top channel, shown as the first line of every sub-channel.

void ChannelModel::fetchBulletin(uint32_t top) {
  // A bulletin already fetched is shown from memory. An empty one is remembered too and not
  // fetched again, but addBulletinLine shows no line for it.
  if (bulletins_.count(top)) {
    addBulletinLine();
    return;
  }
  std::string base = bulletinUrl_.value_or(
      platform::Bundle::mainBundle().objectForInfoDictionaryKey("ChannelBulletinURL").asString());
  if (base.empty()) return;
  const std::string url = base + std::to_string(top);
  std::weak_ptr<platform::Object> weak = weak_from_this();
  HttpQueue::sharedObject().addGetTask(
      [url](const std::shared_ptr<HttpGet>& get) { get->getForUrl(url); },
      [weak, top](const HttpResponseOpt& response, const HttpDataOpt& data, const HttpErrorOpt&) {
        auto self = std::static_pointer_cast<ChannelModel>(weak.lock());
        if (!self) return;
        // A failed fetch is not remembered, so the next call for this top channel tries again.
        if (!response || response->statusCode != 200 || !data) {
          logInfo("ChannelModel::fetchBulletin", "no bulletin for %u: status %d", top,
                  response ? response->statusCode : 0);
          return;
        }
        self->bulletins_[top] = std::string(data->begin(), data->end());
        // The user may have moved on while the request ran. The text is kept for its own channel
        // but shown only if that is still the current one.
        if (self->topSid() == top) self->addBulletinLine();
      });
}

void ChannelModel::addBulletinLine() {
  auto it = bulletins_.find(topSid());
  if (topSid() == 0 || it == bulletins_.end() || it->second.empty()) return;
  auto line = std::make_shared<ChannelText>();
  line->category = ChannelText::kCategoryBulletin;
  line->name = "欢迎来到" + std::to_string(asid()) + "频道";
  line->content = it->second;
  // Added as a local line, so it is announced at once and does not wait for the text timer.
  addChannelText(line, true);
}

// ---------------------------------------------------------------------------------------------------------
// Speaker queue.

int ChannelModel::checkIfCanJoinMicQueu() {
  // The answer is 0 for yes, 2 for a visitor who may not queue, 3 for a closed queue and 4 for no
  // channel; joinMicQueu adds 1 for a request that was not sent.
  platform::assertMainThread();
  auto info = curChannelInfo();
  if (!info) return 4;
  const int32_t role = myRole();
  // While the channel's detail has not arrived, visitors are treated as not allowed to queue.
  const bool guestsMayQueue = info->detail() && info->detail()->guestCanJoinMicqueue;
  if (role <= kHighestVisitorRole && !guestsMayQueue) return 2;
  // A role above 255 joins even a closed queue. With the queue closed, role 255 gets 3 and role
  // 256 gets 0.
  if (role > kQueueAnywayRole) return 0;
  return info->micqueuInfo()->isDisabled ? 3 : 0;
}

int ChannelModel::joinMicQueu() {
  platform::assertMainThread();
  const int check = checkIfCanJoinMicQueu();
  if (check != 0) return check;
  // The own user is not put into the queue here; that happens when onSessionMicqueueJoin names
  // him.
  return core_->wrapper().sendSessionMicqueueJoin(sid(), myUid()) ? 0 : 1;
}

bool ChannelModel::leaveMicQueu() {
  platform::assertMainThread();
  auto info = curChannelInfo();
  if (!info || !core_->wrapper().sendSessionMicqueueLeave(sid(), myUid())) return false;
  // Leaving shows at once, without waiting for the front end. If its notice names the user later,
  // removeFromMicqueue no longer finds him and changes nothing.
  removeFromMicqueue(info, myUid());
  micqueueChanged(info);
  return true;
}

int ChannelModel::selfPositionInMicqueue() {
  platform::assertMainThread();
  auto info = curChannelInfo();
  // A position exists only in a channel of the queue style, and it counts from 0: second in the
  // queue gives 1. Otherwise the answer is kNotInMicqueue.
  if (!info || !info->detail() || info->detail()->style != kStyleMicqueue) return kNotInMicqueue;
  const auto& queue = info->micqueueUsers();
  auto it = std::find(queue.begin(), queue.end(), myUid());
  if (it == queue.end()) return kNotInMicqueue;
  return int(it - queue.begin());
}

uint32_t ChannelModel::firstMicqueueRemainTime() const {
  platform::assertMainThread();
  auto info = curChannelInfo();
  if (!info || info->micqueueUsers().empty()) return 0;
  return info->micqueuInfo()->remainTime();
}

uint32_t ChannelModel::firstMicqueueFlowerCount() const {
  platform::assertMainThread();
  auto info = curChannelInfo();
  if (!info || info->micqueueUsers().empty()) return 0;
  // The record is looked up directly, because a const method cannot use roomUser, which adds
  // unknown users. A first speaker without a record counts 0 flowers.
  auto it = users_.find(info->micqueueUsers().front());
  return it == users_.end() ? 0 : it->second->micqueueFlowerCount;
}

// The current sub-channel's node when the notice is about it; else nothing (logged).
std::shared_ptr<ChannelBaseInfo> ChannelModel::micqueueChannel(uint32_t subsid) {
  // Several handlers below share this test, so a late notice about a sub-channel the user has left
  // does not touch the queue he sees now.
  if (topSid() == 0 || sid() == 0 || subsid != sid()) {
    logInfo("ChannelModel::micqueueChannel", "speaker queue notice for %u while in %u, ignored", subsid,
            sid());
    return nullptr;
  }
  return node(subsid);
}

void ChannelModel::micqueueChanged(const std::shared_ptr<ChannelBaseInfo>& info) {
  (void)info;
  // Handlers call this after the queue and its times are in place: receivers read them during the
  // post, and the timer and the right to speak are derived from them right after.
  post(kChannelMicqueueChangedNotification);
  updateMicqueueTimer();
  refreshCanTakeMic();
}

// Takes the user out of the queue; the chorus goes with the first user, else the user leaves it.
void ChannelModel::removeFromMicqueue(const std::shared_ptr<ChannelBaseInfo>& info, uint32_t uid) {
  // Works on a copy and hands it back through setMicqueueUsers. The queue itself is not announced
  // here, so a caller that removes several users can announce once at the end.
  auto queue = info->micqueueUsers();
  auto it = std::find(queue.begin(), queue.end(), uid);
  if (it == queue.end()) return;
  const bool wasFirst = it == queue.begin();
  queue.erase(it);
  info->setMicqueueUsers(std::move(queue));
  const auto before = sessionChorusList_.size();
  // With queue 7, 8, 9 and chorus 8, 9, removing 7 empties the chorus, while removing 8 leaves 9
  // in it. Whether he was first is noted above, before the erase makes the iterator invalid.
  if (wasFirst)
    sessionChorusList_.clear();
  else
    sessionChorusList_.erase(std::remove(sessionChorusList_.begin(), sessionChorusList_.end(), uid),
                             sessionChorusList_.end());
  // Comparing the sizes shows whether anyone left the chorus, so removing a user who did not sing
  // along posts nothing.
  if (sessionChorusList_.size() != before) post(kSessionChorusListChanged);
}

void ChannelModel::updateMicqueueTimer() {
  auto info = curChannelInfo();
  // The tick is needed only while a shown number can change: someone is first, the queue is not on
  // hold, listening is not paused and time is left. A change to any of these must be followed by a
  // call to this method.
  const bool run = info && !info->micqueueUsers().empty() && !info->micqueuInfo()->isMute() && !suspended_ &&
                   info->micqueuInfo()->remainTime() > 0;
  auto& loop = platform::RunLoop::main();
  // Safe to call repeatedly: a timer already waiting is left to run, so frequent notices do not
  // push the next tick away.
  if (run && !micqueueTimer_) {
    micqueueTimer_ = loop.postAfter(kMicqueueTick, [this] {
      // The id is cleared before the tick is handled; with it still set, updateMicqueueTimer would
      // think a timer is waiting and the countdown would stop after one tick.
      micqueueTimer_.reset();
      onMicqueueTick();
    });
  } else if (!run && micqueueTimer_) {
    loop.cancel(*micqueueTimer_);
    micqueueTimer_.reset();
  }
}

// The seconds left follow from the turn's end; the tick only tells the screens to show them again.
void ChannelModel::onMicqueueTick() {
  if (curChannelInfo()) post(kChannelMicqueueTimeChangedNotification);
  // The timer fires once, so the next tick is set here as long as the conditions still hold. When
  // the time reaches 0 the ticking ends, but the first user stays until a notice removes him.
  updateMicqueueTimer();
}

void ChannelModel::onSessionMicqueueDisable(const KvProtos::SessionMicqueueDisable& m) {
  platform::assertMainThread();
  if (!m.has_subsid() || !m.has_disabled() || topSid() == 0) return;
  // The closed flag is kept for whichever sub-channel the notice names, so it is right when the
  // user enters it later; the announcements below are for the current one alone.
  auto info = node(m.subsid());
  if (info->micqueuInfo()->isDisabled == m.disabled()) return;
  info->micqueuInfo()->isDisabled = m.disabled();
  if (m.subsid() != sid()) return;
  post(kChannelMicqueueForbiddenNotification);
  micqueueChanged(info);
}

void ChannelModel::onSessionMicqueueDrag(const KvProtos::SessionMicqueueDrag& m) {
  platform::assertMainThread();
  if (!m.has_subsid() || !m.has_uid()) return;
  auto info = micqueueChannel(m.subsid());
  if (!info) return;
  // A user already queued keeps his place, and a new one goes to the end. The announcement follows
  // either way.
  if (!contains(info->micqueueUsers(), m.uid())) {
    auto queue = info->micqueueUsers();
    queue.push_back(m.uid());
    info->setMicqueueUsers(std::move(queue));
  }
  micqueueChanged(info);
}

void ChannelModel::onSessionMicqueueLeave(const KvProtos::SessionMicqueueLeave& m) {
  platform::assertMainThread();
  if (!m.has_subsid()) return;
  auto info = micqueueChannel(m.subsid());
  if (!info) return;
  // All the users are removed first and the queue is announced once; the chorus may be announced
  // in between.
  for (uint32_t uid : m.uids()) removeFromMicqueue(info, uid);
  micqueueChanged(info);
}

void ChannelModel::onSessionMicqueueJoin(const KvProtos::SessionMicqueueJoin& m) {
  platform::assertMainThread();
  if (!m.has_subsid()) return;
  auto info = micqueueChannel(m.subsid());
  if (!info) return;
  auto queue = info->micqueueUsers();
  bool self = false;
  for (uint32_t uid : m.uids()) {
    // The own user is noted even if he was in the queue already, so the notification about his own
    // joining follows any notice that names him.
    self = self || uid == myUid();
    // The test runs against the growing copy, so a user named twice in one notice is added once.
    if (!contains(queue, uid)) queue.push_back(uid);
  }
  info->setMicqueueUsers(std::move(queue));
  micqueueChanged(info);
  // Posted last, when the queue already holds the user and the right to speak has been worked out.
  if (self) post(kChannelMicqueueSelfJoinNotification);
}

void ChannelModel::onSessionMicqueueKick(const KvProtos::SessionMicqueueKick& m) {
  platform::assertMainThread();
  // The live is told before the checks for the sub-channel, so the notice about it does not depend
  // on the queue being the one shown.
  onOwnLiveQueueNotice(kLiveTerminatedKicked, m.uid(), m.admin_uid());
  if (!m.has_subsid() || !m.has_uid()) return;
  auto info = micqueueChannel(m.subsid());
  if (!info) return;
  removeFromMicqueue(info, m.uid());
  micqueueChanged(info);
}

void ChannelModel::onSessionMicqueueKickAll(const KvProtos::SessionMicqueueKickAll& m) {
  platform::assertMainThread();
  onOwnLiveQueueNotice(kLiveTerminatedQueueCleared, myUid(), m.admin_uid());
  if (!m.has_subsid()) return;
  auto info = micqueueChannel(m.subsid());
  if (!info) return;
  info->setMicqueueUsers({});
  // With the queue empty there is no first user left for a chorus to go with.
  if (!sessionChorusList_.empty()) {
    sessionChorusList_.clear();
    post(kSessionChorusListChanged);
  }
  micqueueChanged(info);
}

void ChannelModel::onSessionMicqueueDoubleTime(const KvProtos::SessionMicqueueDoubleTime& m) {
  platform::assertMainThread();
  if (!m.has_subsid() || !m.has_remain_time()) return;
  auto info = micqueueChannel(m.subsid());
  if (!info) return;
  // The notice brings the new number of seconds left, not an amount to add: with 20 s left and 300
  // in the notice, the countdown goes on from 300.
  info->micqueuInfo()->setRemainTime(m.remain_time());
  micqueueChanged(info);
}

void ChannelModel::onSessionMicqueueMute(const KvProtos::SessionMicqueueMute& m) {
  platform::assertMainThread();
  if (!m.has_subsid() || !m.has_muted()) return;
  auto info = micqueueChannel(m.subsid());
  if (!info) return;
  // Compared before the flag is overwritten, so a repeated hold or release is not announced as a
  // change of the hold. The queue announcement at the end follows regardless.
  const bool changed = info->micqueuInfo()->isMute() != m.muted();
  // A hold keeps the countdown where it stood; a release takes the time left that the notice gives.
  info->micqueuInfo()->setIsMute(m.muted());
  // The time is set after the hold is lifted. A time that comes with a hold is left unused.
  if (!m.muted() && m.has_remain_time()) info->micqueuInfo()->setRemainTime(m.remain_time());
  if (changed) post(kChannelMicqueueMuteNotification);
  micqueueChanged(info);
}

void ChannelModel::onSessionMicqueueMove(const KvProtos::SessionMicqueueMove& m) {
  platform::assertMainThread();
  if (!m.has_subsid() || !m.has_uid() || !m.has_down()) return;
  auto info = micqueueChannel(m.subsid());
  if (!info) return;
  auto queue = info->micqueueUsers();
  auto it = std::find(queue.begin(), queue.end(), m.uid());
  if (it == queue.end()) return;
  const size_t at = size_t(it - queue.begin());
  // Moves the user by one place: in 5, 6, 7 moving 6 down gives 5, 7, 6. The first cannot go up
  // nor the last down, and such a notice ends without an announcement.
  if (m.down() && at + 1 < queue.size())
    std::swap(queue[at], queue[at + 1]);
  else if (!m.down() && at > 0)
    std::swap(queue[at], queue[at - 1]);
  else
    return;
  info->setMicqueueUsers(std::move(queue));
  micqueueChanged(info);
}

void ChannelModel::onSessionMicqueueTurn(const KvProtos::SessionMicqueueTurn& m) {
  platform::assertMainThread();
  if (!m.has_subsid() || !m.has_uid() || !m.has_total_time()) return;
  auto info = micqueueChannel(m.subsid());
  if (!info) return;
  auto queue = info->micqueueUsers();
  auto it = std::find(queue.begin(), queue.end(), m.uid());
  // The users before the new speaker have had their turn and drop out: with 5, 6, 7 a turn for 6
  // gives 6, 7. A speaker not in the queue is put in front, so 9 gives 9, 5, 6, 7.
  if (it == queue.end())
    queue.insert(queue.begin(), m.uid());
  else
    queue.erase(queue.begin(), it);
  info->setMicqueueUsers(std::move(queue));
  info->micqueuInfo()->totoalTime = m.total_time();
  // A new turn begins with its whole time left.
  info->micqueuInfo()->setRemainTime(m.total_time());
  // The chorus belonged to the previous turn and does not pass on to the next speaker.
  if (!sessionChorusList_.empty()) {
    sessionChorusList_.clear();
    post(kSessionChorusListChanged);
  }
  micqueueChanged(info);
}

void ChannelModel::onSessionMicqueueTimeout(const KvProtos::SessionMicqueueTimeout& m) {
  platform::assertMainThread();
  onOwnLiveQueueNotice(kLiveTerminatedTimeOver, m.uid(), std::nullopt);
  if (!m.has_subsid() || !m.has_uid()) return;
  auto info = micqueueChannel(m.subsid());
  if (!info) return;
  auto queue = info->micqueueUsers();
  auto it = std::find(queue.begin(), queue.end(), m.uid());
  // If the user has gone already, nothing is changed or announced, so a late timeout does not cost
  // the next speaker his place.
  if (it == queue.end()) return;
  // Drops the user whose time is over together with anyone still listed before him: 5, 6, 7 with a
  // timeout for 6 leaves 7.
  queue.erase(queue.begin(), it + 1);
  info->setMicqueueUsers(std::move(queue));
  if (!sessionChorusList_.empty()) {
    sessionChorusList_.clear();
    post(kSessionChorusListChanged);
  }
  micqueueChanged(info);
}

void ChannelModel::onSessionMicqueueTop(const KvProtos::SessionMicqueueTop& m) {
  platform::assertMainThread();
  if (!m.has_subsid() || !m.has_uid()) return;
  auto info = micqueueChannel(m.subsid());
  if (!info) return;
  auto queue = info->micqueueUsers();
  auto it = std::find(queue.begin(), queue.end(), m.uid());
  // The first user keeps the microphone and the second is already there; anyone else, queued or not,
  // goes right behind the first (a queue of at most one simply gains him at its end).
  if (it != queue.end()) {
    // In 1, 2, 3, 4 a notice for 4 gives 1, 4, 2, 3, while one for 1 or 2 ends here.
    if (it - queue.begin() < 2) return;
    queue.erase(it);
  }
  // The minimum keeps the place within the queue: an empty queue has no second place, so the user
  // is inserted at 0 there.
  queue.insert(queue.begin() + std::min<ptrdiff_t>(1, ptrdiff_t(queue.size())), m.uid());
  info->setMicqueueUsers(std::move(queue));
  micqueueChanged(info);
}

void ChannelModel::onSessionMicqueueListNotify(const KvProtos::SessionMicqueueListNotify& m) {
  platform::assertMainThread();
  if (!m.has_subsid() || !m.has_info()) return;
  auto info = micqueueChannel(m.subsid());
  if (!info) return;
  const auto& in = m.info();
  auto state = info->micqueuInfo();
  // What changes is worked out before the new flags are stored, since afterwards there is nothing
  // left to compare with. A flag missing from the notice keeps its value.
  const bool muteChanged = in.has_muted() && state->isMute() != in.muted();
  const bool disableChanged = in.has_disabled() && state->isDisabled != in.disabled();
  if (in.has_muted()) state->setIsMute(in.muted());
  if (in.has_disabled()) state->isDisabled = in.disabled();
  const uint32_t total = in.total_time();
  const uint32_t elapsed = in.elapsed_time();
  state->totoalTime = total;
  // A total of 300 with 120 elapsed leaves 180. More elapsed than total gives 0 and not a huge
  // unsigned number.
  state->setRemainTime(total > elapsed ? total - elapsed : 0);
  // 0 stands for an empty queue. The chorus is dropped only if the first user differs, so a fresh
  // copy of the same queue does not break up the singers.
  const uint32_t oldFirst = info->micqueueUsers().empty() ? 0 : info->micqueueUsers().front();
  info->setMicqueueUsers(std::vector<uint32_t>(in.uids().begin(), in.uids().end()));
  const uint32_t newFirst = info->micqueueUsers().empty() ? 0 : info->micqueueUsers().front();
  if (newFirst != oldFirst && !sessionChorusList_.empty()) {
    sessionChorusList_.clear();
    post(kSessionChorusListChanged);
  }
  // The notifications go out after flags, times and queue are all stored, so a receiver reading
  // the model sees one consistent state.
  if (muteChanged) post(kChannelMicqueueMuteNotification);
  if (disableChanged) post(kChannelMicqueueForbiddenNotification);
  micqueueChanged(info);
}

void ChannelModel::onSessionMicqueueAck(const KvProtos::SessionMicqueueAck& m) {
  platform::assertMainThread();
  if (!m.has_subsid() || !m.has_info()) return;
  auto info = micqueueChannel(m.subsid());
  if (!info) return;
  const auto& in = m.info();
  auto state = info->micqueuInfo();
  const bool muteChanged = in.has_muted() && state->isMute() != in.muted();
  // As in the list notice, the comparisons come before the flags are stored, and a flag the answer
  // leaves out stays as it was.
  const bool disableChanged = in.has_disabled() && state->isDisabled != in.disabled();
  if (in.has_muted()) state->setIsMute(in.muted());
  if (in.has_disabled()) state->isDisabled = in.disabled();
  state->totoalTime = in.total_time();
  state->setRemainTime(in.total_time());
  const uint32_t oldFirst = info->micqueueUsers().empty() ? 0 : info->micqueueUsers().front();
  info->setMicqueueUsers(std::vector<uint32_t>(in.uids().begin(), in.uids().end()));
  const uint32_t newFirst = info->micqueueUsers().empty() ? 0 : info->micqueueUsers().front();
  // The same first speaker keeps his chorus when the queue is merely fetched again, as happens
  // after a listening pause or a return to the foreground.
  if (newFirst != oldFirst && !sessionChorusList_.empty()) {
    sessionChorusList_.clear();
    post(kSessionChorusListChanged);
  }
  if (muteChanged) post(kChannelMicqueueMuteNotification);
  if (disableChanged) post(kChannelMicqueueForbiddenNotification);
  micqueueChanged(info);
}

void ChannelModel::onCardMicqueueNotify(const KvProtos::CardMicqueueNotify& m) {
  platform::assertMainThread();
  if (!m.has_uid() || !m.has_count() || topSid() == 0) return;
  // A record made here does not go through roomUser, so a flower count alone queues no record
  // query for the user.
  auto& user = users_[m.uid()];
  if (!user) {
    user = std::make_shared<ChannelUserInfo>();
    user->uid = m.uid();
  }
  user->micqueueFlowerCount = m.count();
  // At most one announcement a second; a count arriving sooner is announced when the second is up.
  if (flowerPostTimer_) return;
  const int64_t now = nowMs();
  if (lastFlowerPostMs_ && now - *lastFlowerPostMs_ < kFlowerPostSpacingMs) {
    // With the last announcement at 10000 ms and a count at 10400, the wait is 0.6 s.
    const double wait = double(kFlowerPostSpacingMs - (now - *lastFlowerPostMs_)) / 1000.0;
    flowerPostTimer_ = platform::RunLoop::main().postAfter(wait, [this] {
      flowerPostTimer_.reset();
      lastFlowerPostMs_ = nowMs();
      postWithoutSender(kChannelMicqueueSingerFlowerChangedNotification);
    });
    return;
  }
  lastFlowerPostMs_ = now;
  postWithoutSender(kChannelMicqueueSingerFlowerChangedNotification);
}

// ---------------------------------------------------------------------------------------------------------
// Speaking and chorus.

int ChannelModel::takeMicStatus() {
  platform::assertMainThread();
  auto info = curChannelInfo();
  if (topSid() == 0 || !info || !info->detail()) return kMicNoChannel;
  // A barred voice is tested before the role, so a high role does not lift it.
  if (voiceBarred_.count(sid())) return kMicVoiceBarred;
  const int32_t role = myRole();
  // From role 150 on the style of the channel, a hold on the queue and the guest rules no longer
  // matter, which is why this comes before them.
  if (role >= kFreeSpeakerRole) return kMicFree;
  const auto& detail = *info->detail();
  if (detail.style == kStyleChairman) return kMicChairman;
  if (detail.style == kStyleMicqueue) {
    // A hold silences the first user and his chorus too, so it is tested before the place in the
    // queue.
    if (info->micqueuInfo()->isMute()) return kMicQueueMuted;
    const auto& queue = info->micqueueUsers();
    const uint32_t me = myUid();
    // The first user and those in his chorus may speak. With queue 5, 6, 7 and chorus 7, users 5
    // and 7 are free and 6 is not.
    if ((!queue.empty() && queue.front() == me) || contains(sessionChorusList_, me)) return kMicFree;
    return kMicNotFirst;
  }
  // Reached only by channels that are neither of the chairman nor of the queue style.
  if (role <= kHighestVisitorRole && detail.guestCannotSpeak) return kMicGuestsSilent;
  return kMicFree;
}

void ChannelModel::refreshCanTakeMic() {
  const bool can = takeMicStatus() == kMicFree;
  // Called after many kinds of change; only a real difference in the right to speak is acted on
  // and announced.
  if (can == canTakeMic_) return;
  // Stored before the speaking is stopped, so receivers of the notification that stopping sends
  // already find the new value.
  canTakeMic_ = can;
  // A user who may no longer speak (he left the queue, his turn ended, a manager held the queue or barred
  // his voice) stops speaking: the speak button that would close his microphone is gone with the right.
  if (!can) stopOwnSpeaking();
  postWithoutSender(kChannelCanTakeMicChangedNotification);
}

bool ChannelModel::startSpeak() {
  platform::assertMainThread();
  // The right is worked out afresh, since something it depends on may have changed without a call
  // to refreshCanTakeMic.
  refreshCanTakeMic();
  if (!canTakeMic_) return false;
  // The user is shown and counted as speaking only after the microphone has opened, so a failure
  // here leaves nothing to undo.
  if (!core_->openMic()) return false;
  setSpeaking(myUid(), true);
  StatisticModel::sharedObject().channelStartSpeak();
  return true;
}

void ChannelModel::stopSpeak() {
  platform::assertMainThread();
  StatisticModel::sharedObject().channelStopSpeak();
  core_->closeMic();
  setSpeaking(myUid(), false);
}

void ChannelModel::stopOwnSpeaking() {
  // The test keeps stopSpeak, with its entry in the statistics, from running for a user who is not
  // speaking. That lets the pause, the lost right and the closed device all call this without
  // checking.
  if (isUserSpeaking(myUid())) stopSpeak();
}

bool ChannelModel::isUserSpeaking(uint32_t uid) const { return contains(speakingUsers_, uid); }

void ChannelModel::setSpeaking(uint32_t uid, bool speaking) {
  // Two lists are kept: speakingUsers_ holds those speaking right now, in any style of channel,
  // while the free-talk list further down keeps a user after he stops, with his flag off.
  auto it = std::find(speakingUsers_.begin(), speakingUsers_.end(), uid);
  const bool was = it != speakingUsers_.end();
  if (speaking && !was) speakingUsers_.push_back(uid);
  if (!speaking && was) speakingUsers_.erase(it);
  if (speaking != was) {
    platform::Value::Dictionary info;
    info[kChannelUserSpeakingUidKey] = number(uid);
    info[kChannelUserSpeakingResultKey] = platform::Value(speaking);
    post(kChannelUserSpeakingChangedNotification, platform::Value(std::move(info)));
  }
  auto channel = curChannelInfo();
  // The free-talk list is filled in channels of the free style alone.
  if (!channel || !channel->detail() || channel->detail()->style != kStyleFree) return;
  auto entry = std::find_if(freeStyleSpeakingUserList_.begin(), freeStyleSpeakingUserList_.end(),
                            [&](const auto& e) { return uint32_t(e->uid) == uid; });
  bool changed = false;
  if (entry == freeStyleSpeakingUserList_.end()) {
    // Someone who stops without having been listed is not added; only speaking brings a user into
    // the list.
    if (speaking) {
      auto fresh = std::make_shared<ChannelFreeStyleSpeakingUserInfo>();
      fresh->uid = int32_t(uid);
      fresh->isSpeaking = true;
      freeStyleSpeakingUserList_.push_back(fresh);
      changed = true;
    }
  } else if ((*entry)->isSpeaking != speaking) {
    (*entry)->isSpeaking = speaking;
    changed = true;
  }
  if (changed) post(kChannelFreeTalkUserListChangedNotification);
}

void ChannelModel::onChannelAudioStreamStarted(uint32_t uid) {
  platform::assertMainThread();
  // A stream reported when the user is in no channel would mark someone as speaking in a room that
  // is gone, so it is dropped.
  if (topSid() == 0) return;
  setSpeaking(uid, true);
}

void ChannelModel::onChannelAudioStreamStopped(uint32_t uid) {
  platform::assertMainThread();
  if (topSid() == 0) return;
  setSpeaking(uid, false);
}

void ChannelModel::onChannelMicClosed() {
  platform::assertMainThread();
  logInfo("ChannelModel::onChannelMicClosed", "the device closed the microphone");
  // The usual stop runs from here, so the speaking mark and the statistics agree with the closed
  // device.
  stopOwnSpeaking();
}

void ChannelModel::onSessionChorusInvited(const KvProtos::SessionChorusInvited& m) {
  platform::assertMainThread();
  if (!m.has_subsid() || !m.has_first_mic_uid()) return;
  auto info = micqueueChannel(m.subsid());
  // An invitation counts only if it comes from the user who is first now; one from a speaker whose
  // turn has ended is dropped.
  if (!info || info->micqueueUsers().empty() || info->micqueueUsers().front() != m.first_mic_uid()) return;
  post(kSessionChorusInviteNotification);
}

void ChannelModel::sendResponseToChorusInvite(int response) {
  platform::assertMainThread();
  auto info = curChannelInfo();
  // The answer is addressed to the first user of the queue, so without a queue there is nobody to
  // send it to.
  if (!info || info->micqueueUsers().empty()) {
    logError("ChannelModel::sendResponseToChorusInvite", "no speaker queue to answer for");
    return;
  }
  core_->wrapper().sendSessionChorusInvitedResponse(sid(), info->micqueueUsers().front(), response);
}

void ChannelModel::onSessionChorusListChanged(const KvProtos::SessionChorusListChanged& m) {
  platform::assertMainThread();
  if (!m.has_subsid() || !m.has_first_mic_uid()) return;
  auto info = micqueueChannel(m.subsid());
  // As with the invitation, a list for a speaker who is no longer first is ignored, because the
  // chorus has been cleared or belongs to the next one.
  if (!info || info->micqueueUsers().empty() || info->micqueueUsers().front() != m.first_mic_uid()) return;
  const int32_t type = m.change_type();
  std::vector<uint32_t> listed(m.uids().begin(), m.uids().end());
  if (type == kChorusReplace) {
    // The list is rebuilt one by one instead of being copied, so a user named twice sings along
    // once.
    sessionChorusList_.clear();
    for (uint32_t uid : listed)
      if (!contains(sessionChorusList_, uid)) sessionChorusList_.push_back(uid);
  } else if (type == kChorusAdd) {
    for (uint32_t uid : listed)
      if (!contains(sessionChorusList_, uid)) sessionChorusList_.push_back(uid);
  } else if (type == kChorusRemove) {
    for (uint32_t uid : listed)
      sessionChorusList_.erase(std::remove(sessionChorusList_.begin(), sessionChorusList_.end(), uid),
                               sessionChorusList_.end());
  } else {
    // A type that is none of the three changes nothing and posts nothing.
    return;
  }
  bool queueGrew = false;
  // Singers who join the chorus also take a place in the queue if they have none: queue 5, 6 with
  // 6, 8 added gives queue 5, 6, 8 and chorus 6, 8. Leaving the chorus does not take a user out of
  // the queue.
  if (type != kChorusRemove) {
    auto queue = info->micqueueUsers();
    for (uint32_t uid : listed)
      if (!contains(queue, uid)) {
        queue.push_back(uid);
        queueGrew = true;
      }
    if (queueGrew) info->setMicqueueUsers(std::move(queue));
  }
  post(kSessionChorusListChanged);
  // micqueueChanged works out the right to speak itself; if the queue stayed the same, this has to
  // be done here, because being in the chorus alone can give or take it.
  if (queueGrew)
    micqueueChanged(info);
  else
    refreshCanTakeMic();
}

// ---------------------------------------------------------------------------------------------------------
// Text.

size_t ChannelModel::textLengthForSending(const std::string& text) {
  // Plain text is measured in UTF-16 units, so a Chinese character of three UTF-8 bytes counts 1.
  // Text with the "/{" mark is measured by SmileyUtil.
  if (text.find("/{") == std::string::npos) return utf16Length(text);
  return SmileyUtil::logicalLength(text);
}

int ChannelModel::sendText(const std::string& text, uint32_t* waitingSeconds) {
  platform::assertMainThread();
  const size_t length = textLengthForSending(text);
  // An empty text is turned down without a line in the room, unlike the refusals below.
  if (length == 0) return kTextEmpty;
  auto info = curChannelInfo();
  const auto detail = info ? info->detail() : nullptr;
  const int32_t role = myRole();
  const bool guest = role <= kHighestGuestRole;
  const int32_t mode = info ? info->textMode() : 0;
  // A refusal shows its reason as a red line in the user's own room and hands the code back to the
  // caller; nothing is sent.
  auto refuse = [&](int code, const std::string& message) {
    addLocalLine(message, ChannelText::kCategoryWarning, refusalColor());
    return code;
  };
  // The bar on a user's text comes first and holds for high roles too; the channel's text mode is
  // passed over from role 150 on.
  if (textBarred_.count(sid())) return refuse(kTextBarred, localized("AccountIsForbiddenTalkInChannel"));
  if (mode == kTextModeDisabled && role < kFreeSpeakerRole)
    return refuse(kTextDisabled, localized("ChannelTalkForbidden"));
  if (mode == kTextModeGuestsDisabled && guest)
    return refuse(kTextGuestsSilent, localized("VisitorTalkInChannelForbidden"));
  const int64_t now = nowMs();
  // The length limit and the first wait apply to guests alone, meaning roles up to 25, and only if
  // the channel has switched them on. A limit of 0 or less is no limit.
  if (guest && detail && detail->guestLimitEnabled) {
    const int32_t maxLength = detail->guestMaxTextLength;
    if (maxLength > 0 && length > size_t(maxLength))
      return refuse(kTextGuestTooLong, localized("VisitorTalkTooLong", {maxLength}));
    const int32_t waitMinutes = detail->guestInitialWaitTime;
    if (waitMinutes > 0) {
      // Until the join is confirmed no time counts as waited, so the guest faces the full wait.
      const int64_t waited = joinConfirmedMs_ ? now - *joinConfirmedMs_ : 0;
      const int64_t left = int64_t(waitMinutes) * 60000 - waited;
      if (left > 0) {
        // With a wait of 2 minutes and 30.5 s gone, 89500 ms are left. That rounds up to 90 s, and
        // the line is given 2, 1 and 30: the rule, then minutes and seconds left.
        const uint32_t seconds = ceilSeconds(left);
        if (waitingSeconds) *waitingSeconds = seconds;
        return refuse(kTextGuestMustWait, localized("VisitorMustWaitToTalkInChannel",
                                                    {waitMinutes, int(seconds / 60), int(seconds % 60)}));
      }
    }
  }
  // The spacing between texts binds guests, and members as well unless the rule is for guests
  // only; from role 150 on it does not apply. The first text in the room has no earlier one to
  // keep away from.
  if (role < kFreeSpeakerRole && detail && detail->textLimitEnabled && detail->textLimitInterval > 0 &&
      (guest || !detail->textLimitGuestOnly) && lastTextMs_) {
    // With an interval of 5 s and the last text 3.2 s ago, 1800 ms are left and 2 s are told.
    const int64_t left = int64_t(detail->textLimitInterval) * 1000 - (now - *lastTextMs_);
    if (left > 0) {
      const uint32_t seconds = ceilSeconds(left);
      if (waitingSeconds) *waitingSeconds = seconds;
      return refuse(kTextTooFrequent, localized("ChannelTalkTooFrequently", {int(seconds)}));
    }
  }
  auto me = ownUser();
  const std::string nickname = me ? me->nickname : std::string();
  // If the send fails no line is added and the time of the last text stays, so the user can try
  // again at once.
  if (!core_->sendText(text, nickname)) return kTextNotSent;
  auto line = std::make_shared<ChannelText>();
  line->category = ChannelText::kCategoryChat;
  line->name = nickname;
  line->content = text;
  line->myColor = ownLineColor();
  addChannelText(line, true, true);
  // Set only for a text that went out: refused attempts do not lengthen the wait.
  lastTextMs_ = now;
  if (auto heartbeat = StatisticModel::sharedObject().heartbeatStatisticInfo())
    heartbeat->setSmn(heartbeat->smn() + 1);
  return kTextSent;
}

void ChannelModel::addChannelText(std::shared_ptr<ChannelText> line, bool local, bool sendByMe) {
  while (channelTexts_.size() >= kMaxChannelTexts) channelTexts_.erase(channelTexts_.begin());
  // The oldest lines are dropped before this one goes in, so the list does not grow beyond
  // kMaxChannelTexts.
  channelTexts_.push_back(std::move(line));
  // A line made on this device is announced at once. Lines from others are gathered until the
  // timer fires, so a burst of them costs one notification.
  if (local) {
    announceTexts(sendByMe);
    return;
  }
  textsPending_ = true;
  // The first line of a burst sets the timer and later ones do not move it, so a steady flow of
  // text cannot hold the announcement back.
  if (!textTimer_)
    textTimer_ = platform::RunLoop::main().postAfter(kTextAnnounceDelay, [this] {
      textTimer_.reset();
      // A local line in between has announced the waiting ones along with itself and cleared the
      // mark, and then the timer has nothing to tell.
      if (textsPending_) announceTexts(false);
    });
}

void ChannelModel::addLocalLine(const std::string& content, int32_t category, platform::Color color) {
  auto line = std::make_shared<ChannelText>();
  line->category = category;
  line->content = content;
  line->myColor = color;
  addChannelText(line, true);
}

void ChannelModel::announceTexts(bool sendByMe) {
  textsPending_ = false;
  platform::Value::Dictionary info;
  info[kChannelTextSendByMeKey] = platform::Value(sendByMe);
  postWithoutSender(kChannelTextChangedNotification, platform::Value(std::move(info)));
}

void ChannelModel::clearChannelTexts() {
  channelTexts_.clear();
  // Without the cancel, a timer set for lines that are now gone would stay and take in the lines
  // of the next sub-channel.
  if (textTimer_) platform::RunLoop::main().cancel(*textTimer_);
  textTimer_.reset();
  announceTexts(false);
}

void ChannelModel::setShowSuspendTip(bool show) {
  platform::assertMainThread();
  addLocalLine(localized(show ? "StartSuspendChannel" : "StopSuspendChannel"),
               show ? ChannelText::kCategorySuspended : ChannelText::kCategoryResumed,
               platform::Color::black());
}

void ChannelModel::onTextChatNotify(const KvProtos::TextChatNotify& notify) {
  platform::assertMainThread();
  const int32_t type = core_->storage().textChatType;
  // Only channels whose text goes through the front end show its lines; the others show the media's.
  if (type != 1 && type != 2) return;
  if (!notify.has_uid() || !notify.has_subsid() || !notify.has_text()) {
    logError("ChannelModel::onTextChatNotify", "text line without its user, channel or text, ignored");
    return;
  }
  if (sid() == 0 || notify.subsid() != sid()) return;
  if (notify.uid() == myUid()) return;  // the own line was added when it was sent
  auto line = std::make_shared<ChannelText>();
  line->category = ChannelText::kCategoryChat;
  // A sender whose record is not known yet leaves the line without a name; the text is shown all
  // the same.
  if (auto user = getUserInfo(notify.uid())) line->name = user->nickname;
  line->content = utf8FromChannelTextBytes(notify.text());
  addChannelText(line, false);
}

void ChannelModel::onChannelMediaText(const std::string& text, uint32_t uid,
                                      const std::optional<std::string>& nickname, uint32_t channelId) {
  platform::assertMainThread();
  const int32_t type = core_->storage().textChatType;
  // This is the counterpart of the test in onTextChatNotify: for a given type one of the two paths
  // shows the line, so it does not appear twice.
  if (type == 1 || type == 2) return;  // the front end's copy is shown
  if (sid() == 0 || channelId != sid() || uid == myUid()) return;
  auto line = std::make_shared<ChannelText>();
  line->category = ChannelText::kCategoryChat;
  // The name that came with the text is preferred, and the record is asked only without one.
  if (nickname)
    line->name = *nickname;
  else if (auto user = getUserInfo(uid))
    line->name = user->nickname;
  line->content = text;
  addChannelText(line, false);
}

void ChannelModel::setTextEnabled(bool on) {
  platform::assertMainThread();
  textEnabled_ = on;
  // The wish is kept even outside a channel. Inside one the core is also told whether listening is
  // paused, since both settings bear on the text.
  if (topSid() != 0) core_->switchText(on, suspended_);
}

void ChannelModel::setVoiceEnabled(bool on) {
  platform::assertMainThread();
  voiceEnabled_ = on;
  if (topSid() != 0) core_->switchVoice(on);
}

void ChannelModel::onSubscribeSessionPushAck(const KvProtos::SubscribeSessionPushAck& ack) {
  platform::assertMainThread();
  if (ack.has_result() && ack.result() != 0)
    logError("ChannelModel::onSubscribeSessionPushAck", "Subscribe session push failed, result:%d",
             int(ack.result()));
}

void ChannelModel::onUpdateIgnorePushAck(const KvProtos::UpdateIgnorePushAck& ack) {
  platform::assertMainThread();
  // An answer without the ignore flag counts as push switched on.
  channelPushEnabled_ = !(ack.has_ignore() && ack.ignore());
}

// ---------------------------------------------------------------------------------------------------------
// The listening pause.

void ChannelModel::setIsSuspend(bool suspend) {
  platform::assertMainThread();
  // Asking for the present state ends here, so the stay is not cut in two and no notification goes
  // out.
  if (suspend == suspended_) return;
  const bool inChannel = topSid() != 0;
  // This must run before suspended_ changes, so that the time behind is closed under the old
  // state. It also has to leave staySid_ in place, because the new interval is opened from it
  // below.
  closeStay();  // the interval so far counts as it was spent
  suspended_ = suspend;
  if (suspend) {
    suspendStartMs_ = nowMs();
    if (inChannel) core_->suspendListening();
  } else {
    suspendStartMs_.reset();
    if (inChannel) {
      // The text setting is passed along, so a user who had switched text off does not get it back
      // by resuming.
      core_->resumeListening(textEnabled_);
      auto info = curChannelInfo();
      // A channel of the queue style is asked for its queue again, and onSessionMicqueueAck takes
      // in the answer.
      if (info && info->detail() && info->detail()->style == kStyleMicqueue)
        core_->wrapper().sendSessionMicqueueReq();
    }
  }
  if (inChannel && staySid_ != 0) openStay(staySid_);
  updateMicqueueTimer();
  // The own microphone is closed in both directions, on pausing as well as on resuming, so the
  // user has to start speaking again himself.
  stopOwnSpeaking();
  post(kChannelSuspendModeChangedNotification);
}

uint32_t ChannelModel::totalSuspendTime() const {
  platform::assertMainThread();
  if (!suspended_ || !suspendStartMs_) {
    logError("ChannelModel::totalSuspendTime", "listening is not suspended");
    return 0;
  }
  // Whole seconds, rounded down: 2999 ms gives 2. The total covers the present pause only, since
  // the start is set anew each time listening stops.
  return static_cast<uint32_t>(std::max<int64_t>(0, nowMs() - *suspendStartMs_) / 1000);
}

// A call pauses the channel and its end resumes it: the state before the call comes back, so a channel the
// user had paused himself stays paused.
void ChannelModel::pauseChannel() {
  platform::assertMainThread();
  logInfo("ChannelModel::pauseChannel", "pausing the channel for a call");
  if (topSid() == 0) {
    // A call that starts outside a channel leaves an empty entry, so that the resume at its end
    // takes this one and not the entry of another call.
    callPauses_.push_back(std::nullopt);
    return;
  }
  // The entries form a stack, which lets calls overlap. Listening, then two calls, stores false
  // and true; the first end restores true and stays paused, the second restores false and
  // listening resumes.
  callPauses_.push_back(suspended_);
  setIsSuspend(true);
}

void ChannelModel::resumeChannel() {
  platform::assertMainThread();
  logInfo("ChannelModel::resumeChannel", "the call ended");
  // A resume without an earlier pause has no state to restore and leaves the channel as it is.
  if (callPauses_.empty()) {
    logInfo("ChannelModel::resumeChannel", "no pause for a call to undo");
    return;
  }
  const std::optional<bool> before = callPauses_.back();
  callPauses_.pop_back();
  // An empty entry restores nothing, and neither does one whose channel the user has left during
  // the call.
  if (before && topSid() != 0) setIsSuspend(*before);
}

void ChannelModel::onApplicationBackground() {
  if (topSid() == 0) return;
  // While the app is in the background the front end is told to ignore the push for this user.
  core_->wrapper().sendUpdateIgnorePushReq(true);
}

void ChannelModel::onApplicationForeground() {
  if (topSid() == 0) return;
  // A user whose listening is paused keeps the push ignored on his return; the other case takes
  // back what onApplicationBackground asked for.
  if (!suspended_) core_->wrapper().sendUpdateIgnorePushReq(false);
  auto info = curChannelInfo();
  // The queue may have moved on in the background, so in a channel of the queue style it is
  // requested again.
  if (info && info->detail() && info->detail()->style == kStyleMicqueue)
    core_->wrapper().sendSessionMicqueueReq();
}
