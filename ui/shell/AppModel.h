#pragma once
// The application model, the composition root: it builds the application-wide and per-user models, follows the
// account's login life and holds the version check; screens reach the models through it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "service/account/core/LoggedInAccount.h"

class AuthModel;
class AutoSearchNewFriendByPhone;
class CallModel;
class ChannelCategoryModel;
class ChannelModel;
class ConfigModel;
class EntModel;
class GiftConfigModel;
class KivoMobileClientImpl;
class LiveCore;
class LiveModel;
class LiveShowCore;
class MessageBubblesModel;
class PluginModel;
class PrivateStorage;
class PublicStorage;
class StatisticModel;
class TextCensorshipModel;
class VipFaceModel;
class WeiboShareModel;
namespace platform {
class Image;
}

// The HTTP task of the version-file request, and the notification that a version file arrived (object the
// application model, no user info, always posted on a later turn of the main loop).
inline constexpr const char* kCheckUpdateTaskName = "kCheckUpdateTaskName";
inline constexpr const char* kAppVersionFileDownloadedNotification = "AppVersionFileDownloadedNotification";

// User defaults of the version check.
inline constexpr const char* kUDKeyAppITunesVersion = "UD_KEY_APP_ITUNES_VERSION";
inline constexpr const char* kUDKeyAppInstallUrl = "UD_KEY_APP_INSTALL_URL";
inline constexpr const char* kUDKeyAppUpdateText = "UD_KEY_APP_UPDATE_TEXT";
inline constexpr const char* kUDKeyAppUpdateCheckTimestamp = "UD_KEY_APP_UPDATE_CHECK_TIMESTAMP";

// Shortest time between two version checks (seconds).
inline constexpr int64_t kAppUpdateCheckInterval = 86400;

// The message tail of the group service, kept across runs.
inline constexpr const char* kUDKeyAppImTailText = "UD_KEY_APP_IM_TAIL_TEXT";

// The reminder to bind a phone number, posted by the application model 1800 s after an account's first login
// ("kDelayedFIrstTimeLoginUidKey": the uid as a number).
inline constexpr const char* kDelayedFirstTimeLoginNotification = "kDelayedFirstTimeLoginNotification";
inline constexpr const char* kDelayedFirstTimeLoginUidKey = "kDelayedFIrstTimeLoginUidKey";

// User defaults of the account life (each followed by, or formatted with, the uid).
inline constexpr const char* kUserDefautsKeyEverLoggedInWithUid = "kUserDefautsKeyEverLoggedInWithUid";
inline constexpr const char* kAlreadyNotifyBandMobilePhoneKey = "ALREADY_NOTIFY_BAND_MOBILE_PHONE_%d";
inline constexpr const char* kLastSearchMobilePhoneTimeKey = "LAST_SEARCH_MOBILE_PHONE_TIME_%d";

// Local notifications of the application: the user-info keys and values, and the two sounds.
inline constexpr const char* kLocalNotificationTypeKey = "type";
inline constexpr const char* kImLocalNotificationType = "IMLocalNotification";
inline constexpr const char* kLocalPushNotificationKey = "LocalPushNotificationKey";
inline constexpr int64_t kLocalPushIncomingCall = 3;
inline constexpr const char* kMessageSoundName = "message.wav";
inline constexpr const char* kCallRingSoundName = "call_ring.mp3";

// The composition root and hub of the application, one per process. Its construction lays out the local
// directory tree, starts the media library, builds the application-wide models and asks for the per-user
// ones, registers the notifications that drive the account life, installs the end of a payment in the
// in-app browser, starts the login with the saved account (or as a guest) and fetches the mobile link
// client. It then follows the account: per-user models (the plug-ins among them), IM presence, the mobile
// link login, the reminders after an account login, the icon badge and the one local notification. It also
// holds the version check. Main thread only.
class AppModel : public platform::Object {
 public:
  using EmotionImages = std::map<std::string, std::shared_ptr<platform::Image>>;

  static constexpr double kFirstLoginReminderDelay = 1800;
  static constexpr int64_t kAutoSearchInterval = 600;

  // The one instance, built and started on first use. Nothing its start calls may ask for it: such a call
  // is caught (a logged assertion) and answers the instance being built instead of building a second one.
  static AppModel& sharedObject();
  static void resetSharedObject();
  // Releases every shared object of the process as it ends: this model, then the call model and the mobile
  // link SDK (its link threads post to objects made after it), then the rest in reverse order of creation,
  // each after the work queued for it.
  static void releaseSharedObjects();
  // How many instances were built in this process (the start-up checks).
  static int constructedCount();

