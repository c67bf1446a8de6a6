// The live web client's answers: the completion dispatcher with its envelope checks, the answer handlers and
// the parsers of the service's JSON into records.
#include <algorithm>
#include <cctype>

#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "service/http/HTTPCore.h"
#include "service/live/LiveCore.h"
#include "utils/values/NSDictionaryUtils.h"

namespace {

using platform::Value;

// Turns a None lookup into nullopt, so a record can tell a field the reply left out from one sent
// as 0. The parsers hand this result to the setters unchanged and substitute no default.
std::optional<int64_t> number(const Value& dict, const char* key) {
  const Value v = NSDictionaryUtils::numberSafeGet(dict, key);
  if (v.isNone()) return std::nullopt;
  return v.asInt();
}

// Same contract as number(): None becomes nullopt, while an empty string that was found stays a
// present, empty value.
std::optional<std::string> text(const Value& dict, const char* key) {
  const Value v = NSDictionaryUtils::stringSafeGet(dict, key);
  if (v.isNone()) return std::nullopt;
  return v.asString();
}

Value array(const Value& dict, const char* key) { return NSDictionaryUtils::arraySafeGet(dict, key); }

// The elements of a list that are objects; anything else in a list is skipped.
template <class F>
void eachObject(const Value& list, F&& f) {
  // Callers pass lookup results without checking them first. A None or any other non-list value
  // ends here with no callback, which is how the list parsers below come to return an empty vector
  // for a missing list.
  if (!list.isArray()) return;
  for (const Value& element : list.asArray()) {
    if (element.isDictionary()) f(element);
  }
}

// The size rewrite applies to addresses that ask for a size.
std::optional<std::string> sizedThumb(const std::optional<std::string>& thumb, int32_t size) {
  // The test is case-sensitive and needs the question mark, so an address with size only as a
  // later parameter, such as "a.jpg?x=1&size=100", comes back unchanged. A missing thumb stays
  // missing.
  if (!thumb || thumb->find("?size=") == std::string::npos) return thumb;
  return LiveCore::replaceBaseUrl(*thumb, size);
}

// Programme thumbs use this fixed size, while live thumbs take theirs from the member
// liveImageType_.
constexpr int32_t kProgramThumbSize = 320;

std::string describe(const Value& v) { return v.isNone() ? "(null)" : v.debugDescription(); }

}  // namespace

// --- Parsers ---

std::string LiveCore::replaceBaseUrl(const std::string& url, int32_t size) {
  // Copies the address from left to right and replaces each "size=" that is followed by digits, in
  // any letter case. With size 320, "a.jpg?SIZE=100&x=1" becomes "a.jpg?size=320&x=1": the key is
  // written back in lower case and the rest is kept as it was.
  std::string out;
  out.reserve(url.size());
  size_t i = 0;
  while (i < url.size()) {
    // The length test must come first: it short-circuits the reads of url[i + 1] to url[i + 4]
    // near the end of the string. The subtraction cannot wrap because the loop keeps i below
    // url.size(). The casts to unsigned char are needed because tolower is undefined for negative
    // char values.
    const bool sizeHere = url.size() - i >= 5 && std::tolower(static_cast<unsigned char>(url[i])) == 's' &&
                          std::tolower(static_cast<unsigned char>(url[i + 1])) == 'i' &&
                          std::tolower(static_cast<unsigned char>(url[i + 2])) == 'z' &&
                          std::tolower(static_cast<unsigned char>(url[i + 3])) == 'e' && url[i + 4] == '=';
    // This may lie past the end of the string when there is no match, so it is used as an index
    // only after sizeHere and the bound check have passed.
    size_t digits = i + 5;
    while (sizeHere && digits < url.size() && std::isdigit(static_cast<unsigned char>(url[digits]))) ++digits;
    // At least one digit is required. A bare "size=" or "size=big" falls to the else branch and is
    // copied character by character.
    if (sizeHere && digits > i + 5) {
      out += "size=" + std::to_string(size);
      // Resumes after the old digits, so neither the old number nor the one just written is
      // scanned again.
      i = digits;
    } else {
      out += url[i++];
    }
  }
  return out;
}

