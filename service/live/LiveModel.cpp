#include "service/live/LiveModel.h"

#include <algorithm>
#include <random>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/device/Application.h"
#include "service/account/core/AuthModel.h"
#include "service/types/account/AuthNotifications.h"
#include "service/http/HTTPCoreKeys.h"

using platform::Value;

namespace {

template <class T>
Value listValue(const std::vector<std::shared_ptr<T>>& list) {
  Value::Array items;
  items.reserve(list.size());
  for (const auto& item : list) items.emplace_back(std::static_pointer_cast<platform::Object>(item));
  return Value(std::move(items));
}

template <class T>
Value listValue(const std::optional<std::vector<std::shared_ptr<T>>>& list) {
  return list ? listValue(*list) : Value();
}

Value fromWhere(bool fromCache) { return Value(fromCache ? kDataFromCache : kDataFromNet); }

}  // namespace

LiveModel::LiveModel(LiveCore& liveCore, LiveShowCore& liveShowCore)
    : liveCore_(&liveCore), liveShowCore_(&liveShowCore) {
  liveCore_->setDelegate(this);
  liveShowCore_->setDelegate(this);
  liveStorage_ = std::make_shared<LivePublicStorage>();
  subscribeNotifyInfo_ = std::make_shared<MySubscribeNotifyInfo>();
  parserQueue_ = platform::DispatchQueue::serial("com.kivo.mobile.SystemMessageInfoParser");
  fileQueue_ = platform::DispatchQueue::serial("queue for live model file operation");
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(this, kLoginSucceededNotification,
                     [this](const platform::Notification&) { onLoginSucceed(); });
  center.addObserver(this, platform::kApplicationWillEnterForegroundNotification,
                     [this](const platform::Notification&) { handleEnterForeground(); });
  center.addObserver(this, kLoggedInUserChangeNotification,
                     [this](const platform::Notification&) { onLoginUserChanged(); });
  random_ = [] {
    static std::mt19937 engine{std::random_device{}()};
    return static_cast<uint32_t>(engine());
  };
}

LiveModel::~LiveModel() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (liveCore_->delegate() == this) liveCore_->setDelegate(nullptr);
  if (liveShowCore_->delegate() == this) liveShowCore_->setDelegate(nullptr);
  // Pending file work only holds copies; let it finish so the file is complete.
  fileQueue_->sync([] {});
}

std::weak_ptr<LiveModel> LiveModel::weakSelf() {
  return std::static_pointer_cast<LiveModel>(shared_from_this());
}

std::shared_ptr<platform::Object> LiveModel::self() { return shared_from_this(); }

std::optional<int32_t> LiveModel::idOf(const Value& id) {
  if (!id.isNumber()) return std::nullopt;
  return static_cast<int32_t>(id.asInt());
}

void LiveModel::notifyWithName(const std::string& name, Value userInfo) {
  auto weak = weakSelf();
  platform::dispatchAsyncMain([weak, name, userInfo = std::move(userInfo)] {
    if (auto model = weak.lock()) platform::NotificationCenter::defaultCenter().post(name, model, userInfo);
  });
}

template <class T>
std::optional<std::vector<T>> LiveModel::setDataArray(std::optional<std::vector<T>> held,
                                                      const PageCtrl* pageCtrl, const std::vector<T>& page) {
  // A page without a controller is taken as a first page: nothing could have come before it.
  if (!pageCtrl || pageCtrl->isFirstPage()) return page;
  if (held) held->insert(held->end(), page.begin(), page.end());
  return held;
}

// --- Requests ---

void LiveModel::requestLiveCategory() {
  platform::assertMainThread();
  liveCore_->requestLiveCategory();
  loadLiveCategory();
}

void LiveModel::requestPreviewProgram() {
  platform::assertMainThread();
  liveCore_->requestPreviewProgram();
  if (!previewPrograms_) loadPreviewProgram();
}

void LiveModel::requestMyProgram() {
  platform::assertMainThread();
  liveCore_->requestMySubscribeProgram();
  if (!subscribePrograms_) loadMySubscribeProgram();
}

void LiveModel::requestLiveByCategory(const std::shared_ptr<LiveCategory>& category, int sort) {
  platform::assertMainThread();
  liveCore_->requestLiveByCategory(category, sort);
  if (!category || !category->cateId()) return;
  const int64_t cateId = *category->cateId();
  if (curCategoryId_ && as32(*curCategoryId_) == as32(cateId)) {
    curCategoryId_ = cateId;
    return;
  }
  categoryLives_.reset();
  loadLives(cateId);
  curCategoryId_ = cateId;
}

