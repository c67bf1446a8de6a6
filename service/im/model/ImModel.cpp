#include "service/im/model/ImModel.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/device/Application.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/types/account/CoreStorage.h"
#include "service/http/HTTPCore.h"
#include "service/im/model/PerAccountSlot.h"
#include "service/im/model/UserInfoModel.h"
#include "service/im/model/UserInfoModelNotifications.h"
#include "service/types/im/ImNotifications.h"
#include "service/storage/im/ImStorage.h"

namespace {

// The one model and the uid it was made for, under the class-wide lock.
PerAccountSlot<ImModel>& slot() {
  static PerAccountSlot<ImModel> s;
  return s;
}

}  // namespace

// ---- Instance per account

std::shared_ptr<ImModel> ImModel::sharedObject() {
  return slot().get(AuthModel::sharedObject().myUid(), "ImModel", [] { resetSharedObject(); });
}

ImModel::ImModel() : ImModel(std::make_unique<ImCore>()) {}

ImModel::ImModel(std::unique_ptr<ImCore> core) : imCore_(std::move(core)) {
  CoreStorage::sharedObject().setSupportIm(true);
  imCore_->setDelegate(this);
  httpCore_ = &HTTPCore::sharedObject();
  loggedIn_ = CoreStorage::sharedObject().loggedIn();
  uid_ = AuthModel::sharedObject().myUid();
  loadMyInfo();
  myBuddyConfirmationPolicy_ = std::make_shared<ImBuddyConfirmationPolicy>();
  auto store = ImStorage::sharedObject();
  if (store) {
    // The ids an earlier run or another client of the user took from now on (stamped ahead of the clock)
    // are read on the store's queue; a stamp asked for before they came waits for them.
    readStoredIdsFrom(platform::Date::now().floorSeconds());
    auto alive = alive_;
    store->queryBuddyGroupsWithCallbackBlock([this, alive](ImUserGroupList groups) {
      if (*alive) didReadBuddyGroups(groups);
    });
    store->queryPendingBuddyRequestsWithCallbackBlock([this, alive](BuddyRequestList requests) {
      if (*alive) didReadPendingBuddyRequests(requests);
    });
  }
  observe();
  // A model made for a user already signed in has missed the login-state notice that asks for the other
  // clients: the list is asked for here, so it is fresh after the first login too.
  if (loggedIn_) queryOtherClientsOnlineStatus();
}

ImModel::~ImModel() {
  *alive_ = false;
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  imCore_->setDelegate(nullptr);
}

void ImModel::observe() {
  auto& center = platform::NotificationCenter::defaultCenter();
  const auto userChanged = [this](const platform::Notification& n) { handleUserInfoChanged(n); };
  center.addObserver(this, kUserInfoChangeNotification, userChanged);
  center.addObserver(this, kUserStatusChangedNotification, userChanged);
  center.addObserver(this, kUserPortraitQueriedNotification, userChanged);
  center.addObserver(this, kLoginStateNotification,
                     [this](const platform::Notification& n) { handleLoginStateNotification(n); });
  center.addObserver(this, kImMessageStateChangeNotification,
                     [this](const platform::Notification& n) { onImMessageStateChanged(n); });
  center.addObserver(this, kImMsgAttachmentStateChangeNotification,
                     [this](const platform::Notification& n) { onImMsgAttachmentStateChanged(n); });
  center.addObserver(this, platform::kApplicationDidEnterBackgroundNotification,
                     [this](const platform::Notification&) { handleEnterBackground(); });
  center.addObserver(this, platform::kApplicationWillEnterForegroundNotification,
                     [this](const platform::Notification&) { handleEnterForeground(); });
  center.addObserver(this, kHTTPCoreNotificationDownloadImMsgAttachmentCompleted,
                     [this](const platform::Notification& n) { onDownloadImMsgAttachmentCompleted(n); });
  center.addObserver(this, kHTTPCoreNotificationUploadImMsgAttachmentCompleted,
                     [this](const platform::Notification& n) { onUploadImMsgAttachmentCompleted(n); });
  center.addObserver(this, kHTTPCoreNotificationUploadAlbumCompleted,
                     [this](const platform::Notification& n) { onUploadAlbumCompleted(n); });
  center.addObserver(this, kHTTPCoreNotificationUploadPortraitCompleted,
                     [this](const platform::Notification& n) { onUploadPortraitCompleted(n); });
  center.addObserver(this, kUserInfoUpdateRemarkNotification,
                     [this](const platform::Notification& n) { onUpdateRemarkAck(n); });
  center.addObserver(this, kLoginSucceededNotification,
                     [this](const platform::Notification&) { onLoginSucceeded(); });
  center.addObserver(this, kBuddyRequestStateChangeNotification,
                     [this](const platform::Notification& n) { onBuddyRequestStateChanged(n); });
}

void ImModel::post(const std::string& name, platform::Value userInfo) {
  platform::NotificationCenter::defaultCenter().post(name, weak_from_this().lock(), std::move(userInfo));
}

