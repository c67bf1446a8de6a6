/*
 * Plays the part of the system for an application: it moves the delegate through its lifecycle
 * states and delivers notifications, URLs, background expiry and keep-alive calls to it. run()
 * watches the terminating signals, launches the delegate and stays in the main run loop until
 * terminate() stops it. Timers live on that loop, and their callbacks check a weak reference to
 * alive_ before touching the object. The badge, the notification lists and the background tasks
 * are guarded by mutex_, which is released before delegate methods or handlers are called, since
 * these may call back in.
 */
#include "platform/device/Application.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Singletons.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {
namespace {

constexpr const char* kRemoteNotificationErrorDomain = "RemoteNotificationErrorDomain";

// Turns hex text into bytes, skipping spaces and angle brackets wherever they stand: "<0a 1B>"
// gives the bytes 10 and 27. Any other character, an odd number of digits or no digits at all
// gives nullopt.
std::optional<Bytes> parseHex(const std::string& text) {
  Bytes out;
  // The first digit of a pair waits here, with -1 meaning none. For "ab", 10 is kept, then 10 << 4
  // | 11 makes 171.
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '<' || c == '>') continue;
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return std::nullopt;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0 || out.empty()) return std::nullopt;
  return out;
}

int64_t nowMono() { return Clock::current().monotonicMicros(); }

// The terminating signals reach the main loop through a pipe. The handler only counts them and writes the
// pipe (both safe in a signal handler); it stays installed after the loop ends, so that a signal during
// the teardown that follows run() is taken instead of ending the process before the stores are written.
int g_signalPipe[2] = {-1, -1};
std::atomic<int> g_signalsCaught{0};  // since run() began
// An atomic that took a lock could deadlock when the handler interrupts a thread holding it.
static_assert(std::atomic<int>::is_always_lock_free);
bool g_runEndedBySignal = false;  // main thread only
void onTerminatingSignal(int) {
  // write() may change errno, and the interrupted code may be about to read its own, so it is put
  // back at the end.
  const int savedErrno = errno;
  g_signalsCaught.fetch_add(1, std::memory_order_relaxed);
  char c = 1;
  // The pipe does not block, so a full one makes this write fail instead of hanging the handler.
  // Nothing is lost: the signal is already counted and the bytes in the pipe wake the loop anyway.
  ssize_t n = ::write(g_signalPipe[1], &c, 1);
  (void)n;
  errno = savedErrno;
}

}  // namespace

Application& Application::sharedApplication() { return SharedObject<Application>::get("Application"); }
std::shared_ptr<Application> Application::shared() { return SharedObject<Application>::shared("Application"); }
void Application::resetSharedObject() { SharedObject<Application>::reset(); }

// This error is what registration reports until a token is configured or set; the configuration is
// applied afterwards and can replace it.
Application::Application() : pushError_(kRemoteNotificationErrorDomain, 3010,
                                        "remote notifications are not available on this device") {
  applyConfiguration();
}

// Pending timers hold a plain pointer to this object, so they are cancelled before it goes.
Application::~Application() {
  auto& loop = RunLoop::main();
  for (auto& [id, s] : scheduled_) loop.cancel(s.timer);
  if (expiryTimer_) loop.cancel(expiryTimer_);
  if (keepAliveTimer_) loop.cancel(keepAliveTimer_);
}

void Application::applyConfiguration() {
  Value device = Configuration::sharedObject().section("device");
  if (device["pushToken"].isString()) {
    if (auto token = parseHex(device["pushToken"].asString()))
      pushToken_ = std::move(*token);
    else
      logError(__func__, "The configured push token is not hex text; ignored");
  }
  // Handled after the token on purpose: when both are configured the error wins, because
  // registration succeeds whenever a token is present.
  if (device["pushError"].isString()) {
    pushToken_.reset();
    pushError_ = Error(kRemoteNotificationErrorDomain, 1, device["pushError"].asString());
  }
  if (device["backgroundTimeAllowed"].isNumber() && device["backgroundTimeAllowed"].asDouble() >= 0)
    backgroundTimeAllowed_ = device["backgroundTimeAllowed"].asDouble();
}