void LiveModel::requestHottestLive(int sort) {
  platform::assertMainThread();
  liveCore_->requestHottestLive(sort);
  if (!hottestLives_) loadHottestLives();
}

void LiveModel::requestRedommendList(int liveId, int sid, int subSid) {
  platform::assertMainThread();
  liveCore_->requestRedommendList(liveId, sid, subSid);
}
void LiveModel::requestLiveWorldInfo() { liveCore_->requestLiveWorldInfo(); }
void LiveModel::requestLiveFollowStatus(int liveId) { liveCore_->requestLiveFollowStatus(liveId); }

void LiveModel::requestFollowLive(int liveId) {
  platform::assertMainThread();
  followLiveRequest_.insert(liveId);
  liveCore_->requestFollowLive(liveId);
}

void LiveModel::requestCancelFollowLive(int liveId) {
  platform::assertMainThread();
  followLiveRequest_.insert(liveId);
  liveCore_->requestCancelFollowLive(liveId);
}

void LiveModel::requestUnSubscribeLive(int liveId, int cateId) {
  platform::assertMainThread();
  // The web client sends only the three notice kinds; a mark for anything else would never end.
  if (cateId == 1001 || cateId == 1002 || cateId == 1003) liveSubscribeRequest_.insert(liveId);
  liveCore_->requestUnSubscribeLive(liveId, cateId);
}

void LiveModel::requestSubscribeProgram(int aid) {
  platform::assertMainThread();
  programSubscribeRequest_.insert(aid);
  liveCore_->requestSubscribeProgram(aid);
}

void LiveModel::requestUnSubscribeProgram(int aid) {
  platform::assertMainThread();
  programSubscribeRequest_.insert(aid);
  liveCore_->requestUnSubscribeProgram(aid);
}

void LiveModel::requestSearchLive(const std::optional<std::string>& text) {
  platform::assertMainThread();
  liveCore_->requestSearchLive(text);
}
void LiveModel::requestMyFollowee() { liveCore_->requestMyFollowee(); }
void LiveModel::requestOtherFolloweeByUid(std::optional<int64_t> uid) {
  platform::assertMainThread();
  liveCore_->requestOtherFolloweeByUid(uid);
}
void LiveModel::requestMyFan() { liveCore_->requestMyFan(); }
void LiveModel::requestOtherFanByUid(std::optional<int64_t> uid) { liveCore_->requestOtherFanByUid(uid); }
void LiveModel::requestMyFolloweeCount() { liveCore_->requestMyFolloweeCount(); }
void LiveModel::requestMyFanCount() { liveCore_->requestMyFanCount(); }
void LiveModel::requestOtherFanCountByUid(std::optional<int64_t> uid) {
  platform::assertMainThread();
  liveCore_->requestOtherFanCountByUid(uid);
}
void LiveModel::requestMyLive() { liveCore_->requestMyLive(); }
std::shared_ptr<PageCtrl> LiveModel::requestLivesByUid(int uid) { return liveCore_->requestLivesByUid(uid); }
void LiveModel::requestNewStartLive(const std::shared_ptr<LiveCategory>& category) {
  platform::assertMainThread();
  liveCore_->requestNewStartLive(category);
}
void LiveModel::requestDeleteLiveRecord(const std::shared_ptr<LiveInfo>& live) {
  platform::assertMainThread();
  liveCore_->requestDeleteLiveRecord(live);
}

std::shared_ptr<PageCtrl> LiveModel::otherFanPageCtrlWithUid(std::optional<int64_t> uid) const {
  platform::assertMainThread();
  if (!uid) return nullptr;
  const auto& controllers = liveCore_->otherFanPageCtrlDictionary();
  const auto it = controllers.find(*uid);
  return it == controllers.end() ? nullptr : it->second;
}

// --- Queries ---

bool LiveModel::checkUidInMyFollowees(std::optional<int64_t> uid) const {
  platform::assertMainThread();
  if (!uid || !myFollowees_) return false;
  return std::any_of(myFollowees_->begin(), myFollowees_->end(),
                     [&](const auto& f) { return f && f->uid() && as32(*f->uid()) == as32(*uid); });
}

