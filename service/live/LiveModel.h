#pragma once
// The live model behind the live centre, category, subscription, follow and live broadcast screens: the
// live-show service's lists with their cache, follows and subscriptions, and the live notices.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "service/channel/LiveShowCore.h"
#include "service/live/LiveCore.h"
#include "service/live/LiveCoreDelegate.h"
#include "service/live/LiveRecords.h"
#include "service/live/LiveRequestNames.h"
#include "service/storage/live/LivePublicStorage.h"

// Keys and values of the live model's notices.
inline constexpr const char* kDataFrom = "kDataFrom";
inline constexpr const char* kDataFromNet = "kDataFromNet";
inline constexpr const char* kDataFromCache = "kDataFromCache";
inline constexpr const char* kLiveData = "kLiveData";
inline constexpr const char* kLiveID = "kLiveID";
inline constexpr const char* kLiveCategoryID = "kLiveCategoryID";
inline constexpr const char* kLiveType = "kLiveType";
inline constexpr const char* kAID = "kAID";
inline constexpr const char* kSID = "kSID";
inline constexpr const char* kPageCtrl = "kPageCtrl";
inline constexpr const char* kSearchContent = "kSearchContent";
inline constexpr const char* kLiveRecordID = "kLiveRecordID";
inline constexpr const char* kMyFolloweeData = "kMyFolloweeData";
inline constexpr const char* kMyFanData = "kMyFanData";
inline constexpr const char* kOtherFolloweeData = "kOtherFolloweeData";
inline constexpr const char* kOtherFanData = "kOtherFanData";
inline constexpr const char* kMyFolloweeCount = "kMyFolloweeCount";
inline constexpr const char* kMyFanCount = "kMyFanCount";
inline constexpr const char* kOtherFolloweeCount = "kOtherFolloweeCount";
inline constexpr const char* kOtherFanCount = "kOtherFanCount";
inline constexpr const char* kLiveUidKey = "Uid";
inline constexpr const char* kLiveFollowStatusData = "kLiveFollowStatusData";
inline constexpr const char* kLiveWorldInfoData = "kLiveWorldInfoData";
inline constexpr const char* kLiveCategoryDefaultId = "kLiveCategoryDefaultId";
inline constexpr const char* kLiveCategoryData = "kLiveCategoryData";
inline constexpr const char* kLiveRequestError = "kLiveRequestError";
inline constexpr const char* kCategoryNeoRecommendPrograms = "kCategoryNeoRecommendPrograms";
inline constexpr const char* kNeoRecommendCategoryID = "kNeoRecommendCategoryID";

inline constexpr const char* kUserAccountChangeRefreshNotification = "kUserAccountChangeRefreshNotification";
inline constexpr const char* kSystemMessageNotification = "kSystemMessageNotification";
inline constexpr const char* kFollowNoticeNotification = "kFollowNoticeNotification";
inline constexpr const char* kSubscribeNotifyChangedNotification = "kSubscribeNotifyChangedNotification";

// The user-default key prefix of the newest notice time and the read-history file's name format.
inline constexpr const char* kMySubscribeNotifyLatestTimeKey = "UD_KEY_MY_SUBSCRIBE_NOTIFY_LATEST_TIME";
inline constexpr const char* kSubscribeReadHistoryFileFormat = "subscribe_read_history_%d";
// The "type" of the user info of an announced live; the application delegate joins it when tapped.
inline constexpr const char* kLiveLocalNotificationType = "LiveLocalNotification";

// The application's one model of the live-show service. Screens call its requests, read the lists it holds
// and listen for its notices, each posted under the request's name on a later turn of the main queue. It is
// the web client's and the live-notice core's delegate; it keeps some lists in the live cache so a screen
// can show the last known list before the network answers, mirrors follows and subscriptions in the lists
// it holds, counts the new shows of the user's subscriptions against the read marks it keeps per user, and
// completes the programme timelines with the channels' playing lives.
//
// Main thread only, except its three background roads: cache reads on the global queue, notice parsing on
// "com.kivo.mobile.SystemMessageInfoParser" and the read-history file on "queue for live model file
// operation". Those touch only copies; their results come back to the main queue. Made with make_shared.
class LiveModel : public platform::Object, private LiveCoreDelegate, private LiveShowCoreDelegate {
 public:
  using Lives = LiveCoreDelegate::Lives;
  using Programs = LiveCoreDelegate::Programs;
  using Categories = LiveCoreDelegate::Categories;
  using Timeline = LiveCoreDelegate::Timeline;
  using Followees = LiveCoreDelegate::Followees;
  using Fans = LiveCoreDelegate::Fans;