void Application::post(const char* name) {
  // The sender is empty when no shared_ptr owns this object, as lock() then gives null.
  NotificationCenter::defaultCenter().post(name, weak_from_this().lock());
}

// Lifecycle

bool Application::launch(ApplicationDelegate* delegate, const Value& launchOptions) {
  delegate_ = delegate;
  terminating_ = false;
  setState(ApplicationState::Inactive);
  bool ok = true;
  // The delegate finishes launching while the state is Inactive; becomeActive() below needs that
  // state to go on. The delegate's result is returned but does not stop the launch.
  if (delegate_) ok = delegate_->applicationDidFinishLaunchingWithOptions(*this, launchOptions);
  post(kApplicationDidFinishLaunchingNotification);
  becomeActive();
  return ok;
}

int Application::run(ApplicationDelegate* delegate, const Value& launchOptions) {
  RunLoop& loop = RunLoop::main();
  RunLoop::Id signalWatch = 0;
  // The pipe is made once and kept for later runs. If it cannot be made, both ends go back to -1,
  // no handler is installed here and the run goes on without the signal watch.
  if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_signalPipe[0] = g_signalPipe[1] = -1;
  }
  if (g_signalPipe[0] >= 0) {
    // What an earlier run's ending left in the pipe is not for this run.
    g_signalsCaught.store(0);
    g_runEndedBySignal = false;
    char buf[16];
    // Reading stops when the pipe is empty, since a non-blocking read then fails instead of
    // waiting.
    while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
    }
    struct sigaction sa {};
    sa.sa_handler = onTerminatingSignal;
    sigemptyset(&sa.sa_mask);
    // A call that a signal interrupts goes on: a further signal must not fail a write of the teardown.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::weak_ptr<bool> alive = alive_;
    signalWatch = loop.watchFd(g_signalPipe[0], POLLIN, [this, alive](int fd, short) {
      char bytes[16];
      // One wake-up takes all the bytes, so several signals that arrive together lead to one
      // terminate().
      while (::read(fd, bytes, sizeof bytes) > 0) {
      }
      // Once the ending has begun, further signals change nothing; logFurtherQuitSignals tells of them.
      if (!alive.expired() && !terminating_) {
        g_runEndedBySignal = true;
        logInfo(__func__, "Terminating on a signal");
        terminate();
      }
    });
  }
  launch(delegate, launchOptions);
  loop.run();
  if (signalWatch) loop.unwatchFd(signalWatch);
  return 0;
}

int Application::logFurtherQuitSignals() {
  // The signal that ended the run is not a further one: three caught, the first of which ended it,
  // give 2. If terminate() came from elsewhere, each one caught counts. The counter is not cleared
  // here, so a second call reports the same signals again.
  const int further = std::max(0, g_signalsCaught.load() - (g_runEndedBySignal ? 1 : 0));
  if (further > 0)
    logInfo(__func__, "%d more terminating signal%s came while the application ended; taken", further,
            further == 1 ? "" : "s");
  return further;
}

namespace {
platform::Mutex g_exitHookMutex;
// Held outside the object, so resetSharedObject() leaves the hook in place.
Application::ExitHook g_exitHook GUARDED_BY(g_exitHookMutex);
}  // namespace

void Application::setExitHook(ExitHook hook) {
  platform::MutexLock lock(g_exitHookMutex);
  g_exitHook = std::move(hook);
}

void Application::exitProcess(int status) {
  ExitHook hook;
  {
    platform::MutexLock lock(g_exitHookMutex);
    // The copy lets the hook run without the mutex, so that it may itself call setExitHook.
    hook = g_exitHook;
  }
  logInfo(__func__, "exiting with status %d", status);
  // With a hook set, this method returns to its caller and the process lives on; without one,
  // std::exit does not return.
  if (hook) {
    hook(status);
    return;
  }
  Logger::flush();
  std::exit(status);
}