std::shared_ptr<UserInfoModel> ImModel::userInfoModel() const { return UserInfoModel::sharedObject(); }

// ---- Login and presence

void ImModel::failAllMessagesInSending() {
  if (msgsInSending_.empty()) return;
  ImMessageList messages;
  for (const auto& [time, message] : msgsInSending_) messages.push_back(message);
  msgsInSending_.clear();
  changeOutgoingMsg(messages, ImMessageStateFailed);
}

void ImModel::onLoginSucceeded() {
  platform::assertMainThread();
  auto current = sharedObject();
  if (!current) return;
  current->failAllMessagesInSending();
  if (auto store = ImStorage::sharedObject()) {
    store->updateAllImMessagesFromState(ImMessageStateSending, ImMessageStateFailed);
    current->restoreWaitingTextsInTheStore();  // not handed over yet, so not in sending
  }
}

void ImModel::handleLoginStateNotification(const platform::Notification& notification) {
  platform::assertMainThread();
  loggedIn_ = notification.userInfo["Loggedin"].asBool();
  if (loggedIn_) {
    queryOtherClientsOnlineStatus();
  } else {
    failAllMessagesInSending();  // the stored copies wait for the next login success
    unansweredStatusNotices_ = 0;  // the session that would have answered them has ended
  }
}

void ImModel::onImLoggedin(std::optional<uint32_t> imid) {
  platform::assertMainThread();
  if (!imid) return;
  if (platform::Application::sharedApplication().applicationState() != platform::ApplicationState::Active)
    imCore_->enableImPush(false);
  imCore_->queryMyBuddyConfirmationPolicy();
  post(kImLoggedinNotification);
  if (!myInfo_) loadMyInfo();
  if (myInfo_) myInfo_->setImid(imid);
  post(kMyInfoChangeNotification);
}

void ImModel::notifyImOnline() { notifyImStatus(0); }

void ImModel::notifyImOffline() { notifyImStatus(2); }

void ImModel::notifyImStatus(int32_t state) {
  platform::assertMainThread();
  imCore_->notifyImStatus(state);
  if (loggedIn_) ++unansweredStatusNotices_;
}

void ImModel::goOfflineAsTheApplicationEnds() {
  platform::assertMainThread();
  sendWaitingTextsNow();
  notifyImOffline();
  if (!loggedIn_) return;
  // The service answers the notices in order, and its answers carry nothing that tells them apart: once
  // every notice sent is answered, the offline one is, and every notice the service sent before that
  // answer has been taken in. An answer to an earlier notice (the online one of a sign-in just made) ends
  // nothing.
  auto alive = alive_;
  platform::RunLoop::main().runUntil(
      [&] { return !*alive || !loggedIn_ || unansweredStatusNotices_ == 0; },
      std::chrono::milliseconds(static_cast<int64_t>(kLeavingAnswerWaitSeconds * 1000)));
}

void ImModel::onImStatusNoticeAnswered() {
  platform::assertMainThread();
  if (unansweredStatusNotices_ > 0) --unansweredStatusNotices_;
}

void ImModel::handleEnterBackground() {
  platform::assertMainThread();
  sendWaitingTextsNow();
  if (loggedIn_) imCore_->enableImPush(false);
}

void ImModel::handleEnterForeground() {
  platform::assertMainThread();
  if (!loggedIn_) return;
  if (auto users = userInfoModel()) users->queryUserStatus(buddyUids());
  imCore_->enableImPush(true);
}

// ---- Class-wide values