  // The live the channel room is showing (the room's model answers it; the composition root fills it).
  using CurrentLiveInfoProvider = std::function<std::shared_ptr<LiveInfo>()>;
  // Shows a status-bar notice with that text and user info for the notifier's default time.
  using StatusBarPresenter = std::function<void(const std::string& msg, const platform::Value& userInfo)>;
  // A random 32-bit value; the refresh after a live-start notice waits its lowest three bits in seconds.
  using RandomSource = std::function<uint32_t()>;

  static constexpr double kNeoRecommendRefetchSeconds = 600;
  static constexpr uint32_t kReadHistoryKeepSeconds = 86400;

  LiveModel(LiveCore& liveCore, LiveShowCore& liveShowCore);
  ~LiveModel() override;
  LiveModel(const LiveModel&) = delete;
  LiveModel& operator=(const LiveModel&) = delete;
  std::string className() const override { return "LiveModel"; }

  void setCurrentLiveInfoProvider(CurrentLiveInfoProvider provider) {
    currentLiveInfo_ = std::move(provider);
  }
  void setStatusBarPresenter(StatusBarPresenter presenter) { statusBar_ = std::move(presenter); }
  void setRandomSource(RandomSource source) { random_ = std::move(source); }

  // --- Requests ---
  void requestLiveCategory();
  void requestPreviewProgram();
  void requestMyProgram();
  void requestLiveByCategory(const std::shared_ptr<LiveCategory>& category, int sort);
  void requestHottestLive(int sort);
  void requestRedommendList(int liveId, int sid, int subSid);
  void requestLiveWorldInfo();
  void requestLiveFollowStatus(int liveId);
  void requestFollowLive(int liveId);
  void requestCancelFollowLive(int liveId);
  void requestUnSubscribeLive(int liveId, int cateId);
  void requestSubscribeProgram(int aid);
  void requestUnSubscribeProgram(int aid);
  void requestSearchLive(const std::optional<std::string>& text);
  void requestMyFollowee();
  void requestOtherFolloweeByUid(std::optional<int64_t> uid);
  void requestMyFan();
  void requestOtherFanByUid(std::optional<int64_t> uid);
  void requestMyFolloweeCount();
  void requestMyFanCount();
  void requestOtherFanCountByUid(std::optional<int64_t> uid);
  void requestMyLive();
  std::shared_ptr<PageCtrl> requestLivesByUid(int uid);
  void requestNewStartLive(const std::shared_ptr<LiveCategory>& category);
  void requestDeleteLiveRecord(const std::shared_ptr<LiveInfo>& live);
  // Programme timelines.
  void requestNeoRecommendProgramByCategory(const std::shared_ptr<LiveCategory>& category, bool isEnforced);
  void requsetNeoRecommendSubscribeProgram(int aid, int sid);
  void requestNeoRecommendUnSubscribeProgram(int aid, int sid);
  // Subscription content; nothing is sent while nobody is signed in.
  void requestNewMySubcribeLive();

  // --- Page controllers of the web client ---
  std::shared_ptr<PageCtrl> hottestPageCtrl() const { return liveCore_->hottestPageCtrl(); }
  std::shared_ptr<PageCtrl> liveCategoryPageCtrl() const { return liveCore_->liveCategoryPageCtrl(); }
  std::shared_ptr<PageCtrl> subscribePageCtrl() const { return liveCore_->subscribePageCtrl(); }
  std::shared_ptr<PageCtrl> previewPageCtrl() const { return liveCore_->previewPageCtrl(); }
  std::shared_ptr<PageCtrl> searchLivePageCtrl() const { return liveCore_->searchLivePageCtrl(); }
  std::shared_ptr<PageCtrl> myLivePageCtrl() const { return liveCore_->myLivePageCtrl(); }
  std::shared_ptr<PageCtrl> myFanPageCtrl() const { return liveCore_->myFanPageCtrl(); }
  std::shared_ptr<PageCtrl> otherFanPageCtrlWithUid(std::optional<int64_t> uid) const;