void Application::terminate() {
  if (terminating_) {
    logInfo(__func__, "Already terminating");
    return;
  }
  // Set before the delegate and the observers are told, so that a terminate() from one of them
  // stops at the check above instead of telling everyone twice.
  terminating_ = true;
  if (delegate_) delegate_->applicationWillTerminate(*this);
  post(kApplicationWillTerminateNotification);
  RunLoop::main().stop();
}

// The delegate and observers are told while the state is still Active; becomeActive() does the
// reverse and changes the state first.
void Application::resignActive() {
  if (applicationState() != ApplicationState::Active) return;
  if (delegate_) delegate_->applicationWillResignActive(*this);
  post(kApplicationWillResignActiveNotification);
  setState(ApplicationState::Inactive);
}

void Application::becomeActive() {
  if (applicationState() != ApplicationState::Inactive) return;
  setState(ApplicationState::Active);
  if (delegate_) delegate_->applicationDidBecomeActive(*this);
  post(kApplicationDidBecomeActiveNotification);
}

void Application::enterBackground() {
  if (applicationState() == ApplicationState::Background) return;
  // An active application passes through Inactive first, so it hears of resigning before it hears
  // of the background. From Inactive this call does nothing.
  resignActive();
  setState(ApplicationState::Background);
  // Must come after the state change, because the keep-alive timer is armed in Background alone,
  // and before the delegate call, because beginBackgroundTask and backgroundTimeRemaining there
  // depend on the new deadline.
  startBackgroundClock();
  if (delegate_) delegate_->applicationDidEnterBackground(*this);
  post(kApplicationDidEnterBackgroundNotification);
}

void Application::leaveBackground() {
  if (applicationState() != ApplicationState::Background) return;
  stopBackgroundClock();
  // The delegate still sees Background here; the state becomes Inactive after the notification.
  if (delegate_) delegate_->applicationWillEnterForeground(*this);
  post(kApplicationWillEnterForegroundNotification);
  setState(ApplicationState::Inactive);
}

void Application::enterForeground() {
  if (applicationState() != ApplicationState::Background) return;
  leaveBackground();
  becomeActive();
}

void Application::receiveMemoryWarning() {
  if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
  post(kApplicationDidReceiveMemoryWarningNotification);
}

bool Application::deliverOpenURL(const std::string& url, const std::string& sourceApplication,
                                 const Value& annotation) {
  bool handled = false;
  openFromNotice([&] {
    if (delegate_)
      handled = delegate_->applicationOpenURLSourceApplicationAnnotation(*this, url, sourceApplication, annotation);
  });
  return handled;
}

// Delivers between leaving the background and becoming active, so the delegate handles the item
// while Inactive. If the application is already Active, both surrounding calls return at once and
// only the delivery happens.
void Application::openFromNotice(const std::function<void()>& deliver) {
  leaveBackground();
  deliver();
  becomeActive();
}

// Badge

int64_t Application::applicationIconBadgeNumber() const {
  platform::MutexLock lock(mutex_);
  return badge_;
}

void Application::setApplicationIconBadgeNumber(int64_t number) {
  platform::MutexLock lock(mutex_);
  badge_ = number;
}

// Local notifications

void Application::scheduleLocalNotification(const LocalNotification& notification) {
  uint64_t id;
  {
    platform::MutexLock lock(mutex_);
    // The id is drawn before the timer is made because the timer's callback has to carry it.
    id = nextNotificationId_++;
  }
  double delay = notification.fireDate - Clock::current().now();
  std::weak_ptr<bool> alive = alive_;
  // A fire date 30 seconds ahead waits 30 seconds; one in the past gives a negative difference and
  // is posted with a delay of 0.
  RunLoop::Id timer = RunLoop::main().postAfter(delay > 0 ? delay : 0, [this, alive, id] {
    if (!alive.expired()) fireLocalNotification(id);
  });
  platform::MutexLock lock(mutex_);
  scheduled_[id] = Scheduled{notification, timer};
}

