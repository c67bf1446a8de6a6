/*
 * Each request method builds an address on one of the configured hosts and a context that names
 * the request and carries the ids its answer needs. Single requests go straight to
 * sendHttpRequestWithURL. Lists go through restartPagedList, which swaps the controller held for
 * that list, or through startPagedRequest when the caller is to hold it. Answers do not return
 * through these calls: the constructor's one subscription receives them, and the context tells
 * them apart. Request methods run on the main thread only, because they replace the held
 * controllers without a lock.
 */
#include "service/live/LiveCore.h"

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/account/core/AuthModel.h"
#include "service/http/HTTPCore.h"
#include "service/live/LiveConfig.h"
#include "utils/http/HttpUtils.h"

namespace {

std::string decimal(int64_t v) { return std::to_string(v); }

// The address for a log line: never its query, which carries the user's ticket.
std::string loggable(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

LiveCore::LiveCore(HTTPCore& httpCore) : httpCore_(&httpCore) {
  // All live requests share one task name, so this single subscription covers them. The lambda
  // captures `this`, which ties the subscription to the object's lifetime.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, HTTPCore::completedNotificationNameWithTaskName(kLiveRequestNotification),
      [this](const platform::Notification& n) { onHTTPCoreNotificationRequestFinished(n); });
}

// The observer has to go with the object; otherwise the next completion would call into a
// destroyed client.
LiveCore::~LiveCore() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// --- Addresses ---

uint32_t LiveCore::getMyUid() { return AuthModel::sharedObject().myUid(); }

// An absent token and an empty one both give "0", so the "ticket" parameter always has a value.
std::string LiveCore::getTicket() {
  auto token = AuthModel::sharedObject().webToken();
  return token && !token->empty() ? *token : "0";
}

// The separator depends only on the last character. After "/live/search?" the pair "tabId", "0"
// gives "/live/search?tabId=0", and the next pair then starts with "&". A path must therefore end
// in "?" before its first parameter. The key is appended unencoded, so it has to be a plain
// literal.
void LiveCore::addUrlParam(std::string& url, const std::string& key, const std::string& value) {
  url += (!url.empty() && url.back() == '?') ? "" : "&";
  url += key;
  url += "=";
  url += HttpUtils::urlEncode(value);
}

std::string LiveCore::getCommonUrl(const std::string& path) const { return getCommonUrl(path, getMyUid()); }

std::string LiveCore::getCommonUrl(const std::string& path, int64_t uid) const {
  platform::assertMainThread();
  std::string url = LiveConfig::current().liveHost + path;
  addUrlParam(url, "from", "phone");
  addUrlParam(url, "version", "6");
  addUrlParam(url, "lang", getLang());
  addUrlParam(url, "uid", decimal(uid));
  return url;
}

// There is no variant for another uid here: programme requests carry the signed-in user's.
std::string LiveCore::getNeoRecommendCommonUrl(const std::string& path) const {
  platform::assertMainThread();
  std::string url = LiveConfig::current().programHost + path;
  addUrlParam(url, "from", "phone");
  addUrlParam(url, "version", "6");
  addUrlParam(url, "lang", getLang());
  addUrlParam(url, "uid", decimal(getMyUid()));
  return url;
}

// The request name is what separates one kind of answer from another under the shared task name.
// Callers add their ids to the returned value before they send it.
platform::Value LiveCore::makeContext(const char* request) const {
  platform::Value context;
  context.set(kLiveContextRequest, request);
  return context;
}

void LiveCore::sendHttpRequestWithURL(const std::string& url, const platform::Value& context) {
  platform::assertMainThread();
  const auto taskId = httpCore_->sendGetRequestWithURLContextTaskNameProxiesTryURLAtLastUserTaskKeyNow(
      url, context, std::string(kLiveRequestNotification), std::nullopt, false, platform::Value(), true);
  // An empty task id means the request was not queued. That is only logged; the method returns
  // nothing, so callers cannot tell.
  if (!taskId)
    logInfo("LiveCore::sendHttpRequestWithURL", "not queued, an identical request is waiting: %s",
            loggable(url).c_str());
}

// The addresses handed in here carry no start index or count, unlike the single requests that
// fetch a fixed window themselves.
std::shared_ptr<PageCtrl> LiveCore::makePageCtrl(const std::string& url, platform::Value context) {
  auto pageCtrl = std::make_shared<PageCtrl>(*httpCore_);
  pageCtrl->setBaseUrl(url);
  pageCtrl->setRequestContext(std::move(context));
  return pageCtrl;
}

// The client keeps no reference to this controller. The caller has to hold the result if it wants
// to go on using it.
std::shared_ptr<PageCtrl> LiveCore::startPagedRequest(const std::string& url, platform::Value context) {
  auto pageCtrl = makePageCtrl(url, std::move(context));
  pageCtrl->loadNextPage();
  return pageCtrl;
}

void LiveCore::restartPagedList(std::shared_ptr<PageCtrl>& held, const std::string& url,
                                platform::Value context) {
  // This copy keeps the old controller alive while `held` is overwritten, so it can be put back
  // below. It is null the first time a list is asked for, and then the new controller simply
  // stays. Example: the hottest lives asked for twice with the same sort give equal addresses, so
  // if the first page still waits, the second is refused and the first controller returns. With a
  // different sort the addresses differ and the new controller stays current.
  const auto previous = held;
  const auto fresh = makePageCtrl(url, std::move(context));
  // Held before its first page goes out, so even an answer that comes back at once finds it current.
  held = fresh;
  fresh->loadNextPage();
  // A new controller that is not loading had its page refused: the same address still waits in the HTTP
  // core's queue. When that waiting page is the held controller's own, its answer is the one that will
  // come, so the held controller stays current; replacing it would drop that answer as stale and leave
  // every list of this kind without one.
  if (!fresh->isLoading() && previous && previous->isLoading() &&
      previous->requestUrl() == fresh->requestUrl())
    held = previous;
}

// --- Requests ---

void LiveCore::requestLiveCategory() {
  platform::assertMainThread();
  // The category address takes no parameters at all, not even the common ones, so its path has no
  // "?".
  sendHttpRequestWithURL(LiveConfig::current().categoryHost + "/phone/5.0",
                         makeContext(kLiveCategoryRequestedNotification));
}

void LiveCore::requestPreviewProgram() {
  platform::assertMainThread();
  std::string url = getCommonUrl("/live/program?");
  // This list and the subscribed one share a path. The tabId (101 here, 102 there), the context
  // name and the held controller keep them apart.
  addUrlParam(url, "tabId", "101");
  restartPagedList(previewPageCtrl_, url, makeContext(kPriviewProgramRequestedNotification));
}

void LiveCore::requestMySubscribeProgram() {
  platform::assertMainThread();
  std::string url = getCommonUrl("/live/program?");
  addUrlParam(url, "tabId", "102");
  restartPagedList(subscribePageCtrl_, url, makeContext(kMySubscribeProgramRequestedNotification));
}

void LiveCore::requestLiveByCategory(const std::shared_ptr<LiveCategory>& category, int sort) {
  platform::assertMainThread();
  if (!category || !category->cateId()) {
    logError("LiveCore::requestLiveByCategory", "a category without id is not asked for");
    return;
  }
  const int64_t cateId = *category->cateId();
  // An absent parent counts as 0, meaning a top-level category, which then serves as its own tab.
  // Category 12 under parent 3 gives tabId=3 and subTabId=12; category 3 without a parent gives 3
  // for both.
  const int64_t parentId = category->parentId().value_or(0);
  std::string url = getCommonUrl("/live/liveList?");
  addUrlParam(url, "sortType", decimal(sort));
  addUrlParam(url, "tabId", decimal(parentId != 0 ? parentId : cateId));
  addUrlParam(url, "subTabId", decimal(cateId));
  platform::Value context = makeContext(kCategoryLiveRequestedNotification);
  context.set(kLiveContextLiveCategoryID, cateId);
  // One controller is held for whichever category was asked for last, so asking for a second
  // category replaces the first one's. The id in the context says which category an answer belongs
  // to.
  restartPagedList(liveCategoryPageCtrl_, url, std::move(context));
}

void LiveCore::requestNeoRecommendProgramByCategory(const std::shared_ptr<LiveCategory>& category) {
  platform::assertMainThread();
  if (!category || !category->cateId()) {
    logError("LiveCore::requestNeoRecommendProgramByCategory", "a category without id is not asked for");
    return;
  }
  std::string url = getNeoRecommendCommonUrl("/program/userSubProgramsWithStatus?");
  // The category's own id is sent even if it has a parent, unlike in requestLiveByCategory.
  addUrlParam(url, "tabId", decimal(*category->cateId()));
  platform::Value context = makeContext(kNeoRecommendInfoByCategoryIdRequestNotification);
  context.set(kLiveContextNeoRecommendCategoryID, *category->cateId());
  sendHttpRequestWithURL(url, context);
}

void LiveCore::requestNeoRecommendLiveByCategoryId(int categoryId, int sid, int subSid) {
  platform::assertMainThread();
  std::string url = getCommonUrl("/live/liveInfo?");
  addUrlParam(url, "sid", decimal(sid));
  addUrlParam(url, "subSid", decimal(subSid));
  platform::Value context = makeContext(kNeoRecommendLiveInfoByCategoryIdBySidBySubSidRequestNotification);
  context.set(kLiveContextSID, sid);
  context.set(kLiveContextSubSID, subSid);
  // The category id travels only in the context and never reaches the address, so two calls that
  // differ only in it ask for the same address.
  context.set(kLiveContextNeoRecommendCategoryID, categoryId);
  sendHttpRequestWithURL(url, context);
}

void LiveCore::requestHottestLive(int sort) {
  platform::assertMainThread();
  std::string url = getCommonUrl("/live/liveList?");
  addUrlParam(url, "sortType", decimal(sort));
  // Same path as requestLiveByCategory, but with both tab ids fixed at 100 instead of taken from a
  // category.
  addUrlParam(url, "tabId", "100");
  addUrlParam(url, "subTabId", "100");
  restartPagedList(hottestPageCtrl_, url, makeContext(kHottestLiveRequestedNotification));
}

void LiveCore::requestLiveWorldInfo() {
  platform::assertMainThread();
  // Built by hand because getCommonUrl would use the live host and add a uid, which this request
  // does not send.
  std::string url = LiveConfig::current().liveWorldHost + "/kivoliveworld?";
  addUrlParam(url, "from", "phone");
  addUrlParam(url, "version", "6");
  addUrlParam(url, "lang", getLang());
  sendHttpRequestWithURL(url, makeContext(kLiveWorldInfoNotification));
}

void LiveCore::requestLiveFollowStatus(int liveId) {
  platform::assertMainThread();
  std::string url = getCommonUrl("/live/followStatus?");
  addUrlParam(url, "liveId", decimal(liveId));
  platform::Value context = makeContext(kLiveFollowStatusNotification);
  context.set(kLiveContextLiveID, liveId);
  sendHttpRequestWithURL(url, context);
}

void LiveCore::requestFollowLive(int liveId) {
  platform::assertMainThread();
  std::string url = getCommonUrl("/live/followv2?");
  addUrlParam(url, "liveId", decimal(liveId));
  addUrlParam(url, "ticket", getTicket());
  // Follow and cancel use the same path and differ in this flag, 0 here and 1 in
  // requestCancelFollowLive. Only the follow also asks for "retUserInfo". Their context names
  // differ, so the two answers can be told apart.
  addUrlParam(url, "cancel", "0");
  addUrlParam(url, "retUserInfo", "1");
  platform::Value context = makeContext(kFollowLiveRequestedNotification);
  context.set(kLiveContextLiveID, liveId);
  sendHttpRequestWithURL(url, context);
}

void LiveCore::requestCancelFollowLive(int liveId) {
  platform::assertMainThread();
  std::string url = getCommonUrl("/live/followv2?");
  addUrlParam(url, "liveId", decimal(liveId));
  addUrlParam(url, "ticket", getTicket());
  addUrlParam(url, "cancel", "1");
  platform::Value context = makeContext(kCancelFollowLiveRequestedNotification);
  context.set(kLiveContextLiveID, liveId);
  sendHttpRequestWithURL(url, context);
}

void LiveCore::requestUnSubscribeLive(int targetUid, int cateId) {
  platform::assertMainThread();
  // The category picks the type: 1001 gives "1", 1002 gives "2", 1003 gives "3". Any other
  // category ends the call before a request is built, with no log line and no report to the
  // delegate.
  const char* type = cateId == 1001 ? "1" : cateId == 1002 ? "2" : cateId == 1003 ? "3" : nullptr;
  if (!type) return;
  std::string url = getCommonUrl("/live/noticeSubscribe?");
  addUrlParam(url, "ticket", getTicket());
  addUrlParam(url, "targetUid", decimal(targetUid));
  addUrlParam(url, "operation", "cancel");
  addUrlParam(url, "type", type);
  platform::Value context = makeContext(kUnsubscribeLiveRequestedNotification);
  // The target's uid is stored under the live id key, so whoever reads this answer's context must
  // take that value as a uid.
  context.set(kLiveContextLiveID, targetUid);
  context.set(kLiveContextLiveCategoryID, cateId);
  sendHttpRequestWithURL(url, context);
}

void LiveCore::requestSubscribeProgram(int aid) {
  platform::assertMainThread();
  std::string url = getCommonUrl("/live/subscribe?");
  addUrlParam(url, "aid", decimal(aid));
  // "reserve" is 1 to subscribe and 0 to cancel. The programme host's pair below uses "cancel"
  // instead, where the sense is reversed: 0 subscribes and 1 cancels.
  addUrlParam(url, "reserve", "1");
  addUrlParam(url, "ticket", getTicket());
  platform::Value context = makeContext(kSubscribeProgramNotification);
  context.set(kLiveContextAID, aid);
  sendHttpRequestWithURL(url, context);
}

void LiveCore::requestUnSubscribeProgram(int aid) {
  platform::assertMainThread();
  std::string url = getCommonUrl("/live/subscribe?");
  addUrlParam(url, "aid", decimal(aid));
  addUrlParam(url, "reserve", "0");
  addUrlParam(url, "ticket", getTicket());
  platform::Value context = makeContext(kUnsubscribeProgramNotification);
  context.set(kLiveContextAID, aid);
  sendHttpRequestWithURL(url, context);
}

void LiveCore::requsetNeoRecommendSubscribeProgram(int aid, int sid) {
  platform::assertMainThread();
  std::string url = getNeoRecommendCommonUrl("/program/subscribe?");
  addUrlParam(url, "aid", decimal(aid));
  addUrlParam(url, "cancel", "0");
  addUrlParam(url, "ticket", getTicket());
  addUrlParam(url, "sid", decimal(sid));
  platform::Value context = makeContext(kSubscribeNeoRecommendProgramNotification);
  context.set(kLiveContextAID, aid);
  // The sid goes into the context as well as the address, so the answer can be matched on both aid
  // and sid.
  context.set(kLiveContextSID, sid);
  sendHttpRequestWithURL(url, context);
}

void LiveCore::requestNeoRecommendUnSubscribeProgram(int aid, int sid) {
  platform::assertMainThread();
  std::string url = getNeoRecommendCommonUrl("/program/subscribe?");
  addUrlParam(url, "aid", decimal(aid));
  addUrlParam(url, "cancel", "1");
  addUrlParam(url, "ticket", getTicket());
  addUrlParam(url, "sid", decimal(sid));
  platform::Value context = makeContext(kUnsubscribeNeoRecommendProgramNotification);
  context.set(kLiveContextAID, aid);
  context.set(kLiveContextSID, sid);
  sendHttpRequestWithURL(url, context);
}

void LiveCore::requestSearchLive(const std::optional<std::string>& text) {
  platform::assertMainThread();
  // Only an absent text stops the search; an empty string passes this check and is sent.
  if (!text) {
    logError("LiveCore::requestSearchLive", "no search text, nothing is asked for");
    return;
  }
  std::string url = getCommonUrl("/live/search?");
  addUrlParam(url, "tabId", "0");
  addUrlParam(url, "searchType", "3");
  addUrlParam(url, "content", *text);
  platform::Value context = makeContext(kSearchLiveListNotification);
  // The context keeps the text as it was typed, while the address holds its encoded form.
  context.set(kLiveContextSearchContent, *text);
  restartPagedList(searchLivePageCtrl_, url, std::move(context));
}

void LiveCore::requestMyFollowee() {
  platform::assertMainThread();
  std::string url = getCommonUrl("/homepage/myAnchors?");
  // A fixed window of 50 entries from index 0, sent as a single request. No controller is held, so
  // this call asks for nothing past the fiftieth followee.
  addUrlParam(url, "startIndex", "0");
  addUrlParam(url, "count", "50");
  sendHttpRequestWithURL(url, makeContext(kMyFolloweeRequestedNotification));
}

void LiveCore::requestOtherFolloweeByUid(std::optional<int64_t> uid) {
  platform::assertMainThread();
  // An absent uid is refused, but 0 is a value like any other here and would be sent.
  if (!uid) {
    logError("LiveCore::requestOtherFolloweeByUid", "no uid, nothing is asked for");
    return;
  }
  // The given uid takes the place of the signed-in user's in the common parameters. That is the
  // only difference from the address requestMyFollowee builds, so the context has to name the user
  // too.
  std::string url = getCommonUrl("/homepage/myAnchors?", *uid);
  addUrlParam(url, "startIndex", "0");
  addUrlParam(url, "count", "50");
  platform::Value context = makeContext(kOtherFolloweeRequestedNotification);
  context.set(kLiveContextUid, *uid);
  sendHttpRequestWithURL(url, context);
}

void LiveCore::requestMyFan() {
  platform::assertMainThread();
  restartPagedList(myFanPageCtrl_, getCommonUrl("/homepage/myFans?"),
                   makeContext(kMyFanRequestedNotification));
}

void LiveCore::requestOtherFanByUid(std::optional<int64_t> uid) {
  platform::assertMainThread();
  if (!uid) {
    logError("LiveCore::requestOtherFanByUid", "no uid, nothing is asked for");
    return;
  }
  platform::Value context = makeContext(kOtherFanRequestedNotification);
  context.set(kLiveContextUid, *uid);
  // Indexing the map creates an empty entry for a uid not asked for before, which restartPagedList
  // then fills. Each user's fan list thus has its own controller, and asking for one does not
  // displace another's. The reference passed on stays valid even if other entries are inserted
  // meanwhile, as std::map does not move its elements. Entries are not removed here, so the map
  // grows with each new uid.
  restartPagedList(otherFanPageCtrlDictionary_[*uid], getCommonUrl("/homepage/myFans?", *uid),
                   std::move(context));
}

void LiveCore::requestMyFolloweeCount() {
  platform::assertMainThread();
  sendHttpRequestWithURL(getCommonUrl("/homepage/myAnchorNum?"),
                         makeContext(kMyFolloweeCountRequestedNotification));
}

void LiveCore::requestMyFanCount() {
  platform::assertMainThread();
  sendHttpRequestWithURL(getCommonUrl("/homepage/myFansNum?"), makeContext(kMyFanCountRequestedNotification));
}

void LiveCore::requestOtherFolloweeCountByUid(std::optional<int64_t> uid) {
  platform::assertMainThread();
  if (!uid) {
    logError("LiveCore::requestOtherFolloweeCountByUid", "no uid, nothing is asked for");
    return;
  }
  platform::Value context = makeContext(kOtherFolloweeCountRequestedNotification);
  context.set(kLiveContextUid, *uid);
  sendHttpRequestWithURL(getCommonUrl("/homepage/myAnchorNum?", *uid), context);
}

void LiveCore::requestOtherFanCountByUid(std::optional<int64_t> uid) {
  platform::assertMainThread();
  if (!uid) {
    logError("LiveCore::requestOtherFanCountByUid", "no uid, nothing is asked for");
    return;
  }
  platform::Value context = makeContext(kOtherFanCountRequestedNotification);
  context.set(kLiveContextUid, *uid);
  sendHttpRequestWithURL(getCommonUrl("/homepage/myFansNum?", *uid), context);
}

void LiveCore::requestMyLive() {
  platform::assertMainThread();
  std::string url = getCommonUrl("/live/myLive?");
  // The common "uid" says who is asking and "fanUid" whose lives are wanted; here both are the
  // signed-in user.
  addUrlParam(url, "fanUid", decimal(getMyUid()));
  restartPagedList(myLivePageCtrl_, url, makeContext(kMyLiveRequestedNotification));
}

void LiveCore::requestRedommendList(int liveId, int sid, int subSid) {
  platform::assertMainThread();
  std::string url = getCommonUrl("/live/recommendList?");
  addUrlParam(url, "count", "20");
  addUrlParam(url, "liveId", decimal(liveId));
  addUrlParam(url, "sid", decimal(sid));
  addUrlParam(url, "subSid", decimal(subSid));
  addUrlParam(url, "tabId", "0");
  addUrlParam(url, "devId", "mobileid");
  addUrlParam(url, "switch", "1");
  addUrlParam(url, "standTime", "0");
  platform::Value context = makeContext(kRecommentLiveListReceivedNotification);
  // Only the live id is kept for the answer; sid and subSid are sent in the address but do not
  // come back with the context.
  context.set(kLiveContextLiveID, liveId);
  sendHttpRequestWithURL(url, context);
}

std::shared_ptr<PageCtrl> LiveCore::requestLivesByUid(int uid) {
  platform::assertMainThread();
  std::string url = getCommonUrl("/live/myLive?");
  // "fanUid" is the given user while the common "uid" stays the signed-in one, so this shares a
  // path with requestMyLive but not its controller.
  addUrlParam(url, "fanUid", decimal(uid));
  platform::Value context = makeContext(kLivesByUidRequestedNotification);
  // As in requestUnSubscribeLive, a uid is stored under the live id key.
  context.set(kLiveContextLiveID, uid);
  return startPagedRequest(url, std::move(context));
}

void LiveCore::requestNewMySubcribeLive() {
  platform::assertMainThread();
  std::string url = getCommonUrl("/live/queryLivesAndPrograms?");
  addUrlParam(url, "fanUid", decimal(getMyUid()));
  sendHttpRequestWithURL(url, makeContext(kNewMySubscribeContentRequestedNotification));
}

void LiveCore::requestNewStartLive(const std::shared_ptr<LiveCategory>& category) {
  platform::assertMainThread();
  if (!category || !category->cateId()) {
    logError("LiveCore::requestNewStartLive", "a category without id is not asked for");
    return;
  }
  const int64_t cateId = *category->cateId();
  std::string url = getCommonUrl("/live/newestBroad?");
  // The tab is chosen by the category's level, not by its parent id as in requestLiveByCategory.
  // Level 0 or none sends the category's own id; any other level sends the parent's, or 0 if that
  // is absent. Category 12 at level 1 under parent 3 gives tabId=3.
  addUrlParam(url, "tabId",
              decimal(category->parentLevel().value_or(0) == 0 ? cateId : category->parentId().value_or(0)));
  addUrlParam(url, "count", "20");
  platform::Value context = makeContext(kNewStartLiveNotification);
  // The context holds the category's own id even when the parent's tab was asked for, so the
  // answer still leads back to the category the caller passed.
  context.set(kLiveContextLiveCategoryID, cateId);
  sendHttpRequestWithURL(url, context);
}

void LiveCore::requestDeleteLiveRecord(const std::shared_ptr<LiveInfo>& live) {
  platform::assertMainThread();
  // The record id is the one field that must be present; sid, subSid and the start time fall back
  // to 0 when absent.
  if (!live || !live->recordId()) {
    logError("LiveCore::requestDeleteLiveRecord", "a live without record id is not deleted");
    return;
  }
  std::string url = getCommonUrl("/live/deleteLiveRecord?");
  addUrlParam(url, "sid", decimal(live->sid().value_or(0)));
  addUrlParam(url, "subSid", decimal(live->subSid().value_or(0)));
  addUrlParam(url, "recordId", *live->recordId());
  addUrlParam(url, "startTime", decimal(live->start().value_or(0)));
  addUrlParam(url, "ticket", getTicket());
  platform::Value context = makeContext(kDeleteLiveRecordNotification);
  // With the record id in the context, the answer can name the deleted record without the live
  // object being kept.
  context.set(kLiveContextLiveRecordID, *live->recordId());
  sendHttpRequestWithURL(url, context);
}

// The parameters are unnamed because none is read; the thread check is the only effect.
void LiveCore::requestCreateLive(int, const std::string&, int, int, int) {
  platform::assertMainThread();
}