  // --- Queries ---
  bool isFollowLiveRequesting(int64_t id) const { return followLiveRequest_.count(as32(id)) > 0; }
  bool isSubscribeLiveRequesting(int64_t id) const { return liveSubscribeRequest_.count(as32(id)) > 0; }
  bool isSubscribeProgramRequesting(int64_t id) const { return programSubscribeRequest_.count(as32(id)) > 0; }
  bool isSubscribeNeoRecommendProgramRequesting(int64_t id) const {
    return neoRecommendProgramSubscribeRequest_.count(as32(id)) > 0;
  }
  bool checkUidInMyFollowees(std::optional<int64_t> uid) const;
  std::string getCateNameByID(std::optional<int64_t> id) const;
  const Followees* otherFolloweesByUid(int64_t uid) const;
  const Fans* otherFansByUid(int64_t uid) const;
  HTTPCore& httpCore() const { return liveCore_->httpCore(); }

  // --- Held data (nullopt: nothing held) ---
  LiveCore& liveCore() const { return *liveCore_; }
  LiveShowCore& liveShowCore() const { return *liveShowCore_; }
  const std::shared_ptr<LivePublicStorage>& liveStorage() const { return liveStorage_; }
  std::optional<int64_t> curCategoryId() const { return curCategoryId_; }
  const std::optional<Categories>& liveCategorys() const { return liveCategorys_; }
  const std::optional<Lives>& hottestLives() const { return hottestLives_; }
  const std::optional<Lives>& categoryLives() const { return categoryLives_; }
  const std::optional<Programs>& previewPrograms() const { return previewPrograms_; }
  const std::optional<Programs>& subscribePrograms() const { return subscribePrograms_; }
  const std::optional<Lives>& myLives() const { return myLives_; }
  const std::optional<Lives>& searchLives() const { return searchLives_; }
  const std::optional<Lives>& recommendLives() const { return recommendLives_; }
  const std::optional<Followees>& myFollowees() const { return myFollowees_; }
  const std::optional<Fans>& myFans() const { return myFans_; }
  const std::map<int64_t, Followees>& otherFolloweesDictionary() const { return otherFolloweesDictionary_; }
  const std::map<int64_t, Fans>& otherFansDictionary() const { return otherFansDictionary_; }
  const std::shared_ptr<LiveWorldInfo>& liveWorldInfo() const { return liveWorldInfo_; }
  const std::shared_ptr<MySubscriteData>& mySubscribeData() const { return mySubscribeData_; }
  const std::shared_ptr<MySubscribeNotifyInfo>& subscribeNotifyInfo() const { return subscribeNotifyInfo_; }
  const std::optional<Timeline>& categorySoundOfMusicPrograms() const {
    return categorySoundOfMusicPrograms_;
  }
  const std::optional<Timeline>& categorySoundNovelPrograms() const { return categorySoundNovelPrograms_; }
  const std::optional<Timeline>& categoryHotDancePrograms() const { return categoryHotDancePrograms_; }
  // The held timeline of 8001, 9001 or 10001; nullptr for any other category.
  const std::optional<Timeline>* neoRecommendProgramsOf(int64_t categoryId) const;
  // The live rows keep their thumbnail paths here, by channel id; the model never reads it.
  std::map<std::string, std::string>& channelImagePath() { return channelImagePath_; }
  bool isLiveBroadCast() const { return isLiveBroadCast_; }
  void setIsLiveBroadCast(bool v) { isLiveBroadCast_ = v; }
  const std::shared_ptr<LiveInfo>& liveNotifiedInBackground() const { return liveNotifiedInBackground_; }
  void setLiveNotifiedInBackground(std::shared_ptr<LiveInfo> live) {
    liveNotifiedInBackground_ = std::move(live);
  }
  std::optional<int64_t> lastLoginUid() const { return lastLoginUid_; }
  void setLastLoginUid(std::optional<int64_t> uid) { lastLoginUid_ = uid; }

  // The error of a failed request's notice (its code is the service's "code", or the transfer's), if any.
  static std::optional<platform::Error> requestErrorOf(const platform::Value& userInfo);

  // --- Account ---
  void realoadUserData();
  void clearUserRelatedDataAndNotify();
  // The recommended-channels screen drops the recommendations on a memory warning.
  void clearUnusedMemoryCache() { recommendLives_.reset(); }