std::string LiveModel::getCateNameByID(std::optional<int64_t> id) const {
  platform::assertMainThread();
  if (!id || !liveCategorys_) return "";
  for (const auto& c : *liveCategorys_) {
    if (c && c->cateId() && as32(*c->cateId()) == as32(*id)) return c->cateName().value_or("");
  }
  return "";
}

const LiveModel::Followees* LiveModel::otherFolloweesByUid(int64_t uid) const {
  platform::assertMainThread();
  const auto it = otherFolloweesDictionary_.find(uid);
  return it == otherFolloweesDictionary_.end() ? nullptr : &it->second;
}

const LiveModel::Fans* LiveModel::otherFansByUid(int64_t uid) const {
  platform::assertMainThread();
  const auto it = otherFansDictionary_.find(uid);
  return it == otherFansDictionary_.end() ? nullptr : &it->second;
}

// --- Cache reads: on the global queue, back to the main queue only when the cache held entries ---

void LiveModel::loadLiveCategory() {
  auto weak = weakSelf();
  auto storage = liveStorage_;
  platform::DispatchQueue::global()->async([weak, storage] {
    auto list = storage->queryCategory();
    if (list.empty()) return;
    platform::dispatchAsyncMain([weak, list = std::move(list)] {
      if (auto m = weak.lock()) m->onNotifyLiveCategory(list, std::nullopt, true);
    });
  });
}

void LiveModel::loadHottestLives() {
  auto weak = weakSelf();
  auto storage = liveStorage_;
  platform::DispatchQueue::global()->async([weak, storage] {
    auto list = storage->queryHottestLives();
    if (list.empty()) return;
    platform::dispatchAsyncMain([weak, list = std::move(list)] {
      if (auto m = weak.lock()) m->onNotifyHottestLive(list, true);
    });
  });
}

void LiveModel::loadLives(int64_t cateId) {
  auto weak = weakSelf();
  auto storage = liveStorage_;
  platform::DispatchQueue::global()->async([weak, storage, cateId] {
    auto list = storage->queryCategoryLives(cateId);
    if (list.empty()) return;
    platform::dispatchAsyncMain([weak, list = std::move(list), cateId] {
      if (auto m = weak.lock()) m->onNotifyCategoryLive(list, Value(cateId), true);
    });
  });
}

void LiveModel::loadPreviewProgram() {
  auto weak = weakSelf();
  auto storage = liveStorage_;
  platform::DispatchQueue::global()->async([weak, storage] {
    auto list = storage->queryPreviewProgram();
    if (list.empty()) return;
    platform::dispatchAsyncMain([weak, list = std::move(list)] {
      if (auto m = weak.lock()) m->onNotifyPreviewProgram(list, true);
    });
  });
}

void LiveModel::loadMySubscribeProgram() {
  auto weak = weakSelf();
  auto storage = liveStorage_;
  const int64_t uid = LiveCore::getMyUid();
  platform::DispatchQueue::global()->async([weak, storage, uid] {
    auto list = storage->queryMySubscribeProgram(uid);
    if (list.empty()) return;
    platform::dispatchAsyncMain([weak, list = std::move(list)] {
      if (auto m = weak.lock()) m->onNotifyMySubscribeProgram(list, true);
    });
  });
}

// --- Holders ---

void LiveModel::onNotifyLiveCategory(const Categories& categories, std::optional<int64_t> defaultId,
                                     bool fromCache) {
  if (fromCache && liveCategorys_) return;
  liveCategorys_ = categories;
  Value info;
  if (defaultId) info.set(kLiveCategoryDefaultId, *defaultId);
  info.set(kLiveCategoryData, listValue(liveCategorys_));
  info.set(kDataFrom, fromWhere(fromCache));
  notifyWithName(kLiveCategoryRequestedNotification, std::move(info));
}

void LiveModel::onNotifyHottestLive(const Lives& lives, bool fromCache) {
  if (fromCache) {
    if (hottestLives_) return;
    hottestLives_ = lives;
  } else {
    hottestLives_ = setDataArray(std::move(hottestLives_), liveCore_->hottestPageCtrl().get(), lives);
  }
  Value info;
  info.set(kLiveData, listValue(hottestLives_));
  info.set(kLiveCategoryID, 100);
  info.set(kDataFrom, fromWhere(fromCache));
  notifyWithName(kHottestLiveRequestedNotification, std::move(info));
}