  // A bare instance; sharedObject starts it.
  AppModel();
  ~AppModel() override;
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;
  std::string className() const override { return "AppModel"; }

  // ---- Models.
  const std::shared_ptr<AuthModel>& authModel() const { return authModel_; }
  CallModel* callModel() const { return callModel_; }
  ChannelModel* channelModel() const { return channelModel_; }
  ChannelCategoryModel* channelCategoryModel() const { return channelCategoryModel_; }
  const std::shared_ptr<ConfigModel>& configModel() const { return configModel_; }
  // The channel entertainment model over the transparent-data core, and the gift and props configuration it
  // reads: both made at construction and kept for the process.
  const std::shared_ptr<EntModel>& entModel() const { return entModel_; }
  const std::shared_ptr<GiftConfigModel>& giftConfigModel() const { return giftConfigModel_; }
  // The live-show model, made at construction over its own web client and live-notice core.
  const std::shared_ptr<LiveModel>& liveModel() const { return liveModel_; }
  // The chat-bubble styles, made at construction; the bubble views draw with them.
  const std::shared_ptr<MessageBubblesModel>& messageBubblesModel() const { return messageBubblesModel_; }
  // The plug-ins of the signed-in account: made at every account login, none for a guest or after logout.
  const std::shared_ptr<PluginModel>& pluginModel() const { return pluginModel_; }
  StatisticModel* statisticModel() const { return statisticModel_; }
  const std::shared_ptr<TextCensorshipModel>& textCensorshipModel() const { return textCensorshipModel_; }
  const std::shared_ptr<VipFaceModel>& vipFaceModel() const { return vipFaceModel_; }
  // The microblog share model of the current user: made by the login at start and again when an account
  // login changes the uid; none after a guest login.
  const std::shared_ptr<WeiboShareModel>& weiboShareModel() const { return weiboShareModel_; }
  PublicStorage* publicStorage() const { return publicStorage_; }
  const std::shared_ptr<PrivateStorage>& privateStorage() const { return privateStorage_; }

  EmotionImages& decodedClubEmotionDict() { return decodedClubEmotionDict_; }
  void setDecodedClubEmotionDict(EmotionImages images) { decodedClubEmotionDict_ = std::move(images); }
  const std::shared_ptr<AutoSearchNewFriendByPhone>& autoSearchNewFriendByPhone() const {
    return autoSearchNewFriendByPhone_;
  }
  void setAutoSearchNewFriendByPhone(std::shared_ptr<AutoSearchNewFriendByPhone> search);
  KivoMobileClientImpl* client() const { return client_; }
  void setClient(KivoMobileClientImpl* client) { client_ = client; }

  int32_t lastLoginType() const { return lastLoginType_; }
  uint32_t lastLoggedInUid() const { return lastLoggedInUid_; }

  // ---- Small services.
  uint32_t myUid() const;
  // The nickname the user-information model has cached for my uid; none when it knows nothing of it.
  std::optional<std::string> myNick() const;
  // The application's own version.
  static std::string getAppVersion();
  std::optional<std::string> getToken(const std::string& appId, const std::optional<std::string>& productId);
  // The group service's latest tail of this run, else the one stored from an earlier run; none without both.
  std::optional<std::string> getMessageTail() const;
  // "QunTailReceivedNotification": a non-empty "text" is stored as the tail.
  void onQuntailReceived(const platform::Notification& notification);
  // Nothing to clear: the launch's deferred block calls it.
  void clearCache() {}

  // The local directory tree: "temporary/" emptied, then every directory of the application made.
  void createAllNeededFilePath();
  // Makes `path` with its parents; an existing directory counts as made. A failure is logged.
  static bool createFilePath(const std::string& path);

