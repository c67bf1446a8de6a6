// Flowers, VIP grades and nobles in the channel room.
#include <algorithm>
#include <cmath>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/channel/ChannelModel.h"

namespace {

int64_t nowMs() { return platform::Clock::current().monotonicMs(); }

}  // namespace

// Dropping the id after the cancel makes a second call do nothing, so scheduleFlowerGrowth may
// call this whether or not a timer is waiting.
void ChannelModel::OwnedTimer::cancel() {
  if (id) platform::RunLoop::main().cancel(*id);
  id.reset();
}

// A user the front end names who is not known yet gets a record with what arrives; his card and roles
// follow with the next batched record query.
std::shared_ptr<ChannelUserInfo> ChannelModel::roomUser(uint32_t uid) {
  if (auto it = users_.find(uid); it != users_.end()) return it->second;
  getUserInfo(uid);  // queues the record query
  auto user = std::make_shared<ChannelUserInfo>();
  user->uid = uid;
  // Later calls hand out this same object, which is what lets onSessionNobleNotify find a user in
  // the channel's list by comparing pointers.
  users_[uid] = user;
  return user;
}

// ---------------------------------------------------------------------------------------------------------
// Flowers. Ready flowers grow one per period up to the maximum; the front end's figures reset the count and
// the growth, and the growth of each further flower is counted here.

double ChannelModel::flowerCount() const {
  platform::assertMainThread();
  if (flowerReady_ >= flowerMax_) return flowerMax_;
  // Without a period nothing grows; leaving here also keeps the division below from dividing by
  // zero.
  if (flowerPeriod_ == 0) return flowerReady_;
  // The result has a fraction: with 3 ready, a maximum of 10 and a period of 60 s, it is 3.5 when
  // 30 s have passed since the growth start.
  const double grown = double(std::max<int64_t>(0, nowMs() - flowerGrowStartMs_)) / (flowerPeriod_ * 1000.0);
  return std::min<double>(flowerMax_, flowerReady_ + grown);
}

// The timer is set anew even when the count stays the same, because callers may just have moved
// the growth start, the period or the maximum. They must therefore set those fields before they
// call this.
void ChannelModel::setReadyFlowers(uint32_t ready) {
  const bool changed = ready != flowerReady_;
  flowerReady_ = ready;
  scheduleFlowerGrowth();
  if (changed) post(kChannelAvailiableFlowerChangedNofitification);
}

void ChannelModel::scheduleFlowerGrowth() {
  flowerTimer_.cancel();
  if (flowerPeriod_ == 0 || flowerReady_ >= flowerMax_) return;
  // A start at 10000 ms with a period of 60 s is due at 70000; at 55000 the wait is 15 s. A due
  // time already past gives a wait of 0.
  const int64_t dueMs = flowerGrowStartMs_ + int64_t(flowerPeriod_) * 1000;
  const double wait = double(std::max<int64_t>(0, dueMs - nowMs())) / 1000.0;
  flowerTimer_.id = platform::RunLoop::main().postAfter(wait, [this] {
    // This timer has fired, so its id is dropped before onFlowerGrown sets the next one;
    // scheduleFlowerGrowth would otherwise cancel an id that has already run.
    flowerTimer_.id.reset();
    onFlowerGrown();
  });
}

void ChannelModel::onFlowerGrown() {
  if (flowerPeriod_ == 0 || flowerReady_ >= flowerMax_) return;
  // The start moves by exactly one period, not to the present time, so a late timer loses no
  // growth: start 10000, period 60 s, fired at 70300 gives 70000, and the next flower is due at
  // 130000.
  flowerGrowStartMs_ += int64_t(flowerPeriod_) * 1000;
  setReadyFlowers(flowerReady_ + 1);
}

void ChannelModel::onFlowerConfigNotify(const KvProtos::FlowerConfigNotify& m) {
  platform::assertMainThread();
  if (m.has_grow_period()) flowerPeriod_ = m.grow_period();
  if (m.has_max_count()) flowerMax_ = m.max_count();
  // New settings start the growth of the current flower again from now. A notice without a ready
  // count keeps the present one.
  flowerGrowStartMs_ = nowMs();
  setReadyFlowers(m.has_ready_count() ? m.ready_count() : flowerReady_);
}

void ChannelModel::onFlowerSyncMyData(const KvProtos::FlowerSyncMyData& m) {
  platform::assertMainThread();
  if (m.has_remain_time()) {
    // What is left of the period says how long the next flower has been growing.
    const uint32_t grown = flowerPeriod_ > m.remain_time() ? flowerPeriod_ - m.remain_time() : 0;
    // With a period of 60 s and 45 s left, 15 s have grown and the start is put 15000 ms back. A
    // remainder longer than the period counts as no growth, which keeps the unsigned subtraction
    // from wrapping.
    flowerGrowStartMs_ = nowMs() - int64_t(grown) * 1000;
  }
  setReadyFlowers(m.has_ready_count() ? m.ready_count() : flowerReady_);
}

