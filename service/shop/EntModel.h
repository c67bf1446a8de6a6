#pragma once
// The channel entertainment model: gifts, free props, coin deduction confirmation and channel activities,
// exchanged as transmit type 4 records through the transparent-data core, whose delegate it is. Made once
// by the composition root and kept for the process; reports to the channel room only through notifications
// and its properties. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "service/link/TransmitCore.h"
#include "service/shop/EntModelHooks.h"
#include "service/shop/EntRecords.h"

class ConsumeInfo;
class GiftConfigModel;
class PaymentConfirm;
class PropsGiftInfo;

inline constexpr const char* kSendGiftResultNotification = "SendGiftResultNotification";
inline constexpr const char* kSendGiftResultKey = "SendGiftResultKey";
inline constexpr const char* kSendGiftNumKey = "SendGiftNumKey";
inline constexpr const char* kSendGiftLeftNumKey = "SendGiftLeftNumKey";
inline constexpr const char* kGiftEventNotification = "GiftEventNotification";
inline constexpr const char* kGiftEventKey = "GiftEventKey";
inline constexpr const char* kChannelGiftEnabledNotification = "ChannelGiftEnabledNotification";
inline constexpr const char* kChannelGiftRemovedNotification = "ChannelGiftRemovedNotification";
inline constexpr const char* kKvBConfirmNotification = "KvBConfirmNotification";
inline constexpr const char* kKvBConfirmUrlKey = "KvBConfirmUrlKey";
inline constexpr const char* kConsumeConfirmNotification = "ConsumeConfirmNotification";
inline constexpr const char* kConsumeInfoKey = "ConsumeInfoKey";
inline constexpr const char* kEntActivityEnabledNotification = "EntActivityEnabledNotification";
inline constexpr const char* kEntActivityUrlUpdatedNotification = "EntActivityUrlUpdatedNotification";
inline constexpr const char* kEntActivityRemovedNotification = "EntActivityRemovedNotification";
inline constexpr const char* kEntActivityBroadcastNotification = "EntActivityBroadcastNotification";
// Posted (sender the model) when `sendGiftType` or `sendGiftCount` changes, so the room's gift picker and
// its items can follow the choice.
inline constexpr const char* kEntSendGiftChoiceChangedNotification = "EntSendGiftChoiceChangedNotification";

class EntModel : public platform::Object, public TransmitCoreDelegate {
 public:
  EntModel(TransmitCore& core, GiftConfigModel& giftConfig, EntModelHooks hooks);
  ~EntModel() override;
  EntModel(const EntModel&) = delete;
  EntModel& operator=(const EntModel&) = delete;
  std::string className() const override { return "EntModel"; }

  // Receiving (the transparent-data core's delegate).
  void onTransmitNotify(int64_t number, int64_t type, const platform::Bytes& data) override;

  // Sending.
  void sendUsrActionMsg(const std::string& payload, uint32_t moduleId, uint32_t minType, uint32_t maxType);
  void transmitMessage(const std::string& payload, uint32_t minType, uint32_t maxType);

  // Gifts and free props.
  void sendGift(uint32_t giftType, uint32_t toUid, const std::string& name, uint32_t count);
  void sendNormalGift(int giftType, uint32_t toUid, const std::string& toNick, int count);
  void queryFreeProps();
  void mergeGiftProps();
  int countWithFreePropsType(int type) const;
  bool trySendFreeGift(int type, uint32_t toUid, const std::string& toNick, int count) const;
  void removeFreeGiftWithType(int type);
  void didReceivePropsNotify(const std::vector<std::shared_ptr<PropsGiftInfo>>& gifts);

  // Consumption confirmation.
  void confirmConsume(const std::shared_ptr<ConsumeInfo>& info, int choice);

  // Channel activities.
  void queryChannelActivity();
  void setIsSuspend(bool suspend);
  static std::string jsonByAppendingFromIntMap(const ent::IntMap& map, const std::optional<std::string>& origin);
  static std::optional<std::string> jsonFromByAppendingStringMap(const ent::StrMap& map,
                                                                 const std::optional<std::string>& origin);
  std::string hostUrl(const std::string& url) const { return url; }
  void sendJsRequestForAct(const std::string&) {}

