/*
 * Keeps the client's picture of the voice channel it is in: the tree of sub-channels, the user
 * records with their ranks, the running stay and the moves under way. Requests go out through the
 * core and its wrapper; answers come back to the on... handlers, which update nodes_ and users_
 * and then post notifications for observers. A join leads to the first confirmed sub-channel move,
 * and that move starts the stay clock, asks for the tree and carries out any wished sub-channel or
 * follow. Leaving empties this state through resetChannelState. Most entry points assert the main
 * thread, and the state has no lock of its own.
 */
#include "service/channel/ChannelModel.h"

#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/Singletons.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/account/AuthStorage.h"
#include "service/types/account/CoreStorage.h"
#include "service/types/channel/ChannelResultNumber.h"
#include "service/link/NetworkInfo.h"
#include "service/statistics/HeartbeatStatisticInfo.h"
#include "service/statistics/StatisticModel.h"
#include "service/storage/channel/PrivateStorage.h"
#include "service/storage/channel/PublicStorage.h"
#include "utils/codec/HashUtils.h"

namespace {

// Ranks compare as plain numbers, so the raised value must stay between the other two: 150 < 175 <
// 200. A rank of 200 or more held on the top channel ends the search in getRoleForUser.
constexpr int32_t kOwnerRank = 200;
constexpr int32_t kSubOwnerRank = 150;
constexpr int32_t kRaisedSubOwnerRank = 175;

platform::Value number(int64_t v) { return platform::Value(static_cast<long long>(v)); }

}  // namespace

ChannelModel& ChannelModel::sharedObject() {
  return platform::SharedObject<ChannelModel>::get("ChannelModel");
}

std::shared_ptr<ChannelModel> ChannelModel::shared() {
  return platform::SharedObject<ChannelModel>::shared("ChannelModel");
}

void ChannelModel::resetSharedObject() { platform::SharedObject<ChannelModel>::reset(); }

ChannelModel::ChannelModel() : ChannelModel(ProtoLink::shared()) {}

// The core gets a raw pointer to this object as its delegate, and the observers below capture
// this. The destructor therefore has to remove the observers before the members go.
ChannelModel::ChannelModel(std::shared_ptr<ProtoLink> link)
    : core_(std::make_unique<ChannelCore>(static_cast<ChannelCoreDelegate*>(this), std::move(link))) {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kLoginStateNotification, [this](const platform::Notification& n) {
    const auto& flag = n.userInfo[kLoginStateLoggedinKey];
    // A login notification whose flag is missing or not a number is ignored and not read as a
    // logout.
    if (flag.isNumber()) onLoginState(flag.asBool());
  });
  center.addObserver(this, kNetworkStateNotification, [this](const platform::Notification&) {
    core_->networkStateChange(NetworkInfo::sharedObject().networkState());
  });
  observeRoomNotifications();
}

ChannelModel::~ChannelModel() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // The pending batch callback captures this and would run on a destroyed object if it were not
  // cancelled here.
  if (userInfoTimer_) platform::RunLoop::main().cancel(*userInfoTimer_);
  resetRoomState();
}

// Uses shared_from_this(), so the model must already be owned by a shared_ptr. It must not be
// reached from the constructor or the destructor, where no owner exists.
void ChannelModel::post(const std::string& name, platform::Value info) {
  platform::NotificationCenter::defaultCenter().post(name, shared_from_this(), std::move(info));
}

void ChannelModel::postWithoutSender(const std::string& name, platform::Value info) {
  platform::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
}

// Answers 0 when there is no auth storage. Callers such as onSubSessionChanged and
// onSubSessionUserListAck treat 0 as "no user" and then neither ask for nor add an own record.
uint32_t ChannelModel::myUid() const {
  platform::assertMainThread();
  auto auth = CoreStorage::sharedObject().authStorage();
  return auth ? auth->uid() : 0;
}

std::shared_ptr<ChannelUserInfo> ChannelModel::ownUser() const {
  platform::assertMainThread();
  auto it = users_.find(myUid());
  return it == users_.end() ? nullptr : it->second;
}

int32_t ChannelModel::myRole() {
  platform::assertMainThread();
  auto me = ownUser();
  if (!me || sid() == 0) return kGuestRole;
  return getRoleForUser(me, sid());
}

std::shared_ptr<ChannelBaseInfo> ChannelModel::getChannelInfo(uint32_t sid) const {
  platform::assertMainThread();
  auto it = nodes_.find(sid);
  return it == nodes_.end() ? nullptr : it->second;
}

std::shared_ptr<ChannelBaseInfo> ChannelModel::topChannelInfo() const {
  platform::assertMainThread();
  return topSid() ? getChannelInfo(topSid()) : nullptr;
}

std::shared_ptr<ChannelBaseInfo> ChannelModel::curChannelInfo() const {
  platform::assertMainThread();
  return sid() ? getChannelInfo(sid()) : nullptr;
}

// Creates the node when it is missing, so the result is never null. Use getChannelInfo for a
// lookup that must not add an entry to the tree, for instance when an answer names a channel that
// is not known.
std::shared_ptr<ChannelBaseInfo> ChannelModel::node(uint32_t sid) {
  auto& slot = nodes_[sid];
  if (!slot) {
    slot = std::make_shared<ChannelBaseInfo>();
    slot->setSid(sid);
  }
  return slot;
}

// ---------------------------------------------------------------------------------------------------------
// Stay totals.

void ChannelModel::statClear() {
  // Only the totals are zeroed. An interval that is still running keeps its start and is credited
  // in full when it closes, so a count that should begin now needs closeStayInterval first.
  platform::assertMainThread();
  totalUnsuspend_ = totalSuspend_ = totalFreeTalk_ = totalMicqueue_ = totalChairman_ = 0;
}