// Not static like a pure parser could be, since it reads liveImageType_ for the thumb size; that
// read is also covered by the main thread assertion. Each object in the list gives one record,
// even when all its fields are missing.
std::vector<std::shared_ptr<LiveInfo>> LiveCore::parserLiveObjectArray(const Value& list) const {
  platform::assertMainThread();
  std::vector<std::shared_ptr<LiveInfo>> lives;
  eachObject(list, [&](const Value& o) {
    auto live = std::make_shared<LiveInfo>();
    live->setSid(number(o, "sid"));
    live->setSubSid(number(o, "subSid"));
    live->setChannelName(text(o, "channelName"));
    live->setThumb(sizedThumb(text(o, "thumb"), liveImageType_));
    live->setLiveId(number(o, "liveId"));
    live->setLiveName(text(o, "liveName"));
    live->setLiveUserName(text(o, "liveUserName"));
    live->setLiveTime(number(o, "liveTime"));
    live->setUsers(number(o, "users"));
    live->setLimit(number(o, "limit"));
    live->setIsRecommend(number(o, "isRecommend"));
    live->setStart(number(o, "start"));
    // The reply's "tabId" is the same key that fillCategory reads for a category's id, so a live's
    // cateId can be matched against LiveCategory records.
    live->setCateId(number(o, "tabId"));
    live->setRecordUrl(text(o, "recordUrl"));
    live->setRecordId(text(o, "recordId"));
    live->setDecodeStatus(number(o, "decodeStatus"));
    live->setSubscribeType(number(o, "subscribeType"));
    // The key and the setter differ in name here: "specificRecommend" in the reply fills
    // specificType in the record.
    live->setSpecificType(number(o, "specificRecommend"));
    lives.push_back(std::move(live));
  });
  return lives;
}

std::vector<std::shared_ptr<ProgramInfo>> LiveCore::parserProgramArray(const Value& list) {
  std::vector<std::shared_ptr<ProgramInfo>> programs;
  eachObject(list, [&](const Value& o) {
    auto program = std::make_shared<ProgramInfo>();
    program->setAid(number(o, "aid"));
    program->setSid(number(o, "sid"));
    program->setSubSid(number(o, "subSid"));
    program->setName(text(o, "name"));
    program->setThumb(sizedThumb(text(o, "thumb"), kProgramThumbSize));
    program->setStart(number(o, "start"));
    program->setReserveCount(number(o, "reserveCount"));
    program->setUsers(number(o, "users"));
    program->setInfo(text(o, "info"));
    program->setStatus(number(o, "status"));
    program->setReserved(number(o, "reserved"));
    programs.push_back(std::move(program));
  });
  return programs;
}

// Takes an object whose values are lists, not a plain list, and flattens them all into one vector.
// The keys are not kept, so a record cannot tell which list it came from, and the lists follow one
// another in the dictionary's own iteration order. Anything but a dictionary gives an empty
// result.
std::vector<std::shared_ptr<NeoRecommendProgramInfo>> LiveCore::parserNeoRecommendInfoObjectArray(
    const Value& object) {
  std::vector<std::shared_ptr<NeoRecommendProgramInfo>> programs;
  if (!object.isDictionary()) return programs;
  for (const auto& [key, list] : object.asDictionary()) {
    eachObject(list, [&](const Value& o) {
      auto p = std::make_shared<NeoRecommendProgramInfo>();
      p->setAid(number(o, "aid"));
      p->setSid(number(o, "sid"));
      p->setAsid(number(o, "asid"));
      // The sub-channel id is spelled "ssid" in these objects, whereas parserLiveObjectArray and
      // parserProgramArray read "subSid".
      p->setSubSid(number(o, "ssid"));
      p->setUsers(number(o, "users"));
      p->setSubNum(number(o, "subNum"));
      p->setDuration(number(o, "duration"));
      p->setStatus(number(o, "status"));
      p->setInclude(number(o, "include"));
      p->setSub(number(o, "sub"));
      p->setName(text(o, "name"));
      p->setHotText(text(o, "hotText"));
      // Stored exactly as the reply gives it, without the size rewrite the other two parsers
      // apply.
      p->setThumb(text(o, "thumb"));
      p->setFromTime(text(o, "fromTime"));
      p->setWeek(text(o, "week"));
      p->setCycleDate(text(o, "cycleDate"));
      programs.push_back(std::move(p));
    });
  }
  return programs;
}