void LiveModel::onNotifyCategoryLive(const Lives& lives, const Value& categoryId, bool fromCache) {
  if (fromCache)
    categoryLives_ = lives;
  else
    categoryLives_ = setDataArray(std::move(categoryLives_), liveCore_->liveCategoryPageCtrl().get(), lives);
  Value info;
  info.set(kLiveData, listValue(lives));
  info.set(kLiveCategoryID, categoryId);
  info.set(kDataFrom, fromWhere(fromCache));
  notifyWithName(kCategoryLiveRequestedNotification, std::move(info));
}

void LiveModel::onNotifyPreviewProgram(const Programs& programs, bool fromCache) {
  if (fromCache) {
    if (previewPrograms_) return;
    previewPrograms_ = programs;
  } else {
    previewPrograms_ =
        setDataArray(std::move(previewPrograms_), liveCore_->previewPageCtrl().get(), programs);
  }
  Value info;
  info.set(kLiveData, listValue(programs));
  info.set(kLiveType, 101);
  info.set(kDataFrom, fromWhere(fromCache));
  notifyWithName(kPriviewProgramRequestedNotification, std::move(info));
}

void LiveModel::onNotifyMySubscribeProgram(const Programs& programs, bool fromCache) {
  if (fromCache) {
    if (subscribePrograms_) return;
    subscribePrograms_ = programs;
  } else {
    subscribePrograms_ =
        setDataArray(std::move(subscribePrograms_), liveCore_->subscribePageCtrl().get(), programs);
  }
  Value info;
  info.set(kLiveData, listValue(programs));
  info.set(kLiveType, 102);
  info.set(kDataFrom, fromWhere(fromCache));
  notifyWithName(kMySubscribeProgramRequestedNotification, std::move(info));
}

// --- Answers ---

void LiveModel::onLiveCategoryRequested(const Categories& categories, int64_t defaultCategoryId) {
  platform::assertMainThread();
  liveStorage_->saveCategory(categories);
  // Held on a later turn, as the cached categories are.
  auto weak = weakSelf();
  platform::dispatchAsyncMain([weak, categories, defaultCategoryId] {
    if (auto m = weak.lock()) m->onNotifyLiveCategory(categories, defaultCategoryId, false);
  });
}

void LiveModel::onRequestHottestLive(const Lives& lives) {
  platform::assertMainThread();
  const auto pageCtrl = liveCore_->hottestPageCtrl();
  if (!pageCtrl || pageCtrl->isFirstPage()) liveStorage_->saveHottestLives(lives);
  onNotifyHottestLive(lives, false);
}

void LiveModel::onRequestCategoryLive(const Lives& lives, const Id& categoryId) {
  platform::assertMainThread();
  const auto pageCtrl = liveCore_->liveCategoryPageCtrl();
  if ((!pageCtrl || pageCtrl->isFirstPage()) && categoryId.isNumber())
    liveStorage_->saveCategoryLives(lives, categoryId.asInt());
  onNotifyCategoryLive(lives, categoryId, false);
}

void LiveModel::onRequestPreviewProgram(const Programs& programs) {
  platform::assertMainThread();
  const auto pageCtrl = liveCore_->previewPageCtrl();
  if (!pageCtrl || pageCtrl->isFirstPage()) liveStorage_->savePreviewProgram(programs);
  onNotifyPreviewProgram(programs, false);
}

void LiveModel::onRequestMySubcribeProgram(const Programs& programs) {
  platform::assertMainThread();
  const auto pageCtrl = liveCore_->subscribePageCtrl();
  if (!pageCtrl || pageCtrl->isFirstPage())
    liveStorage_->saveMySubscribeProgram(programs, LiveCore::getMyUid());
  onNotifyMySubscribeProgram(programs, false);
}

void LiveModel::onMyLiveRequested(const Lives& lives) {
  platform::assertMainThread();
  const auto pageCtrl = liveCore_->myLivePageCtrl();
  if (!pageCtrl || pageCtrl->isFirstPage()) liveStorage_->saveMyLives(lives, LiveCore::getMyUid());
  myLives_ = setDataArray(std::move(myLives_), pageCtrl.get(), lives);
  Value info;
  info.set(kLiveData, listValue(myLives_));
  info.set(kDataFrom, kDataFromNet);
  notifyWithName(kMyLiveRequestedNotification, std::move(info));
}

