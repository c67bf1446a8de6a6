#pragma once
// The application delegate and hub of its navigation: launch, lifecycle, pushes, notices and links, and the entry
// points of channel joins and calls that every screen uses.

#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/device/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Alerts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SideDrawerController.h"
#include "platform/ui/WebView.h"
#include "service/share/ShareShell.h"
#include "ui/shell/ShellNavigator.h"

class CenterViewController;
class Kivo2NavigationController;
class LiveInfo;

// User defaults and notifications of the application delegate.
inline constexpr const char* kAppLaunchUrlKey = "AppLaunchUrl";
inline constexpr const char* kAppLaunchUrlDateKey = "";
inline constexpr const char* kUDKeyCallViaWwanAllowed = "UD_KEY_CALL_VIA_WWAN_ALLOWED";
inline constexpr const char* kApplicationLinkChannelPrefix = "kivo://channel/";
inline constexpr const char* kIncomingCallLocalNotificationType = "IncomingCallLocalNotification";

// Keys of the delayed join.
inline constexpr const char* kJoinChannelTypeKey = "JoinChannelType";
inline constexpr const char* kJoinChannelSidKey = "JoinChannelSid";
inline constexpr const char* kJoinChannelFollowUidKey = "JoinChannelFollowUid";
inline constexpr const char* kJoinChannelLiveInfoKey = "JoinChannelLiveInfo";