namespace {

// Shared by both levels of the category tree, so a field added here is filled for parents and
// children alike.
void fillCategory(LiveCategory& c, const Value& o) {
  c.setCateName(text(o, "tabName"));
  c.setCateId(number(o, "tabId"));
  c.setParentId(number(o, "pId"));
  c.setParentLevel(number(o, "pLevel"));
  c.setLiveCount(number(o, "liveCount"));
  c.setCateIcon(text(o, "tabIcon"));
}

}  // namespace

// Reads exactly two levels: the tabs and their "subTabs". A "subTabs" list inside a child is not
// looked at. A parent without children still gets an empty list set.
std::vector<std::shared_ptr<LiveCategory>> LiveCore::parserCategoryArray(const Value& list) {
  std::vector<std::shared_ptr<LiveCategory>> categories;
  eachObject(list, [&](const Value& o) {
    auto category = std::make_shared<LiveCategory>();
    fillCategory(*category, o);
    std::vector<std::shared_ptr<LiveCategory>> children;
    eachObject(array(o, "subTabs"), [&](const Value& s) {
      auto child = std::make_shared<LiveCategory>();
      fillCategory(*child, s);
      children.push_back(std::move(child));
    });
    category->setSubCates(std::move(children));
    categories.push_back(std::move(category));
  });
  return categories;
}

// One body serves followees and fans, because both record types offer the same setters. T must be
// default-constructible and provide every setter called below.
template <class T>
std::vector<std::shared_ptr<T>> LiveCore::parserUserArray(const Value& list) {
  std::vector<std::shared_ptr<T>> users;
  eachObject(list, [&](const Value& o) {
    auto u = std::make_shared<T>();
    u->setUid(number(o, "uid"));
    u->setNick(text(o, "nick"));
    u->setSex(number(o, "sex"));
    u->setHeadUrl(text(o, "headUrl"));
    u->setSidSsid(text(o, "sidSsid"));
    u->setFansNum(number(o, "fansNum"));
    u->setFlowerNum(number(o, "flowerNum"));
    u->setIsVip(number(o, "isVip"));
    u->setVipGrade(number(o, "vipGrade"));
    // The reply's "chargeType" is what ends up as the vipType of the record.
    u->setVipType(number(o, "chargeType"));
    users.push_back(std::move(u));
  });
  return users;
}

// The template's body is in this source file, so other source files can link only against the
// types instantiated here. A further record type used from elsewhere needs its own line.
template std::vector<std::shared_ptr<MyFolloweeInfo>> LiveCore::parserUserArray<MyFolloweeInfo>(const Value&);
template std::vector<std::shared_ptr<MyFanInfo>> LiveCore::parserUserArray<MyFanInfo>(const Value&);

// --- Dispatcher ---

const Value& LiveCore::getJsonObj(const platform::Notification& n) { return n.userInfo[kJsonObject]; }

// Handlers use this to return to the delegate the ids that were stored with the request, since
// many replies do not repeat them. The result is a reference, so it is used only while the
// notification is alive.
const Value& LiveCore::getContextObj(const platform::Notification& n, const std::string& key) {
  return n.userInfo[kHTTPCoreKeyContext][key];
}

// The cast yields null when the context holds no object under this key or one of another type, so
// callers test the result before use.
std::shared_ptr<PageCtrl> LiveCore::pageCtrlOf(const Value& context) {
  return std::dynamic_pointer_cast<PageCtrl>(context[kLiveContextPageCtrl].asObject());
}

