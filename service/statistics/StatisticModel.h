#pragma once
// The statistics model every feature reports user actions through, turning each into reports on its act's
// roads, and keeping the heartbeat record and the login and channel-join measurements.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "service/types/im/KivoCallStat.h"
#include "service/statistics/DoNotDisturbStatModel.h"
#include "service/statistics/HeartbeatStatisticInfo.h"
#include "service/statistics/PembaStatUploader.h"
#include "service/statistics/StatisticCore.h"
#include "service/statistics/StatisticInfo.h"
#include "service/statistics/StatisticSetting.h"
#include "service/statistics/StatisticSources.h"

// The statistics facade of the application: every feature reports what the user did through one of its
// operations, and the model turns each call into a report on the roads its act goes by (StatisticActs.h):
// the front-end link, a GET on the report host's "p.php", the spooled daily report on the collector's
// "c.gif" with fallback addresses, and the uploader. It also keeps the heartbeat record, the do-not-disturb
// model and the login, channel-join and channel measurements some acts carry.
//
// Operations are called on the main thread; the HTTP reports, the spool and the settings run on the serial
// statistics queue, so nothing waits for the network on the main thread. The passport and the device id
// travel in reports but never in a log line.
class StatisticModel : public platform::Object, private PembaStatUploaderDelegate {
 public:
  static constexpr const char* kStatisticQueueName = "com.kivo.mobile.pemba.statistic";
  static constexpr double kHeartbeatInterval = 900.0;
  static constexpr double kMaxSpeakSumTime = 900.0;
  static constexpr double kChannelInReportDelay = 5.0;

  static StatisticModel& sharedObject();
  static std::shared_ptr<StatisticModel> shared();
  static void resetSharedObject();

  StatisticModel();
  ~StatisticModel() override;
  StatisticModel(const StatisticModel&) = delete;
  StatisticModel& operator=(const StatisticModel&) = delete;
  std::string className() const override { return "StatisticModel"; }

  void setSources(StatisticSources sources);
  // Installed by the IM model: the signed-in user's own IM information.
  void setMyInfoSource(std::function<std::shared_ptr<UserInfo>()> myInfo);

  // Value conventions.
  std::string netType() const;                      // "2" cellular, "3" Wi-Fi, "5" none
  static int32_t getPembaNetType(int32_t network);  // IM status network value -> collector type
  int32_t getLoginType() const;                     // 5 guest, 1 phone-registered, 3 account, 0 none
  static std::string spEnglishName();
  static int32_t errorCodeForOneKeyRegister(int32_t code);
  static int32_t channelJoinErrorCode(int32_t reason);

  // Account and start-up.
  void reportActive(uint32_t uid);
  void installKivo();
  void updateClient();
  void registerSucceed();
  void registerFailed(int32_t code);
  void showView(uint32_t uid);
  void checkCallCrash();

  // Channel.
  void setChannelStatForVideo(bool hasVideo);
  void setChannelStatForJoinSource(int32_t code);
  void setChannelStatForCategory(int32_t category);
  void clearChannelStat();
  void exitChannel(int32_t sid, int32_t tts, int32_t tts1, int32_t tts2, int32_t tts3, int32_t tts4);
  void switchChannel();
  void channelVideoStartForSid(int32_t sid, int32_t appId);
  void channelVideoStopForSid(int32_t sid, int32_t appId);
  void channelStartSpeak();
  void channelStopSpeak();
  void setChannelEnableType(int32_t bit);
  void setChannelDisableType(int32_t bit);
  void setChannelTemplateType(int32_t type, int32_t topSid, int32_t subSid);
  void setChannelActivity(bool hasActivity);

  // Directory and live shows.
  void openSearchView();
  void openLiveCategory();
  void openLiveCategoryContents(int32_t category);
  void joinLiveCategoryChannelForCategory(int32_t category);
  void followForType(int32_t type, int32_t p1);
  void enterLiveForecast();
  void receiveSubscribeNofitication();
  void enterMySubscribe(int32_t p1);
  void enterLiveShow();
  void stopLiveShow(int32_t sid, int32_t tts, int32_t p1);
  void inviteForLiveShow(int32_t p1, int32_t p2);
  void playLiveShow(const std::string& text);
  void setMessageBubblesItemWithType(int32_t type, int32_t bubbleId, int32_t result);
  void knOpenKNTab();
  void knEnterKNShow(int32_t p1);
  void knSendGift(int32_t gift, int32_t count);
  void knChargeMoney(int32_t amount);

  // Calls.
  void statTrigger1v1Call(int32_t peerUid);
  void statAccept1v1Call();
  void statReject1v1Call();
  void statOnTouchDNDMode(int32_t peerUid);
  void statOnPassDNDMode();
  void statOnCrashedCall();
  void statOnCallFinished(const KivoCallStat& stat);

  // Shop, plug-ins and clicks.
  void statJoinEntChannel();
  void statSendGiftAmount(int32_t amount, bool hasAct);
  void statJoinVIPPage(uint32_t entrance);
  void statVIPRechargeAmount(const std::string& amount);
  void statEnterPluginOutline(const std::string& appId, int32_t enterFrom);
  void clickReport(const std::string& bigT);
  void reportData(const std::string& bigT, uint8_t subT, uint16_t value);