namespace {

constexpr int64_t kSecondMicros = 1000000;
// Consecutive message stamps are more than a second of real time apart: a millisecond past it at the
// soonest.
constexpr int64_t kStampStepMicros = 1001000;

// The whole seconds taken as ids of the user's stamped messages in one store, all of them from `knownFrom`
// on: those read from the store and every stamp handed out for it since. A message id is a stamp's second,
// and the stores keep the first message of a peer, id and direction: a second taken again would lose the
// later message here and at the peer. What is known belongs to the store it was read from: another
// account's store is read for itself.
struct StampedIds {
  std::set<int64_t> taken;
  std::optional<int64_t> knownFrom;
};

struct ClassWide {
  // When the last message stamp's second came or comes, in monotonic microseconds: stamps are spaced by
  // real time, so a wall clock set back never holds one for longer than a second. One for the process,
  // whichever account stamps.
  std::optional<int64_t> lastMessageStampDue;
  // The stamped ids of each store the process stamped for or read, by the store's file.
  std::map<std::string, std::shared_ptr<StampedIds>> stampedIds;
  std::optional<platform::Date> lastAlbumStamp;
};

ClassWide& classWide() {
  static ClassWide values;
  return values;
}

std::string fileOf(const std::shared_ptr<ImStorage>& store) { return store ? store->path() : std::string(); }

std::shared_ptr<StampedIds>& stampedIdsOf(const std::shared_ptr<ImStorage>& store) {
  auto& ids = classWide().stampedIds[fileOf(store)];
  if (!ids) ids = std::make_shared<StampedIds>();
  return ids;
}

// The ids from `second` up to those known (from, below), when some of them are not known yet.
using IdRange = std::pair<uint32_t, std::optional<uint32_t>>;
std::optional<IdRange> unknownRange(const StampedIds& ids, int64_t second) {
  if ((ids.knownFrom && second >= *ids.knownFrom) || second > UINT32_MAX) return std::nullopt;
  const auto from = static_cast<uint32_t>(std::max<int64_t>(second, 0));
  std::optional<uint32_t> below;
  if (ids.knownFrom) below = static_cast<uint32_t>(std::clamp<int64_t>(*ids.knownFrom, 0, UINT32_MAX));
  return IdRange{from, below};
}

// `at`, or as many whole seconds later as it takes to reach a second no stamped message of the signed-in
// user's store has taken: ahead of the clock only by the seconds those messages explain. The ids not known
// yet from `at` on (the store's read has not answered, or the clock was set back behind what is known) are
// read first, in the queue's turn. The second is taken.
platform::Date stampInAFreeSecond(platform::Date at) {
  auto store = ImStorage::sharedObject();
  auto& ids = *stampedIdsOf(store);
  if (const auto range = unknownRange(ids, at.floorSeconds())) {
    ids.knownFrom = at.floorSeconds();
    if (store)
      for (uint32_t id : store->stampedMessageIdsAndWait(range->first, range->second)) ids.taken.insert(id);
  }
  int64_t micros = at.micros();
  while (ids.taken.count(platform::Date::fromMicros(micros).floorSeconds())) micros += kSecondMicros;
  const auto stamp = platform::Date::fromMicros(micros);
  ids.taken.insert(stamp.floorSeconds());
  return stamp;
}

}  // namespace

void ImModel::resetSharedObject() {
  slot().reset();
  classWide() = ClassWide{};
  voicePositions() = VoicePositions{};
}

ImModel::VoicePositions& ImModel::voicePositions() {
  static VoicePositions positions;
  return positions;
}

void ImModel::readStoredIdsFrom(int64_t second) {
  auto store = ImStorage::sharedObject();
  if (!store) return;
  auto& ids = stampedIdsOf(store);
  const auto range = unknownRange(*ids, second);
  if (!range) return;
  // Until the answer comes, a stamp reads the ids itself, in the queue's turn after this read. The answer
  // adds what the file held at its turn; every id taken for the store since then is known already.
  std::weak_ptr<StampedIds> into = ids;
  const uint32_t from = range->first;
  store->queryStampedMessageIds(from, range->second, [into, from](std::vector<uint32_t> found) {
    auto ids = into.lock();
    if (!ids) return;  // forgotten meanwhile
    ids->taken.insert(found.begin(), found.end());
    // Read from `from` up to where the ids were known when it was asked; they are known from no higher than
    // that now (a stamp may have read further down meanwhile).
    ids->knownFrom = std::min<int64_t>(ids->knownFrom.value_or(from), from);
  });
}

void ImModel::noteStampedMessageId(uint32_t id) { stampedIdsOf(ImStorage::sharedObject())->taken.insert(id); }

std::optional<platform::Date> ImModel::getMessageTimeStamp() {
  auto& values = classWide();
  const int64_t mono = platform::Clock::current().monotonicMicros();
  if (values.lastMessageStampDue && mono - *values.lastMessageStampDue <= kSecondMicros) {
    logInfo("ImModel::getMessageTimeStamp", "getMessageTimeStamp was called too often");
    return std::nullopt;
  }
  const auto now = platform::Date::now();
  values.lastMessageStampDue = mono;
  return stampInAFreeSecond(now);
}

platform::Date ImModel::takeMessageTimeStamp(int64_t* dueMonotonicMicros) {
  auto& values = classWide();
  const int64_t mono = platform::Clock::current().monotonicMicros();
  const int64_t due =
      values.lastMessageStampDue ? std::max(mono, *values.lastMessageStampDue + kStampStepMicros) : mono;
  // The wall time its second comes at: ahead of the clock by the wait of the messages before it, and
  // following the clock wherever it was set.
  const auto at = platform::Date::fromMicros(platform::Clock::current().wallMicros() + (due - mono));
  values.lastMessageStampDue = due;
  if (dueMonotonicMicros) *dueMonotonicMicros = due;
  return stampInAFreeSecond(at);
}

std::optional<platform::Date> ImModel::getAlbumTimeStamp() {
  const auto now = platform::Date::now();
  auto& last = classWide().lastAlbumStamp;
  if (last && now.timeIntervalSinceDate(*last) <= 1.0) {
    logInfo("ImModel::getAlbumTimeStamp", "getAlbumTimeStamp was called too often");
    return std::nullopt;
  }
  last = now;
  return now;
}