void Application::presentLocalNotificationNow(const LocalNotification& notification) {
  LocalNotification now = notification;
  // A fire date of 0 lies before the current time, so the delay comes out as 0 and the
  // notification still goes through the main loop.
  now.fireDate = 0;
  scheduleLocalNotification(now);
}

void Application::fireLocalNotification(uint64_t id) {
  LocalNotification n;
  {
    platform::MutexLock lock(mutex_);
    auto it = scheduled_.find(id);
    // The entry may have been cancelled after its timer came due; then there is nothing to show.
    if (it == scheduled_.end()) return;
    n = std::move(it->second.notification);
    scheduled_.erase(it);
    if (applicationState() != ApplicationState::Active) {
      // Shown to the user, who may open it later.
      if (n.applicationIconBadgeNumber != 0) badge_ = n.applicationIconBadgeNumber;
      deliveredLocal_.push_back(n);
      return;
    }
  }
  // An active application gets the notification directly: it does not enter the delivered list and
  // its badge number is not applied.
  if (delegate_) delegate_->applicationDidReceiveLocalNotification(*this, n);
}

void Application::cancelAllLocalNotifications() {
  // The entries are swapped out under the lock and their timers cancelled after it. A callback
  // already on its way finds no entry and returns. The badge is left as it is.
  std::map<uint64_t, Scheduled> cancelled;
  {
    platform::MutexLock lock(mutex_);
    cancelled.swap(scheduled_);
    deliveredLocal_.clear();
  }
  for (auto& [id, s] : cancelled) RunLoop::main().cancel(s.timer);
}

std::vector<LocalNotification> Application::scheduledLocalNotifications() const {
  platform::MutexLock lock(mutex_);
  std::vector<LocalNotification> out;
  // The map is ordered by id, so the list follows the order of scheduling and not the fire dates.
  for (auto& [id, s] : scheduled_) out.push_back(s.notification);
  return out;
}

std::vector<LocalNotification> Application::deliveredLocalNotifications() const {
  platform::MutexLock lock(mutex_);
  return deliveredLocal_;
}

std::vector<Value> Application::deliveredRemoteNotifications() const {
  platform::MutexLock lock(mutex_);
  return deliveredRemote_;
}