void LiveModel::onMyFolloweeRequested(const Followees& followees) {
  platform::assertMainThread();
  myFollowees_ = followees;
  Value info;
  info.set(kMyFolloweeData, listValue(myFollowees_));
  info.set(kDataFrom, kDataFromNet);
  notifyWithName(kMyFolloweeRequestedNotification, std::move(info));
}

void LiveModel::onOtherFolloweeRequseted(const Followees& followees, const Id& uid) {
  platform::assertMainThread();
  if (uid.isNumber()) otherFolloweesDictionary_[uid.asInt()] = followees;
  Value all{Value::Dictionary{}};
  for (const auto& [key, list] : otherFolloweesDictionary_) all.set(std::to_string(key), listValue(list));
  Value info;
  info.set(kOtherFolloweeData, std::move(all));
  info.set(kDataFrom, kDataFromNet);
  notifyWithName(kOtherFolloweeRequestedNotification, std::move(info));
}

void LiveModel::onMyFanRequested(const Fans& fans) {
  platform::assertMainThread();
  myFans_ = setDataArray(std::move(myFans_), liveCore_->myFanPageCtrl().get(), fans);
  Value info;
  info.set(kMyFanData, listValue(myFans_));
  info.set(kDataFrom, kDataFromNet);
  notifyWithName(kMyFanRequestedNotification, std::move(info));
}

void LiveModel::onOtherFanRequested(const Fans& fans, const Id& uid) {
  platform::assertMainThread();
  if (uid.isNumber()) {
    const int64_t key = uid.asInt();
    const auto it = otherFansDictionary_.find(key);
    if (it == otherFansDictionary_.end()) {
      otherFansDictionary_[key] = fans;
    } else {
      auto merged = setDataArray(std::optional<Fans>(it->second), otherFanPageCtrlWithUid(key).get(), fans);
      it->second = merged.value_or(Fans{});
    }
  }
  Value all{Value::Dictionary{}};
  for (const auto& [key, list] : otherFansDictionary_) all.set(std::to_string(key), listValue(list));
  Value info;
  info.set(kOtherFanData, std::move(all));
  info.set(kDataFrom, kDataFromNet);
  notifyWithName(kOtherFanRequestedNotification, std::move(info));
}

void LiveModel::onMyFolloweeCountRequested(int64_t count) {
  platform::assertMainThread();
  Value info;
  info.set(kMyFolloweeCount, count);
  notifyWithName(kMyFolloweeCountRequestedNotification, std::move(info));
}

void LiveModel::onMyFanCountRequested(int64_t count) {
  platform::assertMainThread();
  Value info;
  info.set(kMyFanCount, count);
  notifyWithName(kMyFanCountRequestedNotification, std::move(info));
}

void LiveModel::onOtherFolloweeCountRequested(int64_t count, const Id& uid) {
  platform::assertMainThread();
  Value info;
  info.set(kOtherFolloweeCount, count);
  info.set(kLiveUidKey, uid);
  notifyWithName(kOtherFolloweeCountRequestedNotification, std::move(info));
}

void LiveModel::onOtherFanCountRequested(int64_t count, const Id& uid) {
  platform::assertMainThread();
  Value info;
  info.set(kOtherFanCount, count);
  info.set(kLiveUidKey, uid);
  notifyWithName(kOtherFanCountRequestedNotification, std::move(info));
}

void LiveModel::onLiveWorldInfoRequested(const std::shared_ptr<LiveWorldInfo>& info) {
  platform::assertMainThread();
  liveWorldInfo_ = info;
  Value userInfo;
  userInfo.set(kLiveWorldInfoData, Value(std::static_pointer_cast<platform::Object>(info)));
  notifyWithName(kLiveWorldInfoNotification, std::move(userInfo));
}

void LiveModel::onRecommentLive(const Lives& lives, const Id& liveId) {
  platform::assertMainThread();
  recommendLives_ = lives;
  Value info;
  info.set(kLiveData, listValue(lives));
  info.set(kLiveID, liveId);
  notifyWithName(kRecommentLiveListReceivedNotification, std::move(info));
}

void LiveModel::onSearchLiveList(const Lives& lives, const Id& searchContent) {
  platform::assertMainThread();
  searchLives_ = setDataArray(std::move(searchLives_), liveCore_->searchLivePageCtrl().get(), lives);
  Value info;
  info.set(kSearchContent, searchContent);
  info.set(kLiveData, listValue(searchLives_));
  notifyWithName(kSearchLiveListNotification, std::move(info));
}