// Banks the time so far and starts a new interval in the same sub-channel, because closeStay
// leaves staySid_ in place. Does nothing when no stay is running.
void ChannelModel::closeStayInterval() {
  platform::assertMainThread();
  if (!stayStartMs_) return;
  openStay(staySid_);
}

void ChannelModel::openStay(uint32_t sid) {
  closeStay();
  stayStartMs_ = platform::Clock::current().monotonicMs();
  staySid_ = sid;
}

// Credits the whole interval by the state at the moment of closing: suspended_ first, then the
// style of the sub-channel. To split time at a change of either, the interval has to be closed
// before the change. Example: 60000 ms in a sub-channel of style 2, not suspended, adds 60000 to
// both totalUnsuspend_ and totalMicqueue_.
void ChannelModel::closeStay() {
  if (!stayStartMs_) return;
  const int64_t ms = std::max<int64_t>(0, platform::Clock::current().monotonicMs() - *stayStartMs_);
  // Clearing the start makes a second call harmless: the same time cannot be counted twice.
  stayStartMs_.reset();
  if (suspended_) {
    totalSuspend_ += ms;
    return;
  }
  auto info = getChannelInfo(staySid_);
  // Without a node or its settings the style counts as 0, and the time goes to the free talk
  // total.
  const int32_t style = info && info->detail() ? info->detail()->style : 0;
  totalUnsuspend_ += ms;
  if (style == 1)
    totalChairman_ += ms;
  else if (style == 2)
    totalMicqueue_ += ms;
  else
    totalFreeTalk_ += ms;
}

// ---------------------------------------------------------------------------------------------------------
// Joining and leaving.

bool ChannelModel::joinChannel(uint32_t sid, uint32_t subSid, int timeOut, bool isRelogin,
                               bool checkOtherClient) {
  platform::assertMainThread();
  // A fresh join leaves the present channel first and returns the switches to their defaults. A
  // relogin keeps them, along with the tree and the users, since the user is meant to stay where
  // he was.
  if (!isRelogin) {
    if (topSid() != 0) quitChannel();
    suspended_ = false;
    textEnabled_ = true;
    voiceEnabled_ = true;
    autoPlayVideo_ = true;
  }
  if (timeOut < 1) timeOut = ChannelCore::kDefaultJoinTimeout;
  // When the core refuses a fresh join, the earlier channel has already been left by then, so
  // false does not mean that nothing changed.
  if (!core_->joinChannel(sid, timeOut, isRelogin, checkOtherClient)) return false;
  joinRelogin_ = isRelogin;
  movedSinceJoin_ = false;
  // Set only after the quitChannel above, which zeroes these fields through resetChannelState. A
  // relogin ignores its subSid argument and leaves a wish or follow that is still open, so the
  // next confirmed move can carry it out.
  if (!isRelogin) {
    joinSubSid_ = subSid;
    followFriend_ = 0;
    followAskPending_ = false;
    followChanging_ = false;
  }
  platform::Value::Dictionary info;
  info[kChannelStartJoinTopSidKey] = number(sid);
  info[kChannelStartJoinSubSidKey] = number(subSid);
  post(kChannelStartJoinNotification, platform::Value(std::move(info)));
  return true;
}

bool ChannelModel::quitChannel() {
  platform::assertMainThread();
  if (topSid() == 0) {
    // A join without an accepted answer is dropped; there is no channel to leave.
    if (core_->isJoining()) core_->quitChannel();
    return false;
  }
  // Has to come before resetChannelState: closeStay looks up the style in nodes_ and needs
  // stayStartMs_, and the reset clears both. In the other order the last interval would be lost.
  closeStay();
  stopOwnSpeaking();
  core_->quitChannel();
  resetChannelState();
  autoPlayVideo_ = false;
  keptPassword_.reset();
  // Posted last, so observers that query the model find the channel state already emptied.
  post(kChannelQuitNotification);
  return true;
}

// Drops what belongs to one channel visit without posting anything itself. The stay totals,
// keptPassword_ and the suspended, text and voice switches are not touched here; quitChannel
// clears keptPassword_ on its own.
void ChannelModel::resetChannelState() {
  nodes_.clear();
  treeRequested_ = false;
  iconUrl_.reset();
  channelTexts_.clear();
  users_.clear();
  ownRecordAskedFor_ = 0;
  textBarred_.clear();
  voiceBarred_.clear();
  joinSubSid_ = 0;
  followFriend_ = 0;
  followAskPending_ = false;
  followChanging_ = false;
  changeTarget_ = 0;
  candidatePassword_.reset();
  stayStartMs_.reset();
  staySid_ = 0;
  resetRoomState();
  resetVideoWatching();
}

void ChannelModel::onChannelJoinSucceeded(uint32_t topSid, uint32_t asid) {
  platform::assertMainThread();
  // The top node is made before the notifications, so that topChannelInfo() has an entry for
  // observers although neither name nor settings have arrived. The stay clock does not start here
  // but with the first confirmed sub-channel move.
  node(topSid);
  platform::Value::Dictionary info;
  info[kTopSidKey] = number(topSid);
  info[kASidKey] = number(asid);
  post(kChannelJoinSuccessedNotification, platform::Value(std::move(info)));
  post(kChannelMediaOpenedNotification);
  if (auto heartbeat = StatisticModel::sharedObject().heartbeatStatisticInfo())
    heartbeat->setSid(static_cast<int32_t>(topSid));
  if (auto store = PrivateStorage::sharedObject()) store->addChannelHistory(static_cast<int32_t>(topSid));
  fetchBulletin(topSid);
}