void ChannelModel::onFlowerChannelConfigNotify(const KvProtos::FlowerChannelConfigNotify& m) {
  platform::assertMainThread();
  if (!m.has_subsid() || !m.has_enabled()) {
    logError("ChannelModel::onFlowerChannelConfigNotify", "flower setting without channel or flag, ignored");
    return;
  }
  if (sid() == 0 || m.subsid() != sid()) return;
  if (m.enabled() == flowerAppEnabled_) return;
  flowerAppEnabled_ = m.enabled();
  post(kChannelFlowerAppEnableChangedNotification);
}

void ChannelModel::onFlowerGiftNotify(const KvProtos::FlowerGiftNotify& m) {
  platform::assertMainThread();
  logDebug("ChannelModel::onFlowerGiftNotify", "flower gifts: %d", m.gifts_size());
}

bool ChannelModel::sendFlower(uint32_t count) {
  platform::assertMainThread();
  auto info = curChannelInfo();
  const bool queued = info && !info->micqueueUsers().empty();
  // Only whole, ready flowers can be given, not the fraction flowerCount shows. They go to the
  // first user of the speaker queue, so an empty queue refuses.
  if (!queued || count == 0 || flowerReady_ < count) {
    logInfo("ChannelModel::sendFlower", "Try to send flower exceed availiable count");
    return false;
  }
  // A request that cannot be sent leaves before the count is touched and costs no flowers.
  if (!core_->wrapper().sendFlowerGiftReq(info->micqueueUsers().front(), count)) return false;
  // Growth stood at the maximum; it starts again with the first flower given away.
  if (flowerReady_ >= flowerMax_) flowerGrowStartMs_ = nowMs();
  setReadyFlowers(flowerReady_ - count);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// VIP grades and nobles.

void ChannelModel::onSessionVipList(const KvProtos::SessionVipList& m) {
  platform::assertMainThread();
  if (!m.has_subsid() || sid() == 0 || m.subsid() != sid()) return;
  bool freeTalker = false;
  for (const auto& vip : m.vip_infos()) {
    if (!vip.has_uid()) continue;
    auto user = roomUser(vip.uid());
    if (vip.has_vip_grade()) user->vipGrade = vip.vip_grade();
    if (vip.has_vip_type()) user->vipType = vip.vip_type();
    // One listed free talker is enough for a single announcement after the loop, however many
    // grades have changed.
    freeTalker =
        freeTalker || std::any_of(freeStyleSpeakingUserList_.begin(), freeStyleSpeakingUserList_.end(),
                                  [&](const auto& e) { return uint32_t(e->uid) == vip.uid(); });
  }
  if (freeTalker) post(kChannelFreeTalkUserListInfoChangedNotification);
}

void ChannelModel::onAppAddedNotify(const KvProtos::AppAddedNotify& m) {
  platform::assertMainThread();
  if (!m.has_app_type() || topSid() == 0) return;
  // The set belongs to one top channel. The first app added under another one empties it, and
  // hasChannelApp compares the same id, so the apps of a channel left behind do not count.
  if (appsTopSid_ != topSid()) {
    appsTopSid_ = topSid();
    channelApps_.clear();
  }
  channelApps_.insert(m.app_type());
}

void ChannelModel::onAppRemovedNotify(const KvProtos::AppRemovedNotify& m) {
  platform::assertMainThread();
  if (!m.has_app_type() || appsTopSid_ != topSid()) return;
  channelApps_.erase(m.app_type());
}

bool ChannelModel::hasChannelApp(int32_t appType) const {
  return topSid() != 0 && appsTopSid_ == topSid() && channelApps_.count(appType) != 0;
}

void ChannelModel::onSessionNobleNotify(const KvProtos::SessionNobleNotify& m) {
  platform::assertMainThread();
  // The noble app must have been announced for this top channel first; until then noble notices
  // are dropped.
  if (!hasChannelApp(kNobleAppType)) return;
  const int uids = m.uids_size();
  const int grades = m.grades_size();
  if (uids != grades)
    logError("ChannelModel::onSessionNobleNotify",
             "wrong noble information, uid list size is %d, grade list size is %d", uids, grades);
  auto info = curChannelInfo();
  std::vector<std::shared_ptr<ChannelUserInfo>> list;
  if (info) list = info->users();
  // Lists of unequal length are used as far as both reach: 5 uids with 3 grades update three
  // users.
  for (int i = 0; i < std::min(uids, grades); ++i) {
    auto user = roomUser(m.uids(i));
    user->nobleGrade = m.grades(i);
    if (i < m.nicks_size()) user->nickname = m.nicks(i);
    if (std::find(list.begin(), list.end(), user) == list.end()) list.push_back(user);
  }
  // Without a current channel the users' records are still updated and the notice still goes out;
  // only the list is dropped.
  if (info) {
    // The sort is stable, so users of the same grade keep the order they had.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->nobleGrade > b->nobleGrade; });
    info->setUsers(std::move(list));
  }
  postWithoutSender(kChannelNobleListChangedNotification);
}