void LiveModel::onLiveFollowStatus(const std::shared_ptr<FollowStatus>& status, const Id& liveId) {
  platform::assertMainThread();
  Value info;
  info.set(kLiveFollowStatusData, Value(std::static_pointer_cast<platform::Object>(status)));
  info.set(kLiveID, liveId);
  notifyWithName(kLiveFollowStatusNotification, std::move(info));
}

void LiveModel::onLivesByUidRequested(const Lives& lives, const Id& uid,
                                      const std::shared_ptr<PageCtrl>& pageCtrl) {
  platform::assertMainThread();
  Value merged;
  if (pageCtrl) {
    Value::Array items;
    if (!pageCtrl->isFirstPage() && pageCtrl->listData().isArray()) items = pageCtrl->listData().asArray();
    for (const auto& live : lives) items.emplace_back(std::static_pointer_cast<platform::Object>(live));
    pageCtrl->setListData(Value(std::move(items)));
    merged = pageCtrl->listData();
  } else {
    merged = listValue(lives);
  }
  Value info;
  info.set(kLiveData, merged);
  info.set(kLiveID, uid);
  if (pageCtrl) info.set(kPageCtrl, Value(std::static_pointer_cast<platform::Object>(pageCtrl)));
  notifyWithName(kLivesByUidRequestedNotification, std::move(info));
}

void LiveModel::onNewStartLiveRequested(const Lives& lives, const Id& categoryId) {
  platform::assertMainThread();
  Value info;
  info.set(kLiveData, listValue(lives));
  info.set(kLiveCategoryID, categoryId);
  notifyWithName(kNewStartLiveNotification, std::move(info));
}

void LiveModel::onDeleteLiveRecord(const Id& recordId) {
  platform::assertMainThread();
  if (myLives_ && recordId.isString()) {
    const auto it = std::find_if(myLives_->begin(), myLives_->end(), [&](const auto& live) {
      return live && live->recordId() && *live->recordId() == recordId.asString();
    });
    if (it != myLives_->end()) myLives_->erase(it);
  }
  Value info;
  info.set(kLiveRecordID, recordId);
  notifyWithName(kDeleteLiveRecordNotification, std::move(info));
}

// --- Follows and subscriptions ---

void LiveModel::onFollowLiveRequested(bool, const std::shared_ptr<MyFolloweeInfo>& followee,
                                      const Id& liveId) {
  platform::assertMainThread();
  // The mark of the anchor the request named ends whatever the answer holds.
  if (auto id = idOf(liveId)) followLiveRequest_.erase(*id);
  if (!followee || !followee->uid()) return;
  followLiveRequest_.erase(as32(*followee->uid()));
  addToMyFollows(followee);
  Value info;
  info.set(kLiveID, *followee->uid());
  notifyWithName(kFollowLiveRequestedNotification, std::move(info));
  markWatchedLiveRead();
}

void LiveModel::markWatchedLiveRead() {
  const auto live = currentLiveInfo_ ? currentLiveInfo_() : nullptr;
  if (!live || live->liveId().value_or(0) <= 0 || live->subSid().value_or(0) <= 0 ||
      live->liveTime().value_or(0) <= 0)
    return;
  const auto nowMinute = static_cast<uint32_t>(platform::Clock::current().nowSeconds() / 60);
  subscribeReadArr_.insert(makeBigIntFrom(static_cast<uint32_t>(*live->subSid()),
                                          nowMinute - static_cast<uint32_t>(*live->liveTime())));
  saveReadHistory();
}

void LiveModel::addToMyFollows(const std::shared_ptr<MyFolloweeInfo>& followee) {
  if (!myFollowees_) return;
  const bool present = std::any_of(myFollowees_->begin(), myFollowees_->end(),
                                   [&](const auto& f) { return f && f->uid() == followee->uid(); });
  if (!present) myFollowees_->insert(myFollowees_->begin(), followee);
}

void LiveModel::onCancelFollowRequested(bool, const Id& liveId) {
  platform::assertMainThread();
  const auto id = idOf(liveId);
  if (!id) return;
  followLiveRequest_.erase(*id);
  removeFromMyFollowees(*id);
  Value list;
  list.set(kMyFolloweeData, listValue(myFollowees_));
  platform::NotificationCenter::defaultCenter().post(kMyFolloweeRequestedNotification, self(), list);
  Value info;
  info.set(kLiveID, liveId);
  notifyWithName(kCancelFollowLiveRequestedNotification, std::move(info));
}