void ChannelModel::onChannelJoinFailed(uint32_t sid, int32_t reason, bool relogin) {
  platform::assertMainThread();
  platform::Value::Dictionary info;
  info[kChannelSidKey] = number(sid);
  info[kReasonKey] = number(reason);
  // The failure is told before any cleanup, so on a failed relogin the observers hear of the
  // failure first and of the quit after it.
  post(kChannelJoinFailedNotification, platform::Value(std::move(info)));
  if (relogin && topSid() != 0) {
    // The channel the user was in could not be entered again: it is left here too.
    quitChannel();
    return;
  }
  // With no top channel, quitChannel() would return false without posting. The core is stopped,
  // the state reset and the quit told by hand here, because the user believed he was in a channel.
  if (relogin) {
    core_->quitChannel();
    resetChannelState();
    post(kChannelQuitNotification);
    return;
  }
  // The user never entered.
  resetChannelState();
}

bool ChannelModel::onChannelRejoinDue(uint32_t sid) {
  platform::assertMainThread();
  return joinChannel(sid, 0, ChannelCore::kDefaultJoinTimeout, true, true);
}

// On logout this method does not itself clear the channel state; a top channel still set at the
// next login is what triggers the rejoin. The isJoining() test keeps that rejoin from being laid
// over a join already under way.
void ChannelModel::onLoginState(bool loggedIn) {
  if (!loggedIn) {
    onOwnLiveLinkBroken();
    core_->endJoinForLostLogin();
    return;
  }
  // Back online while in a channel: enter it again without leaving.
  if (topSid() != 0 && !core_->isJoining())
    joinChannel(topSid(), 0, ChannelCore::kDefaultJoinTimeout, true, true);
}

void ChannelModel::onSessionEvent(const KvProtos::SessionEvent& event) {
  platform::assertMainThread();
  if (!event.has_event()) {
    logError("ChannelModel::onSessionEvent", "event without its kind, ignored");
    return;
  }
  const int32_t kind = event.event();
  platform::Value::Dictionary info;
  info[kChannelEventTypeKey] = number(kind);
  // The event itself is told for every kind and before leaving, so observers can still read the
  // channel it concerns. Kind 1 leaves without a rejection notice, kinds 2 to 4 post the notice
  // and leave, and other kinds are only passed on.
  post(kChannelEventNotification, platform::Value(std::move(info)));
  if (kind >= 2 && kind <= 4) post(kJoinChannelRejectNotification);
  // Removal leaves the channel; a move to the parent waits for the front end's move.
  if (kind >= 1 && kind <= 4) quitChannel();
}

void ChannelModel::onImUserChannelChanged(const KvProtos::ImUserChannelChanged& changed) {
  platform::assertMainThread();
  if (!changed.kicked()) return;
  // Only the account's own entry says that another client took its place.
  if (!changed.has_uid() || changed.uid() != myUid()) return;
  // The kick is told after the quit, and also when there was no channel to leave, in which case
  // quitChannel only drops a pending join.
  quitChannel();
  post(kChannelKickedByOtherClientNotification);
}

// ---------------------------------------------------------------------------------------------------------
// Following.

bool ChannelModel::followChannelWithFriendId(uint32_t sid, uint32_t friendUid) {
  platform::assertMainThread();
  const auto& record = core_->storage();
  // Already in that channel, known by either its top sid or its asid: no join is needed, and the
  // friend's sub-channel is asked for at once. The move starts in onSessionUserSubsessionAck.
  if (topSid() != 0 && record.opened && (sid == topSid() || sid == asid())) {
    followFriend_ = friendUid;
    core_->wrapper().sendSessionUserSubsessionReq(friendUid);
    return true;
  }
  // Called even without a top channel, since it also drops a join still under way, which
  // joinChannel would not do.
  quitChannel();
  if (!joinChannel(sid, 0, ChannelCore::kDefaultJoinTimeout, false, true)) return false;
  // Must follow joinChannel, which zeroes both fields. The question about the friend's place waits
  // in followAskPending_ until onSubSessionChanged confirms that the user is in.
  followFriend_ = friendUid;
  followAskPending_ = true;
  return true;
}

bool ChannelModel::followChannelWithSubSid(uint32_t sid, uint32_t subSid) {
  platform::assertMainThread();
  const auto& record = core_->storage();
  if (core_->wrapper().link().isConnected() && topSid() != 0 && record.opened &&
      (sid == topSid() || sid == asid())) {
    // Being there already counts as success here, whereas changeSubChannel would answer
    // kChangeAlreadyThere and the comparison below would turn that into false.
    if (subSid == this->sid()) return true;
    return changeSubChannel(subSid, "") == kChangeStarted;
  }
  return joinChannel(sid, subSid, ChannelCore::kDefaultJoinTimeout, false, true);
}

// Ends the follow before telling the observers, so one that starts a new follow from the
// notification does not have it wiped afterwards.
void ChannelModel::followError(int32_t result) {
  followFriend_ = 0;
  followChanging_ = false;
  platform::Value::Dictionary info;
  info[kSubChannelChangedResultKey] = number(result);
  post(kChannelFollowChangeSubErrorNotification, platform::Value(std::move(info)));
}

