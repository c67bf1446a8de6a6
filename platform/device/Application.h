#pragma once
// The phone's application object that the shell's app delegate runs under: launch and lifecycle states, badge,
// local and remote notifications, background tasks and keep-alive, opened URLs and the status bar.
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/core/Types.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform {

// Lifecycle notifications; the sender is the application.
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

// The status bar showed or hid, so the application frame changed.
inline constexpr const char* kApplicationDidChangeStatusBarFrameNotification =
    "UIApplicationDidChangeStatusBarFrameNotification";

// Keys of the launch options.
inline constexpr const char* kApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr const char* kApplicationLaunchOptionsSourceApplicationKey =
    "UIApplicationLaunchOptionsSourceApplicationKey";
inline constexpr const char* kApplicationLaunchOptionsRemoteNotificationKey =
    "UIApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr const char* kApplicationLaunchOptionsLocalNotificationKey =
    "UIApplicationLaunchOptionsLocalNotificationKey";

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

// Remote-notification types (a mask).
enum RemoteNotificationType : int {
  kRemoteNotificationTypeNone = 0,
  kRemoteNotificationTypeBadge = 1,
  kRemoteNotificationTypeSound = 2,
  kRemoteNotificationTypeAlert = 4,
};

using BackgroundTaskId = uint64_t;
inline constexpr BackgroundTaskId kInvalidBackgroundTask = 0;

// The shortest keep-alive period the platform accepts, in seconds.
inline constexpr double kMinimumKeepAliveTimeout = 600;

// A notice the application asks the system to show at a date.
struct LocalNotification {
  double fireDate = 0;   // seconds since 1970; at or before now means at once
  std::string timeZone;  // kept as given; the fire date is the instant it fires
  std::string alertBody;
  std::string alertAction;
  std::string soundName;
  int64_t applicationIconBadgeNumber = 0;  // 0 leaves the badge alone
  Value userInfo;
};

class Application;

// What the application loop tells the application's own code. Every operation is optional.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool applicationDidFinishLaunchingWithOptions(Application& /*app*/, const Value& /*options*/) {
    return true;
  }
  virtual void applicationWillResignActive(Application& /*app*/) {}
  virtual void applicationDidEnterBackground(Application& /*app*/) {}
  virtual void applicationWillEnterForeground(Application& /*app*/) {}
  virtual void applicationDidBecomeActive(Application& /*app*/) {}
  virtual void applicationWillTerminate(Application& /*app*/) {}
  virtual void applicationDidReceiveMemoryWarning(Application& /*app*/) {}
  virtual bool applicationOpenURLSourceApplicationAnnotation(Application& /*app*/, const std::string& /*url*/,
                                                            const std::string& /*sourceApplication*/,
                                                            const Value& /*annotation*/) {
    return false;
  }
  virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application& /*app*/,
                                                                          const Bytes& /*deviceToken*/) {}
  virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(Application& /*app*/,
                                                                          const Error& /*error*/) {}
  virtual void applicationDidReceiveRemoteNotification(Application& /*app*/, const Value& /*userInfo*/) {}
  virtual void applicationDidReceiveLocalNotification(Application& /*app*/,
                                                      const LocalNotification& /*notification*/) {}
};

// The application object: its state and lifecycle, icon badge, local and remote notifications, background
// tasks, the background keep-alive handler, opened URLs, the idle timer and the status bar.
//
// Everything but the background-task calls and state() runs on the main thread. Events the phone's user or
// system would cause (going to the background, a push arriving, the user tapping a notice) are the calls
// under "Events"; tests drive them, and the configuration's "device" section gives the remote-notification
// answer ("pushToken" as hex, or "pushError") and the background time ("backgroundTimeAllowed", seconds).
class Application : public Object {
 public:
  static Application& sharedApplication();
  static std::shared_ptr<Application> shared();
  static void resetSharedObject();

  Application();
  ~Application() override;
  std::string className() const override { return "Application"; }

  void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
  ApplicationDelegate* delegate() const { return delegate_; }

  // Launch: finish-launching (delegate, then notification), then becomes active.
  bool launch(ApplicationDelegate* delegate, const Value& launchOptions = Value());
  // Launches and runs the main loop until terminate() (also on SIGINT or SIGTERM). Returns the exit status.
  // SIGINT and SIGTERM stay the application's until the process ends: once the ending has begun, further
  // ones, also those during the caller's teardown after run() (queues drained, stores written), are taken
  // without effect, so that a second Ctrl-C cannot cut the teardown.
  int run(ApplicationDelegate* delegate, const Value& launchOptions = Value());
  // Logs, once, how many terminating signals came after the one that ended the run (all of them when the run
  // ended otherwise); the caller's teardown ends with it. Answers their number.
  static int logFurtherQuitSignals();
  // Will-terminate (delegate, notification), then stops the main loop. Once per launch: the delegate may run
  // the main loop while it ends (waiting for a last answer), and a terminate asked meanwhile (a second
  // SIGINT, a timer) does nothing, so the ending is never run again inside itself.
  void terminate();
  // Ends the process at once with `status`, as the application's own "quit" does: the log is flushed and the
  // process exits without the will-terminate calls. With an exit hook installed (tests), the hook is called
  // instead and the process goes on.
  using ExitHook = std::function<void(int status)>;
  static void setExitHook(ExitHook hook);
  void exitProcess(int status);

  // Inactive until launched. As on the phone, the state changes after will-resign-active and
  // will-enter-foreground have been told and before did-enter-background and did-become-active.
  ApplicationState applicationState() const { return state_.load(); }