// Entry point for a finished transfer. It unpacks the context, turns transport, parse and service
// failures into onError, and passes only replies whose code is 1 on to route(). A notification
// without a context dictionary or a request name is dropped without a report.
void LiveCore::onHTTPCoreNotificationRequestFinished(const platform::Notification& notification) {
  platform::assertMainThread();
  const Value& context = notification.userInfo[kHTTPCoreKeyContext];
  // Done before every early return, so that a failed, unreadable or undeliverable answer still
  // ends the loading state. Moved below the checks, a controller could stay marked as loading
  // after an error.
  if (auto pageCtrl = pageCtrlOf(context)) pageCtrl->setIsLoading(false);
  if (!context.isDictionary()) return;
  const Value& request = context[kLiveContextRequest];
  if (!request.isString()) return;
  if (!delegate_) return;

  // Tested before the body, so a failed transfer is reported with its own error and not as a JSON
  // parse error.
  if (auto error = HTTPCoreError::fromUserInfo(notification.userInfo)) {
    delegate_->onError(*error, context);
    return;
  }
  const Value& body = notification.userInfo[kHTTPCoreKeyReceivedData];
  // Stays empty when the body is not bytes. That case, text that does not parse and a literal JSON
  // null all end in the same parse error below.
  std::optional<Value> reply;
  if (body.isBytes()) {
    const auto& bytes = body.asBytes();
    reply = Value::fromJson(std::string(bytes.begin(), bytes.end()));
  }
  if (!reply || reply->isNoneOrNull()) {
    delegate_->onError(
        platform::Error(kLiveJsonParseErrorDomain, kLiveJsonParseErrorCode, "reply is not JSON"), context);
    return;
  }
  // A reply that is not an object has no "code": the reads below answer None for it.
  const Value code = NSDictionaryUtils::numberSafeGet(*reply, "code");
  const Value message = NSDictionaryUtils::stringSafeGet(*reply, "message");
  // The service's own error is passed on only if it sent both code and message: code 5 with
  // message "busy" gives domain "busy", code 5 and text "busy". If either is missing the generic
  // unknown error is used, so a reply of {"code":5} does not carry the 5 to the delegate.
  if (code.isNone() || code.asInt() != 1) {
    platform::Error error = !code.isNone() && !message.isNone()
                                ? platform::Error(message.asString(), code.asInt(), message.asString())
                                : platform::Error(kLiveUnknownErrorDomain, kLiveUnknownErrorCode, "");
    delegate_->onError(error, context);
    return;
  }
  // The incoming notification is const, so the parsed reply is added to a copy. Handlers find it
  // there under kJsonObject through getJsonObj(), next to the original context. Moving the reply
  // is fine at this point because code and message have already been used.
  platform::Notification wrapped = notification;
  wrapped.userInfo.set(kJsonObject, std::move(*reply));
  route(request.asString(), wrapped);
}

