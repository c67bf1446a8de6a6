#pragma once
// The live-show web client under the live model: categories, live lists, programmes, follows and
// subscriptions, fans, search and recorded lives as GET requests through the HTTP transfer service.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "service/live/LiveCoreDelegate.h"
#include "service/live/LiveRecords.h"
#include "service/live/LiveRequestNames.h"
#include "service/live/PageCtrl.h"
#include "service/storage/live/LiveCategory.h"
#include "service/storage/live/LiveInfo.h"

class HTTPCore;

// The client of the live-show web service: categories, live lists, programmes, follows and subscriptions,
// fans and followees, search, recorded lives and the live-world totals. Every operation builds one GET
// address from a host of the configuration, a path and its parameters (each value percent-encoded), and
// queues it at the head of the HTTP core's queue with a context naming the request. Every answer comes back
// as the HTTP core's completion of the task name "kLiveRequestNotification"; the client checks the reply's
// envelope, reports failures to its delegate and hands good answers, parsed into records, to the delegate.
//
// It keeps no cache. The only state between requests is the page controllers of the paged lists, each
// replaced when its list is asked for again from the first page; late answers of six of these lists are
// dropped once their controller was replaced. Main thread only.
class LiveCore : public platform::Object {
 public:
  // `httpCore` carries every request; it outlives the client (the composition root owns both).
  explicit LiveCore(HTTPCore& httpCore);
  ~LiveCore() override;
  LiveCore(const LiveCore&) = delete;
  LiveCore& operator=(const LiveCore&) = delete;
  std::string className() const override { return "LiveCore"; }

  LiveCoreDelegate* delegate() const { return delegate_; }
  void setDelegate(LiveCoreDelegate* delegate) { delegate_ = delegate; }
  HTTPCore& httpCore() const { return *httpCore_; }
  // The pixel size asked for in live thumbnails; 0 until the composition root sets it.
  int32_t liveImageType() const { return liveImageType_; }
  void setLiveImageType(int32_t size) { liveImageType_ = size; }

  const std::shared_ptr<PageCtrl>& hottestPageCtrl() const { return hottestPageCtrl_; }
  const std::shared_ptr<PageCtrl>& previewPageCtrl() const { return previewPageCtrl_; }
  const std::shared_ptr<PageCtrl>& subscribePageCtrl() const { return subscribePageCtrl_; }
  const std::shared_ptr<PageCtrl>& liveCategoryPageCtrl() const { return liveCategoryPageCtrl_; }
  const std::shared_ptr<PageCtrl>& searchLivePageCtrl() const { return searchLivePageCtrl_; }
  const std::shared_ptr<PageCtrl>& myLivePageCtrl() const { return myLivePageCtrl_; }
  const std::shared_ptr<PageCtrl>& myFanPageCtrl() const { return myFanPageCtrl_; }
  const std::map<int64_t, std::shared_ptr<PageCtrl>>& otherFanPageCtrlDictionary() const {
    return otherFanPageCtrlDictionary_;
  }

  // --- Requests ---
  void requestLiveCategory();
  void requestPreviewProgram();
  void requestMySubscribeProgram();
  void requestLiveByCategory(const std::shared_ptr<LiveCategory>& category, int sort);
  void requestNeoRecommendProgramByCategory(const std::shared_ptr<LiveCategory>& category);
  void requestNeoRecommendLiveByCategoryId(int categoryId, int sid, int subSid);
  void requestHottestLive(int sort);
  void requestLiveWorldInfo();
  void requestLiveFollowStatus(int liveId);
  void requestFollowLive(int liveId);
  void requestCancelFollowLive(int liveId);
  // Categories 1001, 1002 and 1003 only; any other sends nothing.
  void requestUnSubscribeLive(int targetUid, int cateId);
  void requestSubscribeProgram(int aid);
  void requestUnSubscribeProgram(int aid);
  void requsetNeoRecommendSubscribeProgram(int aid, int sid);
  void requestNeoRecommendUnSubscribeProgram(int aid, int sid);
  void requestSearchLive(const std::optional<std::string>& text);
  void requestMyFollowee();
  void requestOtherFolloweeByUid(std::optional<int64_t> uid);
  void requestMyFan();
  void requestOtherFanByUid(std::optional<int64_t> uid);
  void requestMyFolloweeCount();
  void requestMyFanCount();
  void requestOtherFolloweeCountByUid(std::optional<int64_t> uid);
  void requestOtherFanCountByUid(std::optional<int64_t> uid);
  void requestMyLive();
  void requestRedommendList(int liveId, int sid, int subSid);
  // The new controller of that user's lives, kept by the caller (nullptr when nothing was sent).
  std::shared_ptr<PageCtrl> requestLivesByUid(int uid);
  void requestNewMySubcribeLive();
  void requestNewStartLive(const std::shared_ptr<LiveCategory>& category);
  void requestDeleteLiveRecord(const std::shared_ptr<LiveInfo>& live);
  // Takes its arguments and sends nothing; nothing is ever reported for it.
  void requestCreateLive(int liveId, const std::string& name, int tabId, int subTabId, int sid);