void ChannelModel::onSessionUserSubsessionAck(const KvProtos::SessionUserSubsessionAck& ack) {
  platform::assertMainThread();
  if (followFriend_ == 0) {
    logInfo("ChannelModel::onSessionUserSubsessionAck", "no follow under way, ignored");
    return;
  }
  if (ack.result() != 0 || !ack.has_user_subsession()) {
    logInfo("ChannelModel::onSessionUserSubsessionAck", "friend's place not given: %d", int(ack.result()));
    // The server's own code is passed on if it gave one. A result of 0 without a place would read
    // as success, so kChangeRefused stands in for it.
    followError(ack.result() != 0 ? ack.result() : kChangeRefused);
    return;
  }
  const auto& place = ack.user_subsession();
  if (!place.has_sid() || !place.has_subsid() || (place.sid() != topSid() && place.sid() != asid())) {
    logInfo("ChannelModel::onSessionUserSubsessionAck", "friend is in another channel");
    followError(kChangeRefused);
    return;
  }
  // Already with him: the change answers 2 and the follow ends with that.
  const int started = changeSubChannel(place.subsid(), "");
  if (started != kChangeStarted) {
    followError(started);
    return;
  }
  // From now on a refusal in onSubSessionChanged is reported through followError and not as an
  // ordinary failed move.
  followChanging_ = true;
}

// ---------------------------------------------------------------------------------------------------------
// Sub-channels.

int ChannelModel::checkChangeSubChannelPermission(uint32_t target) {
  // A check made from what is known locally, before anything is sent. The top channel can be
  // closed to ranks up to 88; elsewhere ranks up to 65 are kept out by the members-only or
  // no-guests setting. Example: rank 70 enters a members-only tree, but on a locked sub-channel
  // gets kChangeNeedsPassword, which ends at rank 101.
  platform::assertMainThread();
  auto top = topChannelInfo();
  auto info = getChannelInfo(target);
  const int32_t role = getRoleForUser(ownUser(), target);
  const auto topDetail = top ? top->detail() : nullptr;
  if (target == topSid()) {
    if (role <= 88 && topDetail && topDetail->forbiddenGuestInTopChannel) return kChangeNoGuestsInTop;
  } else if (role <= 65) {
    const bool membersOnly = topDetail && topDetail->subMemberOnly;
    const bool guestsOut = info && info->detail() && info->detail()->guestCannotEnter;
    if (membersOnly || guestsOut) return kChangeMembersOnly;
  }
  // A target without a node yet has no known password, so nothing is asked for here and the
  // server's answer decides.
  if (info && info->hasPassword() && role < 101) return kChangeNeedsPassword;
  return kChangeStarted;
}

int ChannelModel::changeSubChannel(uint32_t target, const std::string& password) {
  platform::assertMainThread();
  if (target == sid()) return kChangeAlreadyThere;
  const int permission = checkChangeSubChannelPermission(target);
  // The need for a password is the one objection a caller can answer, by giving a password.
  // Whether it is the right one shows only in the server's reply.
  if (permission != kChangeStarted && !(permission == kChangeNeedsPassword && !password.empty()))
    return permission;
  std::optional<std::string> digest;
  if (!password.empty()) digest = HashUtils::md5HexString(password);
  if (!core_->changeSubChannel(target, digest)) return kChangeRefused;
  stopOwnSpeaking();
  // Recorded only once the request is out, so a refused start leaves an earlier pending move
  // untouched. The password is kept as typed, while the request carries its digest, because a
  // later changeSubChannel call has to hash it again.
  changeTarget_ = target;
  candidatePassword_ = password;
  return kChangeStarted;
}

// Translates a server code into the one observers are told. Server 5 becomes 6 when the target is
// locked and the user's rank is at least 66, otherwise it stays 5. Server 6 moves on to 7, so the
// two meanings do not collide.
int32_t ChannelModel::postedSubChannelResult(int32_t serverResult, uint32_t target) {
  platform::assertMainThread();
  switch (serverResult) {
    case 5: {
      auto info = getChannelInfo(target);
      const bool password = info && info->hasPassword();
      return password && getRoleForUser(ownUser(), target) >= 66 ? 6 : 5;
    }
    case 6:
      return 7;  // the sub-channel charges for entry
    default:
      return serverResult;
  }
}