void LiveModel::removeFromMyFollowees(int32_t uid) {
  if (myFollowees_) {
    const auto it = std::find_if(myFollowees_->begin(), myFollowees_->end(),
                                 [&](const auto& f) { return f && f->uid() && as32(*f->uid()) == uid; });
    if (it != myFollowees_->end()) myFollowees_->erase(it);
  }
  if (mySubscribeData_) {
    auto& lives = mySubscribeData_->playingLiveInMyFollows();
    const auto it = std::find_if(lives.begin(), lives.end(), [&](const auto& l) {
      return l && l->liveId() && as32(*l->liveId()) == uid;
    });
    if (it != lives.end()) lives.erase(it);
  }
}

void LiveModel::onUnsubscribeLiveRequested(bool removed, const Id& liveId, const Id& cateId) {
  platform::assertMainThread();
  const auto id = idOf(liveId);
  if (id) liveSubscribeRequest_.erase(*id);
  const auto cate = idOf(cateId);
  if (!id || !cate) return;
  if (removed) removeFromSubscribeLive(*id, *cate);
  Value info;
  info.set(kLiveID, liveId);
  info.set(kLiveCategoryID, cateId);
  notifyWithName(kUnsubscribeLiveRequestedNotification, std::move(info));
}

void LiveModel::removeFromSubscribeLive(int32_t liveId, int32_t cateId) {
  if (!mySubscribeData_) return;
  auto& lives = mySubscribeData_->playingLiveInMyFollows();
  const auto it = std::find_if(lives.begin(), lives.end(), [&](const auto& l) {
    return l && l->liveId() && as32(*l->liveId()) == liveId && l->cateId() && as32(*l->cateId()) == cateId;
  });
  if (it != lives.end()) lives.erase(it);
}

void LiveModel::onSubscribeProgram(bool, const Id& aid) {
  platform::assertMainThread();
  const auto id = idOf(aid);
  if (id) {
    programSubscribeRequest_.erase(*id);
    updateSubscribeStatus(true, *id);
  }
  Value info;
  info.set(kAID, aid);
  notifyWithName(kSubscribeProgramNotification, std::move(info));
}

void LiveModel::onUnsubscribeProgram(bool, const Id& aid) {
  platform::assertMainThread();
  const auto id = idOf(aid);
  if (id) {
    programSubscribeRequest_.erase(*id);
    updateSubscribeStatus(false, *id);
  }
  Value info;
  info.set(kAID, aid);
  notifyWithName(kUnsubscribeProgramNotification, std::move(info));
}

void LiveModel::updateSubscribeStatus(bool subscribed, int32_t aid) {
  auto matches = [aid](const std::shared_ptr<ProgramInfo>& p) {
    return p && p->aid() && as32(*p->aid()) == aid;
  };
  if (subscribed) {
    if (!previewPrograms_) return;
    const auto it = std::find_if(previewPrograms_->begin(), previewPrograms_->end(), matches);
    if (it == previewPrograms_->end()) return;
    const auto program = *it;
    program->setReserved(1);
    program->setReserveCount(program->reserveCount().value_or(0) + 1);
    liveStorage_->savePreviewProgram(*previewPrograms_);
    if (mySubscribeData_) {
      auto& list = program->status().value_or(0) == 1 ? mySubscribeData_->notStartProgram()
                                                      : mySubscribeData_->playingProgram();
      list.insert(list.begin(), program);
    }
    return;
  }
  if (mySubscribeData_) {
    for (auto* list : {&mySubscribeData_->playingProgram(), &mySubscribeData_->notStartProgram()}) {
      const auto it = std::find_if(list->begin(), list->end(), matches);
      if (it != list->end()) list->erase(it);
    }
  }
  if (!previewPrograms_) return;
  const auto it = std::find_if(previewPrograms_->begin(), previewPrograms_->end(), matches);
  if (it == previewPrograms_->end()) return;
  (*it)->setReserved(0);
  (*it)->setReserveCount((*it)->reserveCount().value_or(0) - 1);
  liveStorage_->savePreviewProgram(*previewPrograms_);
}

// --- Errors ---

void LiveModel::onError(const platform::Error& error, const Value& context) {
  platform::assertMainThread();
  postErrorNotification(context, error);
}