  // --- Notices and counters ---
  void notifyLiveStart(const std::shared_ptr<LiveInfo>& live);
  void refreshNewMySubcribeLive();
  void markMySubscribeNotifyInfoRead();
  uint32_t lastSubscribeInfoTime();
  void updateLastSubscribeTimestamp();
  bool isNewLive(uint32_t subSid, uint32_t startTime) const;
  const std::set<uint64_t>& subscribeReadArr() const { return subscribeReadArr_; }
  // The signed-in user's read-history file.
  static std::string getSubscribeReadHistoryFileName();
  static uint64_t makeBigIntFrom(uint32_t high, uint32_t low) { return (uint64_t{high} << 32) | low; }
  // Waits until the file queue has done what was scheduled on it (tests and shutdown).
  void waitForFileQueue() const {
    fileQueue_->sync([] {});
  }

  // --- Timelines ---
  static std::set<int64_t> checkNeoRecommendNoLiveChannel(const Timeline& programs);
  static std::shared_ptr<NeoRecommendProgramInfo> makeNeoRecommendItem(const LiveInfo& live);

 private:
  static int32_t as32(int64_t v) { return static_cast<int32_t>(v); }
  static std::optional<int32_t> idOf(const platform::Value& id);
  std::weak_ptr<LiveModel> weakSelf();
  std::shared_ptr<platform::Object> self();

  // Posts on a later turn of the main queue, also when already there.
  void notifyWithName(const std::string& name, platform::Value userInfo);

  // Paging merge: the list to hold after a page.
  template <class T>
  static std::optional<std::vector<T>> setDataArray(std::optional<std::vector<T>> held,
                                                    const PageCtrl* pageCtrl, const std::vector<T>& page);

  // Cache reads.
  void loadLiveCategory();
  void loadHottestLives();
  void loadLives(int64_t cateId);
  void loadPreviewProgram();
  void loadMySubscribeProgram();
  // Holders of the cached lists.
  void onNotifyLiveCategory(const Categories& categories, std::optional<int64_t> defaultId, bool fromCache);
  void onNotifyHottestLive(const Lives& lives, bool fromCache);
  void onNotifyCategoryLive(const Lives& lives, const platform::Value& categoryId, bool fromCache);
  void onNotifyPreviewProgram(const Programs& programs, bool fromCache);
  void onNotifyMySubscribeProgram(const Programs& programs, bool fromCache);

  // Mirrors.
  void addToMyFollows(const std::shared_ptr<MyFolloweeInfo>& followee);
  void removeFromMyFollowees(int32_t uid);
  void removeFromSubscribeLive(int32_t liveId, int32_t cateId);
  void updateSubscribeStatus(bool subscribed, int32_t aid);
  void markWatchedLiveRead();
  void saveReadHistory();

  void postErrorNotification(const platform::Value& context, const platform::Error& error);

  // Account notifications.
  void onLoginSucceed();
  void onLoginUserChanged();
  void handleEnterForeground();

  // Counting after a content answer (main thread).
  void countSubscribeContent(const std::shared_ptr<MySubscriteData>& data);
  void onReadHistoryLoaded(uint32_t uid, const std::set<uint64_t>& marks);

  // Timelines.
  void onNotifyNeoRecommendInfo(const Timeline& programs, int64_t categoryId, bool postNotificationNow);
  std::optional<Timeline>* heldTimelineOf(int64_t categoryId);
  void updateNeoRecommendSubscribeStatus(bool subscribed, int32_t aid, int32_t sid);
  std::optional<int64_t> searchCategoryIdWithAId(int32_t aid, int32_t sid) const;