void ChannelModel::onSubSessionChanged(const KvProtos::SubSessionChanged& changed) {
  platform::assertMainThread();
  const int32_t result = changed.result();
  if (result != 0) {
    // A refusal may come without its sub-channel; the target remembered by changeSubChannel then
    // stands in, as the translation needs its password flag and the user's rank there.
    const uint32_t target = changed.has_subsid() ? changed.subsid() : changeTarget_;
    const int32_t posted = postedSubChannelResult(result, target);
    logInfo("ChannelModel::onSubSessionChanged", "move to %u refused: %d (told %d)", target, result, posted);
    changeTarget_ = 0;
    candidatePassword_.reset();
    // A failed follow is told through the follow notification alone; the return skips the general
    // one below.
    if (followChanging_) {
      followError(posted);
      return;
    }
    platform::Value::Dictionary info;
    info[kSubChannelChangedResultKey] = number(posted);
    platform::NotificationCenter::defaultCenter().post(kSubChannelChangedNotification,
                                                       std::make_shared<ChannelResultNumber>(posted),
                                                       platform::Value(std::move(info)));
    return;
  }
  if (!changed.has_subsid()) return;  // the core logged it
  const uint32_t subsid = changed.subsid();
  // Read before openStay overwrites staySid_. It serves both the count request and the test for a
  // real change of place.
  const uint32_t previous = staySid_;
  openStay(subsid);
  node(subsid);
  auto& wrapper = core_->wrapper();
  wrapper.sendSubSessionDetailReq(subsid);
  // Once per channel visit: the flag is cleared only by resetChannelState, so a relogin that keeps
  // the tree does not fetch it again.
  if (!treeRequested_) {
    treeRequested_ = true;
    std::vector<uint32_t> sids{subsid};
    if (previous != 0 && previous != subsid) sids.push_back(previous);
    wrapper.sendSessionOnlineCountReq(topSid(), sids);
    wrapper.sendSubSessionListAllReq();
  }
  // The own record (nickname, roles) comes with the user records: asked for once per channel entered and
  // signed-in user (a guest who logs in is in the channel again as someone else), at once, it names the
  // user's own chat lines and gives his rank in every channel of the tree.
  if (!ownUser() && ownRecordAskedFor_ != myUid() && myUid() != 0) {
    ownRecordAskedFor_ = myUid();
    wrapper.sendSessionUserInfoReq({myUid()});
  }
  onRoomSubChannelChanged();
  if (subsid != previous) onVideoSubChannelChanged();
  if (auto heartbeat = StatisticModel::sharedObject().heartbeatStatisticInfo())
    heartbeat->setSidsub(static_cast<int32_t>(subsid));
  // The password is kept only when the confirmed sub-channel is the one it was typed for. A move
  // that ends elsewhere discards it.
  if (changeTarget_ == subsid && candidatePassword_) keptPassword_ = candidatePassword_;
  changeTarget_ = 0;
  candidatePassword_.reset();
  followChanging_ = false;
  // The follow is over once the user has moved. On the first move after a join the question is
  // still pending, so the friend is kept for the request sent at the end of this method.
  if (followFriend_ != 0 && !followAskPending_) followFriend_ = 0;

  platform::Value::Dictionary info;
  info[kSubChannelChangedResultKey] = number(0);
  platform::NotificationCenter::defaultCenter().post(kSubChannelChangedNotification,
                                                     std::make_shared<ChannelResultNumber>(0),
                                                     platform::Value(std::move(info)));

  // What the join asked for once the user is in.
  const bool firstMove = !movedSinceJoin_;
  movedSinceJoin_ = true;
  if (firstMove && joinSubSid_ != 0) {
    const uint32_t wanted = joinSubSid_;
    // Cleared before the move is started, so that its confirmation, which comes back into this
    // method, does not start it again.
    joinSubSid_ = 0;
    if (wanted != subsid) {
      auto password = channelPassword_->getChannelPassword(static_cast<int32_t>(wanted));
      // A password stored for this sub-channel goes first, then the last one that let the user in.
      // With neither, an empty string is passed and changeSubChannel sends no digest.
      if (!password) password = keptPassword_;
      changeSubChannel(wanted, password.value_or(""));
    }
  }
  if (followAskPending_) {
    followAskPending_ = false;
    if (followFriend_ != 0) wrapper.sendSessionUserSubsessionReq(followFriend_);
  }
}

// Orders children by descending sort value; equal values keep their present order. The depth
// counts further levels: with 1, as used for the top channel, its children and their children are
// sorted and anything deeper is left alone.
void ChannelModel::sortChildren(ChannelBaseInfo& info, int depth) {
  auto& children = info.mutableChildren();
  std::stable_sort(children.begin(), children.end(),
                   [](const auto& a, const auto& b) { return a->sort() > b->sort(); });
  if (depth > 0)
    for (auto& child : children) sortChildren(*child, depth - 1);
}

void ChannelModel::onSubSessionListAllAck(const KvProtos::SubSessionListAllAck& ack) {
  platform::assertMainThread();
  if (ack.result() != 0) {
    logInfo("ChannelModel::onSubSessionListAllAck", "tree refused: %d", int(ack.result()));
    return;
  }
  // An answer can arrive after the channel was left. Without this test node() would fill the
  // emptied tree with entries of the old channel.
  if (topSid() == 0) return;
  for (const auto& pair : ack.pairs()) {
    if (!pair.has_sid() || !pair.has_pid()) continue;
    auto child = node(pair.sid());
    // A child must hang under one parent only. Example: if 30 was under 10 and is now listed under
    // 20, it is taken out of 10 here and added to 20 below.
    if (child->pid() != pair.pid() && child->pid() != ChannelBaseInfo::kNoParent) {
      // Moved: out of its old parent's children.
      if (auto old = getChannelInfo(child->pid())) {
        auto& siblings = old->mutableChildren();
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
      }
    }
    child->setPid(pair.pid());
    // A channel listed as its own parent would become its own child, which would be a cycle of
    // shared pointers and an endless branch for anyone walking the tree.
    if (pair.pid() == ChannelBaseInfo::kNoParent || pair.sid() == pair.pid()) continue;
    auto parent = node(pair.pid());
    auto& siblings = parent->mutableChildren();
    // The tree may be sent again, so a child already in place is not added twice.
    if (std::find(siblings.begin(), siblings.end(), child) == siblings.end()) siblings.push_back(child);
  }
  std::vector<uint32_t> sids;
  for (const auto& [sid, info] : nodes_) sids.push_back(sid);
  auto& wrapper = core_->wrapper();
  wrapper.sendSubSessionNamesReq(sids);
  // Counts are asked for again now that the nodes exist, because onSessionOnlineCountAck skips
  // channels it has no node for.
  wrapper.sendSessionOnlineCountReq(topSid(), {});
  post(kChannelStructureChangedNotification);
}

void ChannelModel::onSubSessionNamesAck(const KvProtos::SubSessionNamesAck& ack) {
  platform::assertMainThread();
  if (ack.result() != 0) {
    logInfo("ChannelModel::onSubSessionNamesAck", "names refused: %d", int(ack.result()));
    return;
  }
  for (const auto& entry : ack.names()) {
    auto info = getChannelInfo(entry.sid());
    if (!info) continue;
    if (entry.has_name()) info->setName(entry.name());
    // The field itself is called has_password, so has_has_password() tells whether it was sent and
    // has_password() is its value. Swapping them would clear or set locks wrongly.
    if (entry.has_has_password()) info->setHasPassword(entry.has_password());
    if (entry.has_sort()) info->setSort(entry.sort());
  }
  if (auto top = topChannelInfo()) {
    // Sorting waits for this answer because it brings the sort values; the tree answer carries
    // only the parents.
    sortChildren(*top, 1);
    if (top->name() && asid() != 0)
      if (auto store = PrivateStorage::sharedObject()) store->saveChannelInfoByBaseInfo(top, int32_t(asid()));
  }
  post(kChannelStructureChangedNotification);
}