  // ---- Account life.
  // The login at start: the first saved account when it logs in automatically, else a guest login.
  void tryLoginWithPreviousAccount(const std::vector<std::shared_ptr<LoggedInAccount>>& accounts);
  void onLoginSucceeded();
  // A new share model replaces the one held.
  void initPrivateModels();
  void notifyLoggedInUserChange();
  // After an account login: a new plug-in model replaces the one held (its pending polls cancelled first),
  // and once its store is open it asks for the directory. Nothing for a guest.
  void requestPluginListAsNeed();
  void onAnonymousLoginSucceeded();
  void onLoginEventNotify(const platform::Notification& notification);
  void onLogout(const platform::Notification& notification);
  void handleMyInfoChange(const platform::Notification& notification);
  void onImLoggedinNotification();
  void postDelayedFirstTimeLoginNotificationWithUid(std::optional<uint32_t> uid);
  void handleDelayedFirstTimeLoginNotification(const platform::Notification& notification);
  void onGetUserPreferNotification(const platform::Notification& notification);
  // The sum of the unread counts behind the application icon's badge.
  int64_t getIconBadgeNumber() const;
  void refreshIconBadgeNumber();
  void onImAddLocalPushNotification(const platform::Notification& notification);
  // Replaces every local notification of the application with one that fires now.
  void addLocalPushNotification(const std::optional<std::string>& text, const std::string& buttonText,
                                const platform::Value& userInfo);

  // ---- Version check.
  // Requests the version file at `url` when a check is due.
  void checkAppUpdate(const std::string& url);
  // Whether a day has passed since the last version file arrived (or none ever did).
  bool needCheckUpdate() const;
  // The completion of the "kCheckUpdateTaskName" request: stores the file's values and announces them.
  void handleVersionFileDownloadResult(const platform::Notification& notification);
  // Whether `version` is not older than the published one (components compared as integers); true when
  // none is published.
  bool isLatestVersion(const std::string& version) const;
  std::optional<std::string> getAppITunesVersion() const;
  std::optional<std::string> getAppUpdateText() const;
  // Stored as text only: whether it may be opened is decided where it is opened.
  std::optional<std::string> getAppInstallUrl() const;
  // A blocking GET that bypasses any cache: true only for status 200. Waits at most the configured
  // existence-check time-out, so an unreachable host cannot hold the caller long.
  bool urlExists(const std::string& url) const;

  const std::string& updateUrl() const { return updateUrl_; }

 private:
  // The construction: directory tree, media library, application-wide and per-user models, call-crash
  // check, observers, login at start, mobile link client.
  void start();
  void startMediaLibrary();
  void registerObservers();
  // The in-app browser's return address of a payment starts the balance query of the signed-in user.
  void installPaymentEnd();
  // The live-show web client (its thumbnail size chosen by the screen's height), the live-notice core and
  // the live model over both.
  void createLiveModel();
  // The share engine, and what the sharing clients ask of the application: the current share model and a
  // one-button alert.
  void installShareShell();
  // The gift configuration, then the entertainment model with what it asks of the shell and the widgets.
  void createEntModels();
  KivoMobileClientImpl* fetchClient();

  PublicStorage* publicStorage_ = nullptr;
  std::shared_ptr<PrivateStorage> privateStorage_;
  int32_t lastLoginType_ = 0;
  uint32_t lastLoggedInUid_ = 0;
  std::string updateUrl_;
  std::shared_ptr<TextCensorshipModel> textCensorshipModel_;
  // Declared before the entertainment model, which holds a reference to it and so goes first.
  std::shared_ptr<GiftConfigModel> giftConfigModel_;
  std::shared_ptr<EntModel> entModel_;
  std::shared_ptr<AuthModel> authModel_;
  std::shared_ptr<ConfigModel> configModel_;
  std::shared_ptr<MessageBubblesModel> messageBubblesModel_;
  CallModel* callModel_ = nullptr;
  ChannelModel* channelModel_ = nullptr;
  EmotionImages decodedClubEmotionDict_;
  std::shared_ptr<AutoSearchNewFriendByPhone> autoSearchNewFriendByPhone_;
  ChannelCategoryModel* channelCategoryModel_ = nullptr;
  StatisticModel* statisticModel_ = nullptr;
  KivoMobileClientImpl* client_ = nullptr;
  std::shared_ptr<VipFaceModel> vipFaceModel_;
  std::shared_ptr<PluginModel> pluginModel_;
  std::shared_ptr<WeiboShareModel> weiboShareModel_;
  // Declared before the model so that the model, which holds references to them, goes first.
  std::unique_ptr<LiveShowCore> liveShowCore_;
  std::unique_ptr<LiveCore> liveCore_;
  std::shared_ptr<LiveModel> liveModel_;
};