// Chooses the handler by the request name kept in the context, not by anything in the reply. A
// name that matches no branch is ignored without an error, so a new request needs its own line
// here.
void LiveCore::route(const std::string& request, const platform::Notification& n) {
  const Value& context = n.userInfo[kHTTPCoreKeyContext];
  const auto pageCtrl = pageCtrlOf(context);
  // The six lists whose late answers, from a replaced controller, are dropped.
  auto current = [&](const std::shared_ptr<PageCtrl>& held) { return pageCtrl && pageCtrl == held; };

  if (request == kLiveCategoryRequestedNotification) return onLiveCategoryRequested(n);
  if (request == kNeoRecommendInfoByCategoryIdRequestNotification)
    return onNeoRecommendInfoByCategoryIdRequested(n);
  if (request == kNeoRecommendLiveInfoByCategoryIdBySidBySubSidRequestNotification)
    return onNeoRecommendLiveInfoByCategoryIdBySidBySubSidRequested(n);
  if (request == kHottestLiveRequestedNotification) {
    if (current(hottestPageCtrl_)) onPagedAnswer(request, n);
    return;
  }
  if (request == kCategoryLiveRequestedNotification) {
    if (current(liveCategoryPageCtrl_)) onPagedAnswer(request, n);
    return;
  }
  if (request == kPriviewProgramRequestedNotification) {
    if (current(previewPageCtrl_)) onPagedAnswer(request, n);
    return;
  }
  if (request == kMySubscribeProgramRequestedNotification) {
    if (current(subscribePageCtrl_)) onPagedAnswer(request, n);
    return;
  }
  if (request == kMyFanRequestedNotification) {
    if (current(myFanPageCtrl_)) onPagedAnswer(request, n);
    return;
  }
  if (request == kOtherFanRequestedNotification) {
    // There is one controller for each user here, so the held one is looked up by the uid in the
    // request's context. A missing or non-numeric uid, or a user no longer in the map, drops the
    // answer.
    const Value& uid = context[kLiveContextUid];
    const auto found =
        uid.isNumber() ? otherFanPageCtrlDictionary_.find(uid.asInt()) : otherFanPageCtrlDictionary_.end();
    if (found != otherFanPageCtrlDictionary_.end() && current(found->second)) onPagedAnswer(request, n);
    return;
  }
  // These three are passed on without comparison to a held controller; onPagedAnswer updates
  // whichever controller came with the request.
  if (request == kSearchLiveListNotification || request == kMyLiveRequestedNotification ||
      request == kLivesByUidRequestedNotification)
    return onPagedAnswer(request, n);
  if (request == kLiveWorldInfoNotification) return onLiveWorldInfoRequested(n);
  if (request == kRecommentLiveListReceivedNotification) return onRecommentLive(n);
  if (request == kLiveFollowStatusNotification) return onLiveFollowStatus(n);
  if (request == kFollowLiveRequestedNotification) return onFollowLiveRequested(n);
  if (request == kCancelFollowLiveRequestedNotification) return onCancelFollowLiveRequested(n);
  if (request == kUnsubscribeLiveRequestedNotification) return onUnsubscribeLiveRequested(n);
  if (request == kSubscribeProgramNotification) return onSubscribeProgram(n);
  if (request == kUnsubscribeProgramNotification) return onUnsubscribeProgram(n);
  if (request == kSubscribeNeoRecommendProgramNotification) return onSubscribeNeoRecommendProgram(n);
  if (request == kUnsubscribeNeoRecommendProgramNotification) return onUnsubscribeNeoRecommendProgram(n);
  if (request == kMyFolloweeRequestedNotification) return onMyFolloweeRequested(n);
  if (request == kOtherFolloweeRequestedNotification)
    return onOtherFolloweeRequested(n, context[kLiveContextUid]);
  if (request == kMyFolloweeCountRequestedNotification) return onMyFolloweeCountRequested(n);
  if (request == kMyFanCountRequestedNotification) return onMyFanCountRequested(n);
  if (request == kOtherFolloweeCountRequestedNotification)
    return onOtherFolloweeCountRequested(n, context[kLiveContextUid]);
  if (request == kOtherFanCountRequestedNotification)
    return onOtherFanCountRequested(n, context[kLiveContextUid]);
  if (request == kNewMySubscribeContentRequestedNotification) return onNewMySubscribeContentRequested(n);
  if (request == kNewStartLiveNotification) return onNewStartLiveRequested(n);
  if (request == kDeleteLiveRecordNotification) return onDeleteLiveRecordRequested(n);
}

// --- Handlers ---

namespace {

// The dispatcher has already reported any other code through onError before routing, so handlers
// that fail this test return silently and do not report a second time.
bool goodCode(const Value& reply) {
  const Value code = NSDictionaryUtils::numberSafeGet(reply, "code");
  return !code.isNone() && code.asInt() == 1;
}

}  // namespace

// Advances by the full page size, not by the rows received. With pageSize 20 and startIndex 40, a
// page of 15 moves the index to 60 and clears hasMoreData, while a page of 20 moves it to 60 and
// leaves the flag alone.
void LiveCore::setThePageCtrl(PageCtrl& pageCtrl, const Value& list) {
  const int64_t pageSize = pageCtrl.pageSize();
  pageCtrl.setStartIndex(pageCtrl.startIndex() + pageSize);
  if (static_cast<int64_t>(list.size()) < pageSize) pageCtrl.setHasMoreData(false);
}