bool Application::openDeliveredLocalNotification(size_t index) {
  LocalNotification n;
  {
    platform::MutexLock lock(mutex_);
    if (index >= deliveredLocal_.size()) return false;
    n = deliveredLocal_[index];
    // Removed before it is delivered, so the same notice cannot be opened twice. Later entries
    // move down: after opening index 0, the former index 1 is index 0.
    deliveredLocal_.erase(deliveredLocal_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  openFromNotice([&] {
    if (delegate_) delegate_->applicationDidReceiveLocalNotification(*this, n);
  });
  return true;
}

// Remote notifications

void Application::registerForRemoteNotificationTypes(int types) {
  std::weak_ptr<bool> alive = alive_;
  // The answer comes from the main loop, and the token is looked up when the block runs, so a
  // token or error set in the meantime decides the outcome.
  RunLoop::main().post([this, alive, types] {
    if (alive.expired()) return;
    if (pushToken_) {
      enabledRemoteTypes_ = types;
      if (delegate_) delegate_->applicationDidRegisterForRemoteNotificationsWithDeviceToken(*this, *pushToken_);
    } else {
      enabledRemoteTypes_ = 0;
      if (delegate_) delegate_->applicationDidFailToRegisterForRemoteNotificationsWithError(*this, pushError_);
    }
  });
}

void Application::unregisterForRemoteNotifications() { enabledRemoteTypes_ = 0; }

void Application::setRemoteNotificationDeviceToken(Bytes token) { pushToken_ = std::move(token); }

// Clearing the token makes later registrations fail with this error; setting a token again makes
// them succeed.
void Application::setRemoteNotificationError(Error error) {
  pushToken_.reset();
  pushError_ = std::move(error);
}

void Application::receiveRemoteNotification(const Value& payload) {
  // As with local notifications, an active application gets the payload at once and the badge is
  // not touched.
  if (applicationState() == ApplicationState::Active) {
    if (delegate_) delegate_->applicationDidReceiveRemoteNotification(*this, payload);
    return;
  }
  platform::MutexLock lock(mutex_);
  // A badge of 0 in the payload is applied and clears the number, whereas a local notification
  // with 0 leaves the badge alone.
  if (payload["aps"]["badge"].isNumber()) badge_ = payload["aps"]["badge"].asInt();
  deliveredRemote_.push_back(payload);
}

bool Application::openDeliveredRemoteNotification(size_t index) {
  Value payload;
  {
    platform::MutexLock lock(mutex_);
    if (index >= deliveredRemote_.size()) return false;
    payload = deliveredRemote_[index];
    deliveredRemote_.erase(deliveredRemote_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  openFromNotice([&] {
    if (delegate_) delegate_->applicationDidReceiveRemoteNotification(*this, payload);
  });
  return true;
}

// Background tasks

BackgroundTaskId Application::beginBackgroundTask(Block expirationHandler) {
  platform::MutexLock lock(mutex_);
  // Refused once the background time is used up, since the expiry has had its turn and would not
  // call the new handler. Outside the background a task can be opened at any time.
  if (applicationState() == ApplicationState::Background && nowMono() >= backgroundDeadlineMicros_)
    return kInvalidBackgroundTask;
  BackgroundTaskId id = nextBackgroundTask_++;
  backgroundTasks_[id] = std::move(expirationHandler);
  return id;
}

void Application::endBackgroundTask(BackgroundTaskId task) {
  platform::MutexLock lock(mutex_);
  backgroundTasks_.erase(task);
}

size_t Application::backgroundTaskCount() const {
  platform::MutexLock lock(mutex_);
  return backgroundTasks_.size();
}

double Application::backgroundTimeRemaining() const {
  platform::MutexLock lock(mutex_);
  // Outside the background no limit runs, which is shown by the largest double. In it, 2,500,000
  // microseconds left give 2.5, and a passed deadline gives 0.
  if (applicationState() != ApplicationState::Background) return std::numeric_limits<double>::max();
  int64_t left = backgroundDeadlineMicros_ - nowMono();
  return left > 0 ? static_cast<double>(left) / 1e6 : 0.0;
}

void Application::setBackgroundTimeAllowed(double seconds) {
  platform::MutexLock lock(mutex_);
  // Takes effect the next time the background is entered; a deadline already running is not moved.
  backgroundTimeAllowed_ = seconds < 0 ? 0 : seconds;
}

void Application::startBackgroundClock() {
  double allowed;
  {
    platform::MutexLock lock(mutex_);
    allowed = backgroundTimeAllowed_;
    // The deadline and the timer use the same copied value: 10 seconds allowed puts the deadline
    // 10,000,000 microseconds ahead and the timer 10 seconds ahead.
    backgroundDeadlineMicros_ = nowMono() + static_cast<int64_t>(allowed * 1e6);
  }
  std::weak_ptr<bool> alive = alive_;
  expiryTimer_ = RunLoop::main().postAfter(allowed, [this, alive] {
    if (alive.expired()) return;
    expiryTimer_ = 0;
    expireBackgroundTasks();
  });
  scheduleKeepAlive();
}

// Open background tasks and the keep-alive handler are kept; the next entry into the background
// starts both clocks afresh.
void Application::stopBackgroundClock() {
  if (expiryTimer_) RunLoop::main().cancel(expiryTimer_);
  expiryTimer_ = 0;
  if (keepAliveTimer_) RunLoop::main().cancel(keepAliveTimer_);
  keepAliveTimer_ = 0;
}

void Application::expireBackgroundTasks() {
  std::vector<std::pair<BackgroundTaskId, Block>> open;
  {
    platform::MutexLock lock(mutex_);
    // Handlers are expected to call endBackgroundTask, which locks the mutex and changes the map,
    // so the loop walks a copy and holds no lock while a handler runs.
    open.assign(backgroundTasks_.begin(), backgroundTasks_.end());
  }
  for (auto& [id, handler] : open) {
    bool stillOpen;
    {
      platform::MutexLock lock(mutex_);
      stillOpen = backgroundTasks_.count(id) != 0;  // an earlier handler may have ended it
    }
    if (stillOpen && handler) handler();
  }
  platform::MutexLock lock(mutex_);
  // Calling a handler does not end its task. What is still open is logged and stays in the map
  // until endBackgroundTask.
  if (!backgroundTasks_.empty())
    logError(__func__, "%zu background tasks were not ended before their time ran out", backgroundTasks_.size());
}

// Keep-alive

bool Application::setKeepAliveTimeout(double timeout, Block handler) {
  // A refused call leaves an earlier period and handler in force.
  if (timeout < kMinimumKeepAliveTimeout || !handler) {
    logError(__func__, "Keep-alive period %.0f s refused (at least %.0f s and a handler are needed)", timeout,
             kMinimumKeepAliveTimeout);
    return false;
  }
  keepAliveTimeout_ = timeout;
  keepAliveHandler_ = std::move(handler);
  scheduleKeepAlive();
  return true;
}

void Application::clearKeepAliveTimeout() {
  keepAliveTimeout_ = 0;
  keepAliveHandler_ = nullptr;
  if (keepAliveTimer_) RunLoop::main().cancel(keepAliveTimer_);
  keepAliveTimer_ = 0;
}

void Application::scheduleKeepAlive() {
  // Cancelling first keeps at most one keep-alive timer, whether this is reached from a new
  // handler, the background clock or the timer itself.
  if (keepAliveTimer_) RunLoop::main().cancel(keepAliveTimer_);
  keepAliveTimer_ = 0;
  if (!keepAliveHandler_ || applicationState() != ApplicationState::Background) return;
  std::weak_ptr<bool> alive = alive_;
  keepAliveTimer_ = RunLoop::main().postAfter(keepAliveTimeout_, [this, alive] {
    if (alive.expired()) return;
    keepAliveTimer_ = 0;
    Block handler = keepAliveHandler_;  // the handler may replace or clear itself
    // Armed again before the handler runs, so the next period counts from this firing, and a
    // handler that clears the keep-alive also cancels the new timer.
    scheduleKeepAlive();
    if (handler) handler();
  });
}

// Calls the handler at once in whatever state the application is, without touching the timer;
// false means that none is set.
bool Application::fireKeepAliveHandler() {
  Block handler = keepAliveHandler_;
  if (!handler) return false;
  handler();
  return true;
}

// URLs, idle timer, status bar

bool Application::openURL(const std::string& url) {
  auto colon = url.find(':');
  // The text before the first colon must be a scheme: a letter, then letters, digits, '+', '-' or
  // '.'. So "tel:123" is accepted, while ":x", "1a:b" and text without a colon are not. What
  // follows the colon is not checked. The casts matter because isalpha and isalnum are undefined
  // for negative values.
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    char c = url[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  platform::MutexLock lock(mutex_);
  // Opening means recording here: nothing is launched, and openedURLs() tells what was accepted,
  // in order.
  openedURLs_.push_back(url);
  return true;
}

std::vector<std::string> Application::openedURLs() const {
  platform::MutexLock lock(mutex_);
  return openedURLs_;
}

void Application::setStatusBarHidden(bool hidden, int /*animation*/) {
  // Observers hear of real changes only; setting the same value again posts nothing.
  if (hidden == statusBarHidden_) return;
  statusBarHidden_ = hidden;
  post(kApplicationDidChangeStatusBarFrameNotification);
}
void Application::setStatusBarStyle(int style, bool /*animated*/) { statusBarStyle_ = style; }
void Application::setStatusBarOrientation(int orientation, bool /*animated*/) {
  statusBarOrientation_ = orientation;
}

}  // namespace platform