  // Events.
  void resignActive();      // active -> inactive (an interruption)
  void becomeActive();      // inactive -> active
  void enterBackground();   // resigns active first when needed
  void enterForeground();   // background -> inactive -> active
  void receiveMemoryWarning();
  // The user opens the application through a link; answers the delegate's answer.
  bool deliverOpenURL(const std::string& url, const std::string& sourceApplication = std::string(),
                      const Value& annotation = Value());
  // A push arrives. While active the delegate hears of it at once; otherwise it waits among the delivered
  // notices until the user opens it.
  void receiveRemoteNotification(const Value& payload);
  // The user taps a delivered notice: the application comes to the foreground, hearing of the notice while
  // still inactive, then becomes active. False when there is no such notice.
  bool openDeliveredLocalNotification(size_t index);
  bool openDeliveredRemoteNotification(size_t index);

  // Icon badge.
  int64_t applicationIconBadgeNumber() const;
  void setApplicationIconBadgeNumber(int64_t number);

  // Local notifications.
  void scheduleLocalNotification(const LocalNotification& notification);
  void presentLocalNotificationNow(const LocalNotification& notification);
  void cancelAllLocalNotifications();
  std::vector<LocalNotification> scheduledLocalNotifications() const;
  // Notices that fired while the application was not active (what the user sees).
  std::vector<LocalNotification> deliveredLocalNotifications() const;
  std::vector<Value> deliveredRemoteNotifications() const;

  // Remote notifications. The answer comes to the delegate on a later main-loop turn.
  void registerForRemoteNotificationTypes(int types);
  void unregisterForRemoteNotifications();
  // The registered types, none while the user has turned the application's notifications off in the
  // system's settings (registrations still succeed then).
  int enabledRemoteNotificationTypes() const { return notificationsAllowed_ ? enabledRemoteTypes_ : 0; }
  void setNotificationsAllowedInSettings(bool allowed) { notificationsAllowed_ = allowed; }
  void setRemoteNotificationDeviceToken(Bytes token);  // the next registrations succeed with it
  void setRemoteNotificationError(Error error);        // the next registrations fail with it

  // Background tasks (any thread). The expiration handlers run on the main loop when the background time
  // runs out with the task still open.
  BackgroundTaskId beginBackgroundTask(Block expirationHandler);
  void endBackgroundTask(BackgroundTaskId task);
  size_t backgroundTaskCount() const;
  // Seconds left in the background; the largest double while not in the background.
  double backgroundTimeRemaining() const;
  void setBackgroundTimeAllowed(double seconds);

  // Keep-alive handler: run on the main loop every `timeout` seconds while in the background. False, and
  // nothing installed, below kMinimumKeepAliveTimeout or without a handler.
  bool setKeepAliveTimeout(double timeout, Block handler);
  void clearKeepAliveTimeout();
  double keepAliveTimeout() const { return keepAliveTimeout_; }
  bool hasKeepAliveHandler() const { return static_cast<bool>(keepAliveHandler_); }
  // Runs the handler now (tests); false without one.
  bool fireKeepAliveHandler();

  // Opening URLs with the system: kept in order; false for a text without a scheme.
  bool openURL(const std::string& url);
  std::vector<std::string> openedURLs() const;

  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

  // Status bar. Styles and orientations are the platform's numbers (style 0 default, 1 black translucent,
  // 2 black opaque; orientation 1 portrait, 3 and 4 landscape). Showing or hiding the bar posts
  // kApplicationDidChangeStatusBarFrameNotification.
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden, int animation = 0);
  int statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(int style, bool animated = false);
  int statusBarOrientation() const { return statusBarOrientation_; }
  void setStatusBarOrientation(int orientation, bool animated = false);
  // Height of the status bar's frame in points: 20 while shown, 0 while hidden.
  double statusBarHeight() const { return statusBarHidden_ ? 0 : 20; }

 private:
  void setState(ApplicationState state) { state_.store(state); }
  void post(const char* name);
  void fireLocalNotification(uint64_t id);
  void openFromNotice(const std::function<void()>& deliver);
  void leaveBackground();
  void startBackgroundClock();
  void stopBackgroundClock();
  void expireBackgroundTasks();
  void scheduleKeepAlive();
  void applyConfiguration();

  ApplicationDelegate* delegate_ = nullptr;
  std::atomic<ApplicationState> state_{ApplicationState::Inactive};

  mutable platform::Mutex mutex_;  // badge, background tasks and the lists tests read
  int64_t badge_ GUARDED_BY(mutex_) = 0;

  struct Scheduled {
    LocalNotification notification;
    RunLoop::Id timer;
  };
  std::map<uint64_t, Scheduled> scheduled_ GUARDED_BY(mutex_);
  uint64_t nextNotificationId_ GUARDED_BY(mutex_) = 1;
  std::vector<LocalNotification> deliveredLocal_ GUARDED_BY(mutex_);
  std::vector<Value> deliveredRemote_ GUARDED_BY(mutex_);

  int enabledRemoteTypes_ = 0;
  bool notificationsAllowed_ = true;
  std::optional<Bytes> pushToken_;
  Error pushError_;

  std::map<BackgroundTaskId, Block> backgroundTasks_ GUARDED_BY(mutex_);
  BackgroundTaskId nextBackgroundTask_ GUARDED_BY(mutex_) = 1;
  double backgroundTimeAllowed_ = 600;
  int64_t backgroundDeadlineMicros_ = 0;  // monotonic clock; valid while in the background
  RunLoop::Id expiryTimer_ = 0;

  double keepAliveTimeout_ = 0;
  Block keepAliveHandler_;
  RunLoop::Id keepAliveTimer_ = 0;

  std::vector<std::string> openedURLs_;
  bool idleTimerDisabled_ = false;
  bool statusBarHidden_ = false;
  int statusBarStyle_ = 0;
  int statusBarOrientation_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // terminate() has begun since the last launch.
  bool terminating_ = false;
};

}  // namespace platform