// Common path for every paged list: it updates the controller first, then parses the page and
// calls the delegate method that belongs to the request. A new paged request needs both a branch
// in route() and one in the chain below.
void LiveCore::onPagedAnswer(const std::string& request, const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  const Value& context = n.userInfo[kHTTPCoreKeyContext];
  const auto pageCtrl = pageCtrlOf(context);
  if (!pageCtrl) return;
  // Only these four requests take a total from the reply. If "liveCount" is missing, the
  // controller's amount is set to nullopt, replacing an earlier value.
  if (request == kCategoryLiveRequestedNotification || request == kSearchLiveListNotification ||
      request == kMyLiveRequestedNotification || request == kLivesByUidRequestedNotification)
    pageCtrl->setAmount(number(reply, "liveCount"));

  const Value data = array(reply, "data");
  // Counts raw list elements, including ones the parser will skip. A page of 20 with one null
  // element is still a full page although it yields 19 records.
  const bool rows = data.size() > 0;
  if (rows)
    setThePageCtrl(*pageCtrl, data);
  else
    pageCtrl->setHasMoreData(false);
  const Value none;
  // With no rows the parsers get None and return empty vectors, so the delegate is still called
  // and learns that the request has finished.
  const Value& page = rows ? data : none;

  if (request == kHottestLiveRequestedNotification) {
    delegate_->onRequestHottestLive(parserLiveObjectArray(page));
  } else if (request == kCategoryLiveRequestedNotification) {
    delegate_->onRequestCategoryLive(parserLiveObjectArray(page), context[kLiveContextLiveCategoryID]);
  } else if (request == kPriviewProgramRequestedNotification) {
    delegate_->onRequestPreviewProgram(parserProgramArray(page));
  } else if (request == kMySubscribeProgramRequestedNotification) {
    delegate_->onRequestMySubcribeProgram(parserProgramArray(page));
  } else if (request == kSearchLiveListNotification) {
    delegate_->onSearchLiveList(parserLiveObjectArray(page), context[kLiveContextSearchContent]);
  } else if (request == kMyFanRequestedNotification) {
    delegate_->onMyFanRequested(parserUserArray<MyFanInfo>(page));
  } else if (request == kOtherFanRequestedNotification) {
    delegate_->onOtherFanRequested(parserUserArray<MyFanInfo>(page), context[kLiveContextUid]);
  } else if (request == kMyLiveRequestedNotification) {
    delegate_->onMyLiveRequested(parserLiveObjectArray(page));
  } else if (request == kLivesByUidRequestedNotification) {
    delegate_->onLivesByUidRequested(parserLiveObjectArray(page), context[kLiveContextLiveID], pageCtrl);
  }
  // Cleared only after the delegate call, so that during the callback the flag still tells whether
  // this was the first page. Clearing it earlier would make a first page look like a later one.
  pageCtrl->setIsFirstPage(false);
}

void LiveCore::onLiveCategoryRequested(const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  const Value data = array(reply, "data");
  const Value defaultTabId = NSDictionaryUtils::numberSafeGet(reply, "defaultTabId");
  // Both parts are required. If either is absent the answer is only logged and the delegate is not
  // called; an empty "data" list passes and is delivered as no categories.
  if (data.isNone() || defaultTabId.isNone()) {
    logError("LiveCore::onLiveCategoryRequested", "onLiveCategoryRequested—— data: %s : defaultTabId: %s",
             describe(data).c_str(), describe(defaultTabId).c_str());
    return;
  }
  delegate_->onLiveCategoryRequested(parserCategoryArray(data), defaultTabId.asInt());
}

void LiveCore::onNeoRecommendInfoByCategoryIdRequested(const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  delegate_->onNeoRecommendInfoRequested(
      parserNeoRecommendInfoObjectArray(NSDictionaryUtils::dictionarySafeGet(reply, "data")),
      getContextObj(n, kLiveContextNeoRecommendCategoryID));
}