// A complete record starts from a new object, so settings it does not mention fall back to their
// defaults. A partial one is written into the present object: a change carrying only style 2
// leaves the codec rate and the rest as they were.
void ChannelModel::applyDetail(const KvProtos::SessionDetail& in, bool complete) {
  if (!in.has_sid()) {
    logError("ChannelModel::applyDetail", "settings without their channel, ignored");
    return;
  }
  auto info = node(in.sid());
  auto detail = info->detail();
  if (!detail || complete) {
    auto fresh = std::make_shared<ChannelDetailInfo>();
    if (detail && !complete) *fresh = *detail;
    detail = fresh;
    info->setDetail(detail);
  }
  if (in.has_name()) info->setName(in.name());
  if (in.has_codec_rate()) detail->codecRate = in.codec_rate();
  if (in.has_style()) detail->style = in.style();
  if (in.has_pid()) detail->pid = in.pid();
  if (in.has_has_password()) {
    // Lock and sort value are held both in the settings and on the node. The permission check and
    // the sorting read the node, so both copies have to be written together.
    detail->hasPassword = in.has_password();
    info->setHasPassword(in.has_password());
  }
  if (in.has_sort()) {
    detail->sort = in.sort();
    info->setSort(in.sort());
  }
  if (in.has_sub_member_only()) detail->subMemberOnly = in.sub_member_only();
  if (in.has_text_limit_enabled()) detail->textLimitEnabled = in.text_limit_enabled();
  if (in.has_text_limit_interval()) detail->textLimitInterval = in.text_limit_interval();
  if (in.has_text_limit_guest_only()) detail->textLimitGuestOnly = in.text_limit_guest_only();
  if (in.has_guest_limit_enabled()) detail->guestLimitEnabled = in.guest_limit_enabled();
  if (in.has_guest_initial_wait_time()) detail->guestInitialWaitTime = in.guest_initial_wait_time();
  if (in.has_guest_max_text_length()) detail->guestMaxTextLength = in.guest_max_text_length();
  if (in.has_guest_can_join_micqueue()) detail->guestCanJoinMicqueue = in.guest_can_join_micqueue();
  if (in.has_guest_cannot_speak()) detail->guestCannotSpeak = in.guest_cannot_speak();
  if (in.has_guest_cannot_enter()) detail->guestCannotEnter = in.guest_cannot_enter();
  if (in.has_forbidden_guest_in_top_channel())
    detail->forbiddenGuestInTopChannel = in.forbidden_guest_in_top_channel();
  if (in.has_trans_mode()) detail->transMode = in.trans_mode();
  if (in.has_num_of_low()) detail->numOfLow = in.num_of_low();
  platform::Value::Dictionary userInfo;
  userInfo[kSidKey] = number(in.sid());
  postWithoutSender(kSubChannelDetailChangedNotification, platform::Value(std::move(userInfo)));
  refreshCanTakeMic();
}

void ChannelModel::onSubSessionDetailAck(const KvProtos::SubSessionDetailAck& ack) {
  platform::assertMainThread();
  if (ack.result() != 0 || !ack.has_detail()) {
    logInfo("ChannelModel::onSubSessionDetailAck", "settings not given: %d", int(ack.result()));
    return;
  }
  if (topSid() == 0) return;
  applyDetail(ack.detail(), true);
}

void ChannelModel::onSubSessionDetailChanged(const KvProtos::SubSessionDetailChanged& changed) {
  platform::assertMainThread();
  if (!changed.has_detail() || topSid() == 0) return;
  applyDetail(changed.detail(), false);
}

void ChannelModel::onSessionFaceAck(const KvProtos::SessionFaceAck& ack) {
  platform::assertMainThread();
  if (ack.result() != 0 || !ack.has_sid() || ack.sid() != topSid() || topSid() == 0) {
    logInfo("ChannelModel::onSessionFaceAck", "face of another channel or refused, ignored");
    return;
  }
  if (ack.has_logo_url()) {
    iconUrl_ = ack.logo_url();
    const auto sid = static_cast<int32_t>(topSid());
    if (auto store = PrivateStorage::sharedObject()) store->saveChannelUrl(iconUrl_, sid);
    PublicStorage::sharedObject().saveChannelUrl(iconUrl_, sid);
  }
  if (ack.has_top_detail()) applyDetail(ack.top_detail(), true);
  if (ack.has_guest_room_detail()) applyDetail(ack.guest_room_detail(), true);
  // A channel found in both lists ends with mode 3, since the second loop runs later. Channels in
  // neither list keep the mode they had.
  for (uint32_t sid : ack.text_disabled_sids()) node(sid)->setTextMode(2);
  for (uint32_t sid : ack.guest_text_disabled_sids()) node(sid)->setTextMode(3);
}

void ChannelModel::onSessionTextLimitModeChanged(const KvProtos::SessionTextLimitModeChanged& changed) {
  platform::assertMainThread();
  if (!changed.has_sid() || !changed.has_mode() || topSid() == 0) return;
  node(changed.sid())->setTextMode(changed.mode());
}

bool ChannelModel::queryAllSubChannelTopMicqueueUser(uint32_t top) {
  platform::assertMainThread();
  if (top == 0 || top != sid()) return false;
  return core_->wrapper().sendSessionMicqueueStatusReq(top);
}