// The application's delegate and the hub of its navigation: it launches the application (window, side
// deck in the navigation stack, composition root), runs the deferred start-up work, answers the
// application's lifecycle, pushes, local notices and links, follows the account's and the calls' events,
// and gives every screen the navigation helpers, the one waiting view, the channel-join entry points with
// their join state and the call entry points. One instance; main thread only.
class Kivo2AppDelegate : public platform::Object,
                         public platform::ApplicationDelegate,
                         public platform::SideDrawerDelegate,
                         public platform::AlertViewDelegate,
                         public platform::ActionSheetDelegate,
                         public platform::WebViewDelegate,
                         public platform::NavigationControllerDelegate,
                         public ShellNavigator {
 public:
  // Join states.
  enum JoinStatus : int32_t {
    kJoinIdle = 0,
    kJoinSwitching = 2,
    kJoinTracking = 3,
    kJoining = 4,
    kJoinGoingBack = 5,
  };
  static constexpr double kJoinTimeout = 30;
  static constexpr double kLaunchUrlLifetime = 10;
  static constexpr int kKickOtherClientAlertTag = 100;
  static constexpr uint32_t kSupportChannel = 10;
  // The keys of the notices told once when the store refuses chat messages, for a full phone or for another
  // refusal (a read-only, locked or damaged file): they are stored once it takes them again, and until then
  // held in the room the application set aside, where quitting does not lose them...
  static constexpr const char* kStorageFullText = "im_storage_full_kept";
  static constexpr const char* kStorageRefusedText = "im_storage_refused_kept";
  // ...or, when that room is used up (or could not be set aside or written), only while the application runs.
  static constexpr const char* kStorageFullReserveUsedText = "im_storage_full_reserve_used";
  static constexpr const char* kStorageRefusedReserveUsedText = "im_storage_refused_reserve_used";
  static constexpr int kRemotePushTypes = platform::kRemoteNotificationTypeBadge |
                                          platform::kRemoteNotificationTypeSound |
                                          platform::kRemoteNotificationTypeAlert;

  // The delegate the process runs (set by the constructor; the last one made).
  static Kivo2AppDelegate& sharedObject();
  static Kivo2AppDelegate* current();
  Kivo2AppDelegate();
  ~Kivo2AppDelegate() override;
  std::string className() const override { return "Kivo2AppDelegate"; }

  // ---- Application entry points.
  bool applicationDidFinishLaunchingWithOptions(platform::Application& app, const platform::Value& options) override;
  void applicationWillResignActive(platform::Application& app) override;
  void applicationDidEnterBackground(platform::Application& app) override;
  void applicationWillEnterForeground(platform::Application& app) override;
  void applicationDidBecomeActive(platform::Application& app) override;
  void applicationWillTerminate(platform::Application& app) override;
  void applicationDidReceiveMemoryWarning(platform::Application& app) override;
  bool applicationOpenURLSourceApplicationAnnotation(platform::Application& app, const std::string& url,
                                                    const std::string& sourceApplication,
                                                    const platform::Value& annotation) override;
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(platform::Application& app,
                                                                  const platform::Bytes& deviceToken) override;
  void applicationDidFailToRegisterForRemoteNotificationsWithError(platform::Application& app,
                                                                  const platform::Error& error) override;
  void applicationDidReceiveRemoteNotification(platform::Application& app, const platform::Value& userInfo) override;
  void applicationDidReceiveLocalNotification(platform::Application& app,
                                              const platform::LocalNotification& notification) override;

  // ---- Launch, links, pushes.
  bool handleRemoteNotification(const platform::Value& payload, bool isLaunch);
  void switchRemotePush(bool on) override;
  void openAppInstallPage() override;
  void enableCrashReport();
  void handleCrashReport();
  void saveLaunchUrl(const std::optional<std::string>& url);
  void removeLaunchUrl();
  bool hasLaunchUrl();
  void handleUrlLaunch();
  void switchToLiveWhenNotified(const std::shared_ptr<LiveInfo>& live);
  void showIncomingNotify();
  // The push token as the log shows it: its length and last four hex digits only.
  static std::string maskedDeviceToken(const platform::Bytes& token);

  // ---- Objects of the launch.
  platform::Window* window() const override { return window_.get(); }
  Kivo2NavigationController* navigationController() const { return navigationController_.get(); }
  platform::SideDrawerController* deckViewController() const { return deck_.get(); }
  CenterViewController* centerViewController() const { return center_.get(); }
  platform::ViewController* topViewController() const;
  platform::Button* navigationBarTapper() const { return navigationBarTapper_.get(); }

  // ---- Navigation helpers.
  void pushViewController(const std::shared_ptr<platform::ViewController>& screen);
  void pushViewController(const std::shared_ptr<platform::ViewController>& screen, bool animated) override;
  void pushViewControllerFromBottom(const std::shared_ptr<platform::ViewController>& screen) override;
  void popViewControllerFromBottom(platform::ViewController* screen) override;
  void popViewController(platform::ViewController* screen);
  void popViewController(platform::ViewController* screen, bool animated) override;
  void popToViewController(platform::ViewController* screen, bool animated);
  void popToRootViewController(bool animated) override;
  bool isControllerInStack(const platform::ViewController* screen) const override;
  bool isControllerInTop(const platform::ViewController* screen) const override;

  // ---- The waiting view.
  void switchToWaitingView(const std::string& text, int yOffset = 0) override;
  void hideWaitingView() override;
  platform::ProgressHud* waitingView() const { return hud_.get(); }
  bool isWaitingViewVisible() const;

  // ---- Screen openers. A screen that is not in this build logs one error line naming it and opens nothing.
  void switchToChannelView();
  void switchToLoginView() override;
  // The login screen with its back button hidden (no way back but logging in or leaving as a guest).
  void switchToLoginViewWithoutBackButton();
  void switchToRegisterView() override;
  void switchToBondWeiboController(bool autoBack) override;
  // A social network's login page in the in-app login page, pushed on the navigation controller.
  void switchToWeiboWebViewController(const std::string& title, const WeiboLoginRequest& request,
                                      std::shared_ptr<UIWeiboWebViewDelegate> delegate);
  void switchToBuddyVerifySettings() override;
  void switchToSearchFriendViewWithSearchID(const std::string& searchId) override;
  void switchToSearchGroupViewWithSearchID(const std::string& searchId) override;
  // The in-app browser without its bottom tool bar; no address opens the web registration page.
  static void switchToWebView(const std::string& url, const std::string& title);
  void openWebView(const std::string& url, const std::string& title) override { switchToWebView(url, title); }
  void showFriendOrStrangerInfoByUid(uint32_t uid) override;
  void openScreenNotBuilt(const std::string& screen) const;

  // ---- Channel joins.
  void joinChannel(int32_t sid) override;
  void joinChannelAndKickOtherClient(int32_t sid);
  void joinChannelWithSid(int32_t sid, int32_t followUid) override;
  void joinLiveChannel(const std::shared_ptr<LiveInfo>& live) override;
  bool joinNextChannel() override;
  bool joinLastChannel() override;
  bool trackJoinChannel(uint32_t sid, uint32_t currentSid) override;
  void stopSwitchChannel();
  void onChannelJoinSuccess();
  void onChannelJoinFailed(const platform::Notification& notification);
  void onChannelJoinEvent(const platform::Notification& notification);
  void changeSubChannelResult();
  void changeSubChannelRequestResult();
  void switchChannelTimeout();
  void delayJoinChannelTimeout();
  void handleDelayJoinChannel();
  int32_t joinStatus() const { return joinStatus_; }
  const platform::Value& delayJoinChannelInfo() const { return delayJoinChannelInfo_; }

  // ---- Calls and checks.
  void call(uint32_t uid) override;
  void makeACall(uint32_t uid);
  bool isGuest() override;
  bool isOnline(bool showMessage) override;
  void hideStatusBar();
  void showStatusBar();

  // ---- Events of the account, the calls, feedback and the version check.
  void onLoginFailed(const platform::Notification& notification);
  void setObservesLoginFailures(bool observes) override;
  void handleLoginSucceeded();
  void handleAnonymousLoginSucceeded();
  void handleLoginEvent(const platform::Notification& notification);
  void onIncomingCall();
  void onCallTerminatedReason(const platform::Notification& notification);
  void handleFeedbackResult(const platform::Notification& notification);
  void handleAppVersionDownloaded();
  void onUnexpectedGuestIsComing();

  // ---- Drawer callbacks and dialog answers.
  void drawerDidOpenSide(platform::SideDrawerController& drawer, platform::DrawerSide side) override;
  void drawerDidCloseSide(platform::SideDrawerController& drawer, platform::DrawerSide side) override;
  void onNavigationBarTapperTapped();
  void clickedButtonAtIndex(platform::AlertView& alert, int index) override;
  void clickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;
  static platform::View* findTextViewOfAlertView(platform::AlertView& alert);
  bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                  platform::WebViewNavigationType type) override;
  platform::AlertView* callAlertView() const { return callAlertView_.get(); }

  // The address of the application's page in the store, opened when no install address is known.
  static constexpr const char* kAppStoreUrl = "https://apps.kivo.example/app/kivo";

 private:
  // A live-notice push that launched the application: its subscriptions screen opens with the stack.
  bool openSubscriptionsAtLaunch_ = false;
  void registerObservers();
  void deferredStart(const platform::Value& options);
  bool refuseJoinWhileBusy();
  void joinChannelBySid(int32_t sid, const std::function<void()>& join);
  bool showSupportChannelAlert(int32_t sid);
  // The logged-out branch common to the join entry points: a relogin with the join kept for its success.
  void delayJoin(platform::Value::Dictionary info);
  void cancelJoinTimeouts();
  void showKickNoteAlert(int64_t event, const std::string& kickNote);
  // The phone's storage is full: chat messages wait in memory until there is room to store them.
  void showStorageFullAlert(bool keptOnDisk, bool diskFull);
  platform::ViewController* channelViewControllerInStack() const;
  static std::string joinFailureMessage(int64_t reason);
  // After a failed join that was not this delegate's: the room goes when its channel was left.
  void closeRoomOfLeftChannel(const platform::Value& reason);

  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<Kivo2NavigationController> navigationController_;
  std::shared_ptr<platform::SideDrawerController> deck_;
  std::shared_ptr<CenterViewController> center_;
  std::shared_ptr<platform::Button> navigationBarTapper_;
  std::shared_ptr<platform::Window> waitingWindow_;  // holds the waiting overlay, above the keyboard
  std::shared_ptr<platform::ProgressHud> hud_;
  std::shared_ptr<platform::AlertView> callAlertView_;
  std::shared_ptr<platform::WebView> kickNoteWebView_;
  platform::Value delayJoinChannelInfo_;
  int32_t joinStatus_ = kJoinIdle;
  int32_t candidateSid_ = 0;
  uint32_t lastTimeResignActive_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