  // --- Addresses ---
  // Live host, path (ending in "?"), then "from", "version", "lang" and "uid" (the signed-in user's).
  std::string getCommonUrl(const std::string& path) const;
  std::string getCommonUrl(const std::string& path, int64_t uid) const;
  // The same on the programme host.
  std::string getNeoRecommendCommonUrl(const std::string& path) const;
  // Appends key and value ("?" or "&" first), the value percent-encoded as a query component.
  static void addUrlParam(std::string& url, const std::string& key, const std::string& value);
  static std::string getLang() { return "zh-CN"; }
  static uint32_t getMyUid();
  // The account's web token, "0" when it has none.
  static std::string getTicket();

  void sendHttpRequestWithURL(const std::string& url, const platform::Value& context);

  // --- Answers ---
  // The HTTP core's completion of a live request: checks the envelope and routes the answer.
  void onHTTPCoreNotificationRequestFinished(const platform::Notification& notification);

  std::vector<std::shared_ptr<LiveInfo>> parserLiveObjectArray(const platform::Value& array) const;
  static std::vector<std::shared_ptr<ProgramInfo>> parserProgramArray(const platform::Value& array);
  // An object whose values are arrays of timeline programmes, flattened in the object's key order.
  static std::vector<std::shared_ptr<NeoRecommendProgramInfo>> parserNeoRecommendInfoObjectArray(
      const platform::Value& object);
  static std::vector<std::shared_ptr<LiveCategory>> parserCategoryArray(const platform::Value& array);
  template <class T>
  static std::vector<std::shared_ptr<T>> parserUserArray(const platform::Value& array);
  // Every "size=<digits>" (any case) becomes "size=<size>".
  static std::string replaceBaseUrl(const std::string& url, int32_t size);

 private:
  platform::Value makeContext(const char* request) const;
  // A list's new controller, nothing sent yet.
  std::shared_ptr<PageCtrl> makePageCtrl(const std::string& url, platform::Value context);
  // Makes the list's new controller, sends its first page and answers it.
  std::shared_ptr<PageCtrl> startPagedRequest(const std::string& url, platform::Value context);
  // Asks a held list again from its first page: a new controller replaces `held` and sends it, unless the
  // HTTP core refuses that page because the held controller's identical page still waits, in which case
  // the held controller stays and its answer serves the new request.
  void restartPagedList(std::shared_ptr<PageCtrl>& held, const std::string& url, platform::Value context);

  // Reads of a wrapped completion.
  static const platform::Value& getJsonObj(const platform::Notification& notification);
  static const platform::Value& getContextObj(const platform::Notification& notification,
                                              const std::string& key);
  static std::shared_ptr<PageCtrl> pageCtrlOf(const platform::Value& context);
  void route(const std::string& request, const platform::Notification& wrapped);
  // The page advance of a delivered page.
  static void setThePageCtrl(PageCtrl& pageCtrl, const platform::Value& array);

  void onLiveCategoryRequested(const platform::Notification& n);
  void onNeoRecommendInfoByCategoryIdRequested(const platform::Notification& n);
  void onNeoRecommendLiveInfoByCategoryIdBySidBySubSidRequested(const platform::Notification& n);
  void onLiveWorldInfoRequested(const platform::Notification& n);
  void onRecommentLive(const platform::Notification& n);
  void onLiveFollowStatus(const platform::Notification& n);
  void onFollowLiveRequested(const platform::Notification& n);
  void onCancelFollowLiveRequested(const platform::Notification& n);
  void onUnsubscribeLiveRequested(const platform::Notification& n);
  void onSubscribeProgram(const platform::Notification& n);
  void onUnsubscribeProgram(const platform::Notification& n);
  void onSubscribeNeoRecommendProgram(const platform::Notification& n);
  void onUnsubscribeNeoRecommendProgram(const platform::Notification& n);
  void onMyFolloweeRequested(const platform::Notification& n);
  void onOtherFolloweeRequested(const platform::Notification& n, const platform::Value& uid);
  void onMyFolloweeCountRequested(const platform::Notification& n);
  void onMyFanCountRequested(const platform::Notification& n);
  void onOtherFolloweeCountRequested(const platform::Notification& n, const platform::Value& uid);
  void onOtherFanCountRequested(const platform::Notification& n, const platform::Value& uid);
  void onNewMySubscribeContentRequested(const platform::Notification& n);
  void onNewStartLiveRequested(const platform::Notification& n);
  void onDeleteLiveRecordRequested(const platform::Notification& n);
  // The nine paged answers share one road.
  void onPagedAnswer(const std::string& request, const platform::Notification& n);

  LiveCoreDelegate* delegate_ = nullptr;
  HTTPCore* httpCore_;
  std::shared_ptr<PageCtrl> hottestPageCtrl_;
  std::shared_ptr<PageCtrl> previewPageCtrl_;
  std::shared_ptr<PageCtrl> subscribePageCtrl_;
  std::shared_ptr<PageCtrl> liveCategoryPageCtrl_;
  std::shared_ptr<PageCtrl> searchLivePageCtrl_;
  std::shared_ptr<PageCtrl> myLivePageCtrl_;
  std::shared_ptr<PageCtrl> myFanPageCtrl_;
  std::map<int64_t, std::shared_ptr<PageCtrl>> otherFanPageCtrlDictionary_;
  int32_t liveImageType_ = 0;
};