  // Heartbeat.
  const std::shared_ptr<HeartbeatStatisticInfo>& heartbeatStatisticInfo() const {
    return heartbeatStatisticInfo_;
  }
  void activateHeartbeat();
  void reportHeartbeatStat();
  void fillHeartbreatInfo();
  void resetHeartbreatInfo();

  // Spool and HTTP (statistics queue).
  static std::string spoolFolder();
  void reportToPemba(uint32_t uid, const StatisticInfo& info);
  bool reportDatFile(const std::string& path);
  bool sendHttpRequestToPemba(const std::string& query);
  // The body of a successful answer; nothing (logged) on a transport failure or an answer that is no
  // success.
  std::optional<platform::Bytes> syncExecuteHttpGet(const std::string& url);

  // Observers of the link, account, IM and channel notices.
  void handleLinkStateChange(const platform::Notification& n);
  void handlePreLogin(const platform::Notification& n);
  void handleLoginSucceeded();
  void handleLoginFailed(const platform::Notification& n);
  void handleImLoggedin();
  void handleChannelStartJoin(const platform::Notification& n);
  void handleChannelJoinSuccessed(const platform::Notification& n);
  void handleChannelJoinFailed(const platform::Notification& n);
  void handleStatisticActivateHeartbeat();
  void handleSubChannelChanged(const platform::Notification& n);
  void delayReportChannelIn();

  // State, for the features and tests.
  double beginLiveTime() const { return beginLiveTime_; }
  double endLiveTime() const { return endLiveTime_; }
  double startSpeakTime() const { return startSpeakTime_; }
  double endSpeakTime() const { return endSpeakTime_; }
  double speakSumTime() const { return speakSumTime_; }
  int32_t channelStatSupportVideo() const { return channelStatSupportVideo_; }
  int32_t channelStatJoinSource() const { return channelStatJoinSource_; }
  int32_t channelStatCategory() const { return channelStatCategory_; }
  std::shared_ptr<PembaStatEvent> channelInEvent() const { return channelInEvent_; }
  StatisticCore& statisticCore() { return *statisticCore_; }
  PembaStatUploader& pembaStatUploader() { return *mPembaStatUploader_; }
  DoNotDisturbStatModel& callDndModel() { return *mCallDndModel_; }
  const std::shared_ptr<platform::DispatchQueue>& statisticQueue() const { return statisticQueue_; }

 private:
  struct LoginMeasure {
    std::optional<platform::Date> startLoginTime;
    std::optional<int32_t> typ;
    std::optional<std::string> fip;
    std::optional<int64_t> lft;
    std::optional<int64_t> lt;
  };
  struct JoinMeasure {
    std::optional<platform::Date> startJoinChannelTime;
    std::optional<int32_t> sid;
  };

  // A new record of the act.
  static std::shared_ptr<StatisticInfo> record(const std::string& act);
  // Sends a finished record on the link and behaviour roads of its act.
  void report(const std::string& act, std::shared_ptr<StatisticInfo> info);
  void sendLink(std::shared_ptr<const StatisticInfo> info);
  void commitBehaviour(const std::string& act, const platform::Value& value = platform::Value(1),
                       const std::optional<platform::Value::Array>& parameters = std::nullopt);
  // A report whose "net" is the raw network value of the user's own IM status.
  void reportCallAct(const std::string& act);
  int32_t myNetwork() const;
  std::optional<uint32_t> myInfoUid() const;
  static double nowSinceReference();
  void linkSucceeded();
  void resetLoginStat() REQUIRES(measureMutex_);
  void resetJoinChannelStat() REQUIRES(measureMutex_);
  void loginReport(bool succeeded, int32_t result);
  void addObservers();

  // PembaStatUploaderDelegate (uploader queue).
  void statUploaderWillUploadInstallStatEvent(PembaStatUploaderInternal& uploader,
                                              PembaStatEvent& event) override;
  void statUploaderWillUploadDailyStartupStatEvent(PembaStatUploaderInternal& uploader,
                                                   PembaStatEvent& event) override;
  void statUploaderWillUploadUserBehaviorEvent(PembaStatUploaderInternal& uploader,
                                               PembaStatEvent& event) override;
  void fillUploaderEvent(PembaStatEvent& event);

  mutable platform::Mutex sourcesMutex_;
  StatisticSources sources_ GUARDED_BY(sourcesMutex_);
  StatisticSources sources() const;

  double beginLiveTime_ = 0;
  double endLiveTime_ = 0;
  double startSpeakTime_ = 0;
  double endSpeakTime_ = 0;
  double speakSumTime_ = 0;
  std::shared_ptr<PembaStatEvent> channelInEvent_;
  std::unique_ptr<StatisticCore> statisticCore_;
  std::shared_ptr<platform::DispatchQueue> statisticQueue_;
  std::unique_ptr<StatisticSetting> statisticSetting_;
  int32_t channelStatSupportVideo_ = 0;
  int32_t channelStatJoinSource_ = 0;
  int32_t channelStatCategory_ = 0;
  std::unique_ptr<DoNotDisturbStatModel> mCallDndModel_;
  std::unique_ptr<PembaStatUploader> mPembaStatUploader_;
  mutable platform::Mutex measureMutex_;
  LoginMeasure login_ GUARDED_BY(measureMutex_);
  JoinMeasure join_ GUARDED_BY(measureMutex_);
  std::shared_ptr<HeartbeatStatisticInfo> heartbeatStatisticInfo_;
};