void LiveModel::postErrorNotification(const Value& context, const platform::Error& error) {
  static const std::set<std::string> kPosted = {
      kFollowLiveRequestedNotification,
      kCancelFollowLiveRequestedNotification,
      kSubscribeProgramNotification,
      kUnsubscribeProgramNotification,
      kSubscribeNeoRecommendProgramNotification,
      kUnsubscribeNeoRecommendProgramNotification,
      kUnsubscribeLiveRequestedNotification,
      kLiveCategoryRequestedNotification,
      kNeoRecommendInfoByCategoryIdRequestNotification,
      kNeoRecommendLiveInfoByCategoryIdBySidBySubSidRequestNotification,
      kHottestLiveRequestedNotification,
      kCategoryLiveRequestedNotification,
      kPriviewProgramRequestedNotification,
      kMySubscribeProgramRequestedNotification,
      kLiveWorldInfoNotification,
      kRecommentLiveListReceivedNotification,
      kSearchLiveListNotification,
      kLiveFollowStatusNotification,
      kMyFolloweeRequestedNotification,
      kOtherFolloweeRequestedNotification,
      kMyFanRequestedNotification,
      kOtherFanRequestedNotification,
      kMyFolloweeCountRequestedNotification,
      kMyFanCountRequestedNotification,
      kOtherFolloweeCountRequestedNotification,
      kOtherFanCountRequestedNotification,
      kMyLiveRequestedNotification,
      kLivesByUidRequestedNotification,
      kNewMySubscribeContentRequestedNotification,
      kNewStartLiveNotification,
      kDeleteLiveRecordNotification,
  };
  const Value& requestValue = context[kLiveContextRequest];
  const std::string request = requestValue.isString() ? requestValue.asString() : std::string();
  Value info = context.isDictionary() ? context : Value(Value::Dictionary{});
  info.set(kLiveRequestError, HTTPCoreError::value(error));
  auto clear = [&](std::set<int32_t>& set, const char* key) {
    if (auto id = idOf(context[key])) set.erase(*id);
  };
  if (request == kFollowLiveRequestedNotification || request == kCancelFollowLiveRequestedNotification)
    clear(followLiveRequest_, kLiveContextLiveID);
  else if (request == kSubscribeProgramNotification || request == kUnsubscribeProgramNotification)
    clear(programSubscribeRequest_, kLiveContextAID);
  else if (request == kSubscribeNeoRecommendProgramNotification ||
           request == kUnsubscribeNeoRecommendProgramNotification)
    clear(neoRecommendProgramSubscribeRequest_, kLiveContextAID);
  else if (request == kUnsubscribeLiveRequestedNotification)
    clear(liveSubscribeRequest_, kLiveContextLiveID);
  if (kPosted.count(request)) notifyWithName(request, std::move(info));
}

std::optional<platform::Error> LiveModel::requestErrorOf(const Value& userInfo) {
  Value wrapped;
  wrapped.set(kHTTPCoreKeyError, userInfo[kLiveRequestError]);
  return HTTPCoreError::fromUserInfo(wrapped);
}

// --- Account ---

void LiveModel::onLoginSucceed() {
  realoadUserData();
  requestNewMySubcribeLive();
}

void LiveModel::realoadUserData() {
  platform::assertMainThread();
  const int64_t uid = LiveCore::getMyUid();
  logInfo("LiveModel::realoadUserData", "Last login uid:%s, current uid: %lld",
          lastLoginUid_ ? std::to_string(*lastLoginUid_).c_str() : "(null)", static_cast<long long>(uid));
  if (lastLoginUid_ && as32(*lastLoginUid_) == as32(uid)) return;
  lastLoginUid_ = uid;
  clearUserRelatedDataAndNotify();
}

void LiveModel::clearUserRelatedDataAndNotify() {
  platform::assertMainThread();
  myFollowees_.reset();
  myFans_.reset();
  previewPrograms_.reset();
  mySubscribeData_.reset();
  myLives_.reset();
  platform::NotificationCenter::defaultCenter().post(kUserAccountChangeRefreshNotification, self());
}

void LiveModel::onLoginUserChanged() {
  subscribeNotifyInfo_ = std::make_shared<MySubscribeNotifyInfo>();
  myFollowees_.reset();
  myFans_.reset();
  mySubscribeData_.reset();
  requestMyFollowee();
  requestNewMySubcribeLive();
}