void ChannelModel::onSessionMicqueueStatusAck(const KvProtos::SessionMicqueueStatusAck& ack) {
  platform::assertMainThread();
  if (!ack.has_sid() || ack.sid() != topSid() || topSid() == 0) {
    logInfo("ChannelModel::onSessionMicqueueStatusAck", "queue status of another channel, dropped");
    return;
  }
  // The answer names only some queues, so all nodes are set to 0 first; otherwise a queue that has
  // emptied would keep showing its last speaker.
  for (auto& [sid, info] : nodes_) info->setTopMicqueueUid(0);
  for (const auto& status : ack.statuses())
    if (status.has_subsid())
      if (auto info = getChannelInfo(status.subsid())) info->setTopMicqueueUid(status.uid());
  post(kChannelStructureChangedNotification);
}

bool ChannelModel::queryChannelOnlineCount() {
  platform::assertMainThread();
  if (sid() == 0) return false;
  return core_->wrapper().sendSessionOnlineCountReq(topSid(), {});
}

void ChannelModel::onSessionOnlineCountAck(const KvProtos::SessionOnlineCountAck& ack) {
  platform::assertMainThread();
  if (ack.result() != 0) {
    logInfo("ChannelModel::onSessionOnlineCountAck", "counts refused: %d", int(ack.result()));
    return;
  }
  if (topSid() == 0) return;
  for (const auto& count : ack.counts()) {
    if (!count.has_sid() || !count.has_count()) continue;
    if (auto info = getChannelInfo(count.sid())) info->setCount(count.count());
  }
  postWithoutSender(kChannelOnlineUserCountChangedNotification);
}

// ---------------------------------------------------------------------------------------------------------
// Users and roles.

int32_t ChannelModel::getRoleForUser(const std::shared_ptr<ChannelUserInfo>& user, uint32_t channel) const {
  // The rank is the highest of three: on the top channel, on the channel itself and on its direct
  // parent. A rank of 150 or more elsewhere in the tree only lifts a guest to kMemberRole. Without
  // a user, node or roles the answer is kGuestRole.
  platform::assertMainThread();
  auto info = getChannelInfo(channel);
  if (!user || !info || user->roles.empty()) return kGuestRole;
  const uint32_t top = topSid();
  const uint32_t parent = info->pid();
  int32_t onTop = kGuestRole, onChannel = kGuestRole, onParent = kGuestRole;
  bool holdsElsewhere = false;
  for (auto& entry : user->roles) {
    if (entry.sid == top) {
      if (entry.rank >= kOwnerRank) return entry.rank;
      onTop = entry.rank;
      continue;
    }
    auto where = getChannelInfo(entry.sid);
    // A role on a channel with no node is skipped, so the result can rise once the tree has
    // arrived.
    if (!where) continue;
    // A sub-channel owner directly below the top channel ranks above owners deeper down.
    if (entry.rank == kSubOwnerRank && where->pid() == top) entry.rank = kRaisedSubOwnerRank;
    if (entry.sid == parent) {
      onParent = entry.rank;
    } else if (entry.sid == channel) {
      onChannel = entry.rank;
    } else if (entry.rank >= kSubOwnerRank) {
      holdsElsewhere = true;
    }
  }
  const int32_t best = std::max({onTop, onChannel, onParent});
  return best == kGuestRole && holdsElsewhere ? kMemberRole : best;
}

// Updates the existing object in place, so lists that hold the same pointer see the new data. A
// missing nickname or gender keeps the old one, but the roles are replaced as a whole. The caller
// must have checked that the record has a user with a uid.
std::shared_ptr<ChannelUserInfo> ChannelModel::storeUser(const KvProtos::SessionUserInfo& record) {
  const auto& card = record.user();
  auto& slot = users_[card.uid()];
  if (!slot) {
    slot = std::make_shared<ChannelUserInfo>();
    slot->uid = card.uid();
  }
  if (card.has_nick_name()) slot->nickname = card.nick_name();
  if (card.has_gender()) slot->gender = card.gender();
  slot->roles.clear();
  for (const auto& role : record.roles())
    if (role.has_sid() && role.has_role())
      slot->roles.push_back({role.sid(), static_cast<int32_t>(role.role())});
  return slot;
}

// On a miss the answer is null and the uid joins a batch; the record comes later with the user
// info notification. The first miss starts the timer and later ones within the delay travel in the
// same request, each uid once.
std::shared_ptr<ChannelUserInfo> ChannelModel::getUserInfo(uint32_t uid) {
  platform::assertMainThread();
  auto it = users_.find(uid);
  if (it != users_.end()) return it->second;
  if (std::find(queuedUids_.begin(), queuedUids_.end(), uid) == queuedUids_.end()) queuedUids_.push_back(uid);
  if (!userInfoTimer_)
    userInfoTimer_ = platform::RunLoop::main().postAfter(kUserInfoBatchDelay, [this] {
      userInfoTimer_.reset();
      sendUserInfoBatch();
    });
  return nullptr;
}

void ChannelModel::sendUserInfoBatch() {
  if (queuedUids_.empty()) return;
  std::vector<uint32_t> uids;
  // Swapping empties the queue before the request goes out, so a uid asked for from now on belongs
  // to a new batch.
  uids.swap(queuedUids_);
  core_->wrapper().sendSessionUserInfoReq(uids);
}