void LiveCore::onNeoRecommendLiveInfoByCategoryIdBySidBySubSidRequested(const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  // A channel with nothing on air is answered without "data": the delegate still hears of it, with no live,
  // so that the timeline waiting for this channel is posted instead of timing out as a failure.
  const Value data = NSDictionaryUtils::dictionarySafeGet(reply, "data");
  // parserLiveObjectArray takes a list, so the single object is wrapped in one.
  Value one;
  if (!data.isNone()) one.push(data);
  delegate_->onNeoRecommendLiveInfoRequested(
      parserLiveObjectArray(one), getContextObj(n, kLiveContextNeoRecommendCategoryID),
      getContextObj(n, kLiveContextSID), getContextObj(n, kLiveContextSubSID));
}

void LiveCore::onLiveWorldInfoRequested(const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  // Missing counts stay unset in the record and the delegate is called all the same, unlike the
  // followee and fan count handlers, which stay silent without their number.
  auto info = std::make_shared<LiveWorldInfo>();
  info->setChannelCount(number(reply, "channelCount"));
  info->setOnlineCount(number(reply, "onlineCount"));
  delegate_->onLiveWorldInfoRequested(info);
}

void LiveCore::onRecommentLive(const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  delegate_->onRecommentLive(parserLiveObjectArray(array(reply, "data")),
                             getContextObj(n, kLiveContextLiveID));
}

void LiveCore::onLiveFollowStatus(const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  const Value data = NSDictionaryUtils::dictionarySafeGet(reply, "data");
  auto status = std::make_shared<FollowStatus>();
  status->setUsers(number(data, "users"));
  const auto followed = number(data, "followed");
  // Only an explicit 0 means not followed. A 1, any other number and a missing "followed" or
  // "data" all give true.
  status->setFollowed(!(followed && *followed == 0));
  delegate_->onLiveFollowStatus(status, getContextObj(n, kLiveContextLiveID));
}

void LiveCore::onFollowLiveRequested(const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  Value one;
  // An empty object stands in for a missing "anchor", so that the parser returns exactly one
  // record, with its fields unset. Without it the vector would be empty and the front() call below
  // would be undefined behaviour.
  one.push(NSDictionaryUtils::dictionarySafeGet(reply, "anchor").isNone()
               ? Value(Value::Dictionary{})
               : NSDictionaryUtils::dictionarySafeGet(reply, "anchor"));
  auto followees = parserUserArray<MyFolloweeInfo>(one);
  delegate_->onFollowLiveRequested(true, followees.front(), getContextObj(n, kLiveContextLiveID));
}

void LiveCore::onCancelFollowLiveRequested(const platform::Notification& n) {
  if (!goodCode(getJsonObj(n)) || !delegate_) return;
  // The flag is a constant false on this success path, while the programme handlers below pass a
  // constant true. Receivers should not take it for a failure, as those arrive through onError.
  delegate_->onCancelFollowRequested(false, getContextObj(n, kLiveContextLiveID));
}

void LiveCore::onUnsubscribeLiveRequested(const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  const auto data = number(reply, "data");
  // Besides the envelope's code, this reply carries its own result in "data": only 1 gives true,
  // and 0 or a missing value gives false.
  delegate_->onUnsubscribeLiveRequested(data && *data == 1, getContextObj(n, kLiveContextLiveID),
                                        getContextObj(n, kLiveContextLiveCategoryID));
}

void LiveCore::onSubscribeProgram(const platform::Notification& n) {
  if (!goodCode(getJsonObj(n)) || !delegate_) return;
  // Success is known from the code alone; the programme id comes from the request's context
  // because the reply is not read for it.
  delegate_->onSubscribeProgram(true, getContextObj(n, kLiveContextAID));
}

void LiveCore::onUnsubscribeProgram(const platform::Notification& n) {
  if (!goodCode(getJsonObj(n)) || !delegate_) return;
  delegate_->onUnsubscribeProgram(true, getContextObj(n, kLiveContextAID));
}