  // LiveCoreDelegate.
  void onLiveCategoryRequested(const Categories& categories, int64_t defaultCategoryId) override;
  void onNeoRecommendInfoRequested(const Timeline& programs, const Id& categoryId) override;
  void onNeoRecommendLiveInfoRequested(const Lives& lives, const Id& categoryId, const Id& sid,
                                       const Id& subSid) override;
  void onRequestHottestLive(const Lives& lives) override;
  void onRequestCategoryLive(const Lives& lives, const Id& categoryId) override;
  void onRequestPreviewProgram(const Programs& programs) override;
  void onRequestMySubcribeProgram(const Programs& programs) override;
  void onLiveWorldInfoRequested(const std::shared_ptr<LiveWorldInfo>& info) override;
  void onRecommentLive(const Lives& lives, const Id& liveId) override;
  void onSearchLiveList(const Lives& lives, const Id& searchContent) override;
  void onLiveFollowStatus(const std::shared_ptr<FollowStatus>& status, const Id& liveId) override;
  void onFollowLiveRequested(bool result, const std::shared_ptr<MyFolloweeInfo>& followee,
                             const Id& liveId) override;
  void onCancelFollowRequested(bool result, const Id& liveId) override;
  void onUnsubscribeLiveRequested(bool result, const Id& liveId, const Id& cateId) override;
  void onSubscribeProgram(bool result, const Id& aid) override;
  void onUnsubscribeProgram(bool result, const Id& aid) override;
  void onSubscribeNeoRecommendProgram(bool result, const Id& aid, const Id& sid) override;
  void onUnsubscribeNeoRecommendProgram(bool result, const Id& aid, const Id& sid) override;
  void onMyFolloweeRequested(const Followees& followees) override;
  void onOtherFolloweeRequseted(const Followees& followees, const Id& uid) override;
  void onMyFanRequested(const Fans& fans) override;
  void onOtherFanRequested(const Fans& fans, const Id& uid) override;
  void onMyFolloweeCountRequested(int64_t count) override;
  void onMyFanCountRequested(int64_t count) override;
  void onOtherFolloweeCountRequested(int64_t count, const Id& uid) override;
  void onOtherFanCountRequested(int64_t count, const Id& uid) override;
  void onMyLiveRequested(const Lives& lives) override;
  void onLivesByUidRequested(const Lives& lives, const Id& uid,
                             const std::shared_ptr<PageCtrl>& pageCtrl) override;
  void onNewMySubcribeLiveRequested(const std::shared_ptr<MySubscriteData>& data) override;
  void onNewStartLiveRequested(const Lives& lives, const Id& categoryId) override;
  void onDeleteLiveRecord(const Id& recordId) override;
  void onError(const platform::Error& error, const platform::Value& context) override;

  // LiveShowCoreDelegate.
  void onSystemMessage(const std::string& text, uint32_t appId, uint32_t msgType, uint32_t msgClass,
                       uint32_t waitTime) override;
  void onFollowNotice(const std::string& text, uint32_t type) override;

  LiveCore* liveCore_;
  LiveShowCore* liveShowCore_;
  std::shared_ptr<LivePublicStorage> liveStorage_;
  std::optional<int64_t> curCategoryId_;
  std::set<int32_t> programSubscribeRequest_;
  std::set<int32_t> neoRecommendProgramSubscribeRequest_;
  std::set<int32_t> liveSubscribeRequest_;
  std::set<int32_t> followLiveRequest_;
  std::shared_ptr<platform::DispatchQueue> parserQueue_;
  std::set<uint64_t> subscribeReadArr_;
  std::shared_ptr<platform::DispatchQueue> fileQueue_;
  uint32_t lastSubscribeInfoTime_ = 0;
  std::map<int64_t, double> lastRequestNeoRecommendInfosTime_;
  std::shared_ptr<LiveInfo> liveNotifiedInBackground_;
  std::optional<Lives> recommendLives_;
  std::optional<int64_t> lastLoginUid_;
  std::optional<Timeline> categoryHotDancePrograms_;
  std::optional<Programs> subscribePrograms_;
  std::optional<Lives> myLives_;
  std::optional<Lives> searchLives_;
  std::map<std::string, std::string> channelImagePath_;
  bool isLiveBroadCast_ = false;
  std::optional<Timeline> categorySoundNovelPrograms_;
  std::optional<Fans> myFans_;
  std::shared_ptr<MySubscriteData> mySubscribeData_;
  std::optional<Timeline> categorySoundOfMusicPrograms_;
  std::optional<Followees> myFollowees_;
  std::map<int64_t, Fans> otherFansDictionary_;
  std::optional<Programs> previewPrograms_;
  std::shared_ptr<LiveWorldInfo> liveWorldInfo_;
  std::map<int64_t, Followees> otherFolloweesDictionary_;
  std::optional<Lives> categoryLives_;
  std::optional<Lives> hottestLives_;
  std::shared_ptr<MySubscribeNotifyInfo> subscribeNotifyInfo_;
  std::optional<Categories> liveCategorys_;
  // The uid whose read history subscribeReadArr_ holds; 0 before the first content answer.
  uint32_t readHistoryUid_ = 0;
  // Set while the read history of readHistoryUid_ is being loaded; content answers wait for it.
  bool readHistoryLoading_ = false;
  // A save asked for while loading; done once the load is in.
  bool saveAfterLoad_ = false;
  std::vector<std::shared_ptr<MySubscriteData>> pendingContent_;

  CurrentLiveInfoProvider currentLiveInfo_;
  StatusBarPresenter statusBar_;
  RandomSource random_;
};