  void queryTemplateInfo();
  bool giftAppEnabled() const { return false; }
  void tryPostGiftEnabledNotification();
  void loadSendGiftConfig();
  void saveSendGiftConfig();

  // State.
  int appType() const { return appType_; }
  uint32_t appVersion() const { return appVersion_; }
  int templateType() const { return templateType_; }
  bool templateQueryScheduled() const { return templateQueryScheduled_; }
  const std::string& guid() const { return guid_; }
  PaymentConfirm& paymentConfirm() { return *paymentConfirm_; }
  const std::optional<std::vector<uint32_t>>& giftTypeArray() const { return giftTypeArray_; }
  void setGiftTypeArray(std::optional<std::vector<uint32_t>> types) { giftTypeArray_ = std::move(types); }
  struct FreeProp {
    int type = 0;
    int num = 0;
    bool operator==(const FreeProp&) const = default;
  };
  const std::optional<std::vector<FreeProp>>& freePropsArray() const { return freePropsArray_; }
  int sendGiftType() const { return sendGiftType_; }
  void setSendGiftType(int type);
  int sendGiftCount() const { return sendGiftCount_; }
  void setSendGiftCount(int count);
  bool isHideEntSuitefullScreen() const { return isHideEntSuitefullScreen_; }
  void setIsHideEntSuitefullScreen(bool v) { isHideEntSuitefullScreen_ = v; }
  const std::optional<std::string>& activityUrl() const { return activityUrl_; }
  const std::optional<std::string>& fullActUrl() const { return fullActUrl_; }
  const std::optional<std::string>& activityBcJson() const { return activityBcJson_; }

 private:
  void handleMessage(const platform::Bytes& data);
  void handleComboAppActionMessage(const pCommonData& common, bool isZipped);
  void handleModuleMsgs(const std::vector<comboAppClient::ModuleMsg>& msgs);
  void handleComboAppReqActivityClientMsg(const pCommonData& common);
  void handleActivityChannelInfo(const std::string& payload, bool isBroadcast);
  void handleCommDailyPKInfo(const PComboAppReqActivityClientMsg& msg);
  void handleCommDailyMissionInfo(const PComboAppReqActivityClientMsg& msg);
  void handleCommGroupPKInfo(const PComboAppReqActivityClientMsg& msg);
  void handleMusicActivityBcMsg(const PComboAppReqActivityClientMsg& msg);
  void didReceiveMoneyConfirmReq(const MoneyConfirmReq& req);
  void didReceiveFreePropsResp(const RspUserFreePropsData& rsp);
  void didReceiveSendGiftResp(const RspGiftQXTProps& rsp);
  bool maySend() const;
  void clearActivity(bool alsoFull);
  void sendCommon(const std::string& bytes);

  void onChannelQuit();
  void onSubChannelChanged(const platform::Notification& n);
  void onChannelAppType(const platform::Notification& n);
  void onChannelTemplateInfo(const platform::Notification& n);
  void onChannelAppInfo(const platform::Notification& n);
  void onChannelAppRemoved(const platform::Notification& n);
  void onGiftConfigCompleted(const platform::Notification& n);
  void onReceiveGiftProps(const platform::Notification& n);

  TransmitCore& transmitCore_;
  GiftConfigModel& giftConfig_;
  EntModelHooks hooks_;
  bool templateQueryScheduled_ = false;
  int appType_ = 0;
  uint32_t appVersion_ = 0;
  int templateType_ = 0;
  std::string guid_;
  std::unique_ptr<PaymentConfirm> paymentConfirm_;
  std::optional<std::vector<uint32_t>> giftTypeArray_;
  std::optional<std::vector<FreeProp>> freePropsArray_;
  int sendGiftType_ = -1;
  int sendGiftCount_ = 1;
  bool isHideEntSuitefullScreen_ = false;
  std::optional<std::string> activityUrl_, fullActUrl_, activityBcJson_;
  // The last activity page version seen; forgotten whenever the activity is cleared, so a channel whose
  // version equals one seen in another channel still gets its update.
  std::optional<int64_t> lastMainVersion_;
};