void ChannelModel::onSessionUserInfoAck(const KvProtos::SessionUserInfoAck& ack) {
  platform::assertMainThread();
  if (ack.result() != 0) {
    logInfo("ChannelModel::onSessionUserInfoAck", "user records refused: %d", int(ack.result()));
    return;
  }
  // Must be read before storeUser, which replaces the role list the old rank is computed from.
  const int32_t roleBefore = myRole();
  platform::Value::Array values;
  std::set<uint32_t> seen;
  for (const auto& record : ack.users()) {
    if (!record.has_user() || !record.user().has_uid()) continue;
    // One uid listed twice: its first record counts.
    if (!seen.insert(record.user().uid()).second) continue;
    values.push_back(platform::Value(std::static_pointer_cast<platform::Object>(storeUser(record))));
  }
  platform::Value::Dictionary info;
  info[kChannelUserInfoValues] = platform::Value(std::move(values));
  post(kChannelUserInfoNotfication, platform::Value(std::move(info)));
  const bool freeTalker = std::any_of(freeStyleSpeakingUserList_.begin(), freeStyleSpeakingUserList_.end(),
                                      [&](const auto& e) { return seen.count(uint32_t(e->uid)) != 0; });
  if (freeTalker) post(kChannelFreeTalkUserListInfoChangedNotification);
  if (myRole() != roleBefore) post(kChannelMyRoleChangedNotification);
  refreshCanTakeMic();
}

bool ChannelModel::querySubChannelAllUserInfos() {
  platform::assertMainThread();
  if (sid() == 0) return false;
  return core_->wrapper().sendSubSessionUserListReq(sid());
}

void ChannelModel::onSubSessionUserListAck(const KvProtos::SubSessionUserListAck& ack) {
  platform::assertMainThread();
  if (ack.result() != 0 || !ack.has_subsid() || ack.subsid() != sid() || sid() == 0) {
    logInfo("ChannelModel::onSubSessionUserListAck", "user list not of the current channel, ignored");
    return;
  }
  const int32_t roleBefore = myRole();
  const uint32_t channel = ack.subsid();
  std::vector<std::shared_ptr<ChannelUserInfo>> list;
  std::set<uint32_t> seen;
  for (const auto& record : ack.users()) {
    if (!record.has_user() || !record.user().has_uid()) continue;
    if (!seen.insert(record.user().uid()).second) continue;
    list.push_back(storeUser(record));
  }
  const uint32_t me = myUid();
  // The server's list may lack the user himself. His known record is then added, or a bare one
  // with only the uid, so that he appears in his own channel.
  if (me != 0 && !seen.count(me)) {
    auto& own = users_[me];
    if (!own) {
      own = std::make_shared<ChannelUserInfo>();
      own->uid = me;
    }
    list.push_back(own);
  }
  std::map<uint32_t, int32_t> ranks;
  // Ranks are worked out once per user, not inside the comparison, where each would be computed
  // many times. Ties are settled by vipType, then vipGrade, then nickname.
  for (const auto& user : list) ranks[user->uid] = getRoleForUser(user, channel);
  std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
    if (ranks[a->uid] != ranks[b->uid]) return ranks[a->uid] > ranks[b->uid];
    if (a->vipType != b->vipType) return a->vipType > b->vipType;
    if (a->vipGrade != b->vipGrade) return a->vipGrade > b->vipGrade;
    return a->nickname < b->nickname;
  });
  node(channel)->setUsers(std::move(list));
  postWithoutSender(kChannelUserListChangedNotification);
  if (myRole() != roleBefore) post(kChannelMyRoleChangedNotification);
  refreshCanTakeMic();
}

void ChannelModel::onSessionUserRoleChanged(const KvProtos::SessionUserRoleChanged& changed) {
  platform::assertMainThread();
  if (!changed.has_uid() || !changed.has_sid() || !changed.has_role()) {
    logError("ChannelModel::onSessionUserRoleChanged", "role change without its user, channel or role");
    return;
  }
  auto it = users_.find(changed.uid());
  // Changes for users without a record are dropped; storeUser takes the full role list when their
  // record is fetched.
  if (it == users_.end()) return;
  auto& roles = it->second->roles;
  const int32_t rank = changed.role();
  // An owner rank, or plain membership on the top channel, replaces all other roles of the user.
  // Any other change touches one entry: with 100 on the top channel, gaining 150 on a sub-channel
  // leaves two entries.
  if (rank >= kOwnerRank || (rank == kMemberRole && changed.sid() == topSid())) {
    roles = {{changed.sid(), rank}};
  } else {
    auto entry =
        std::find_if(roles.begin(), roles.end(), [&](const auto& e) { return e.sid == changed.sid(); });
    if (entry != roles.end())
      entry->rank = rank;
    else
      roles.push_back({changed.sid(), rank});
  }
  if (changed.uid() == myUid()) {
    post(kChannelMyRoleChangedNotification);
    refreshCanTakeMic();
  }
}

// Keeps, for the own account only, the sets of channels where text or voice is barred. Barring
// twice or freeing what was not barred has no effect on the sets, so repeated messages do no harm.
void ChannelModel::onSessionUserCapabilityChanged(const KvProtos::SessionUserCapabilityChanged& changed) {
  platform::assertMainThread();
  if (!changed.has_uid() || !changed.has_sid() || !changed.has_capability()) return;
  if (changed.uid() != myUid()) return;
  switch (changed.capability()) {
    case KvProtos::SESSION_USER_CAPABILITY_TEXT_BARRED:
      textBarred_.insert(changed.sid());
      break;
    case KvProtos::SESSION_USER_CAPABILITY_TEXT_FREED:
      textBarred_.erase(changed.sid());
      break;
    case KvProtos::SESSION_USER_CAPABILITY_VOICE_BARRED:
      voiceBarred_.insert(changed.sid());
      break;
    case KvProtos::SESSION_USER_CAPABILITY_VOICE_FREED:
      voiceBarred_.erase(changed.sid());
      break;
  }
  refreshCanTakeMic();
}