void LiveCore::onSubscribeNeoRecommendProgram(const platform::Notification& n) {
  if (!goodCode(getJsonObj(n)) || !delegate_) return;
  delegate_->onSubscribeNeoRecommendProgram(true, getContextObj(n, kLiveContextAID),
                                            getContextObj(n, kLiveContextSID));
}

void LiveCore::onUnsubscribeNeoRecommendProgram(const platform::Notification& n) {
  if (!goodCode(getJsonObj(n)) || !delegate_) return;
  delegate_->onUnsubscribeNeoRecommendProgram(true, getContextObj(n, kLiveContextAID),
                                              getContextObj(n, kLiveContextSID));
}

void LiveCore::onMyFolloweeRequested(const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  // Not paged: no controller is involved, and a missing "data" list reaches the delegate as an
  // empty vector.
  delegate_->onMyFolloweeRequested(parserUserArray<MyFolloweeInfo>(array(reply, "data")));
}

void LiveCore::onOtherFolloweeRequested(const platform::Notification& n, const Value& uid) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  delegate_->onOtherFolloweeRequseted(parserUserArray<MyFolloweeInfo>(array(reply, "data")), uid);
}

void LiveCore::onMyFolloweeCountRequested(const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  // Without "anchorNum" the delegate is not called, so a missing count is never shown as 0.
  if (auto count = number(reply, "anchorNum")) delegate_->onMyFolloweeCountRequested(*count);
}

void LiveCore::onMyFanCountRequested(const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  if (auto count = number(reply, "fansNum")) delegate_->onMyFanCountRequested(*count);
}

void LiveCore::onOtherFolloweeCountRequested(const platform::Notification& n, const Value& uid) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  if (auto count = number(reply, "anchorNum")) delegate_->onOtherFolloweeCountRequested(*count, uid);
}

void LiveCore::onOtherFanCountRequested(const platform::Notification& n, const Value& uid) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  if (auto count = number(reply, "fansNum")) delegate_->onOtherFanCountRequested(*count, uid);
}

void LiveCore::onNewMySubscribeContentRequested(const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  auto data = std::make_shared<MySubscriteData>();
  data->setPlayingLiveInMyFollows(parserLiveObjectArray(array(reply, "liveInfos")));
  MySubscriteData::Programs playing;
  MySubscriteData::Programs notStarted;
  // The loop runs over a temporary vector that lives until the loop ends, so its pointers can be
  // moved out. Status 2 goes to the playing list; every other status, and a missing one, goes to
  // the not-started list.
  for (auto& program : parserProgramArray(array(reply, "programs"))) {
    (program->status() == 2 ? playing : notStarted).push_back(std::move(program));
  }
  // Stable: programmes that start together keep the reply's order.
  auto byStart = [](const std::shared_ptr<ProgramInfo>& a, const std::shared_ptr<ProgramInfo>& b) {
    // A programme without a start time counts as 0 and so comes before any positive one: starts of
    // 30, none and 10 are ordered none, 10, 30.
    return a->start().value_or(0) < b->start().value_or(0);
  };
  std::stable_sort(playing.begin(), playing.end(), byStart);
  std::stable_sort(notStarted.begin(), notStarted.end(), byStart);
  data->setPlayingProgram(std::move(playing));
  data->setNotStartProgram(std::move(notStarted));
  delegate_->onNewMySubcribeLiveRequested(data);
}

void LiveCore::onNewStartLiveRequested(const platform::Notification& n) {
  const Value& reply = getJsonObj(n);
  if (!goodCode(reply) || !delegate_) return;
  delegate_->onNewStartLiveRequested(parserLiveObjectArray(array(reply, "data")),
                                     getContextObj(n, kLiveContextLiveCategoryID));
}

void LiveCore::onDeleteLiveRecordRequested(const platform::Notification& n) {
  if (!goodCode(getJsonObj(n)) || !delegate_) return;
  // The deleted record is named by the id from the request's context; nothing but the code is read
  // from the reply.
  delegate_->onDeleteLiveRecord(getContextObj(n, kLiveContextLiveRecordID));
}
