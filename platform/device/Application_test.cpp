/*
 * Drives the application object through launch, backgrounding, interruptions, signals, notices,
 * background tasks and URLs, and compares the exact order in which its delegate and its observers
 * hear of each. One recording delegate and a set of notification observers write into the same
 * log, so a delegate call and the notification paired with it can be checked as one sequence.
 * Tests move time with runFor() and let queued work run with runUntilIdle(); an expectation placed
 * before such a call shows that nothing happened early. Most tests launch first, then drop the
 * launch entries with take() so that later expectations start from an empty log.
 */
#include "platform/device/Application.h"

#include <signal.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "testing/fixture/KivoTest.h"
#include "testing/fixture/LogCapture.h"

namespace platform {
namespace {

// Gives the suffix that follows "@" in a log entry. The switch has no default, so the "?" is
// reached only by a value outside the three enumerators.
const char* stateName(ApplicationState s) {
  switch (s) {
    case ApplicationState::Active:
      return "active";
    case ApplicationState::Inactive:
      return "inactive";
    case ApplicationState::Background:
      return "background";
  }
  return "?";
}

// Records delegate calls ("d:...") and lifecycle notifications ("n:...") in one sequence, with the state
// the application reported at that moment.
class RecordingDelegate : public ApplicationDelegate {
 public:
  // The state is read while the call is being made, so an entry also shows on which side of the
  // state change the call came: "d:willResign@active" means the application had not yet turned
  // inactive.
  void note(const std::string& what, Application& app) {
    log.push_back(what + "@" + stateName(app.applicationState()));
  }
  bool applicationDidFinishLaunchingWithOptions(Application& app, const Value& options) override {
    note("d:launch", app);
    launchOptions = options;
    return true;
  }
  void applicationWillResignActive(Application& app) override { note("d:willResign", app); }
  void applicationDidEnterBackground(Application& app) override { note("d:didEnterBackground", app); }
  void applicationWillEnterForeground(Application& app) override { note("d:willEnterForeground", app); }
  void applicationDidBecomeActive(Application& app) override { note("d:didBecomeActive", app); }
  void applicationWillTerminate(Application& app) override { note("d:willTerminate", app); }
  void applicationDidReceiveMemoryWarning(Application& app) override { note("d:memoryWarning", app); }
  // Answers true where the base class answers false, so a true from deliverOpenURL() can only have
  // come through this override.
  bool applicationOpenURLSourceApplicationAnnotation(Application& app, const std::string& url,
                                                    const std::string& source, const Value&) override {
    note("d:openURL " + url + " from " + source, app);
    return true;
  }
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application& app, const Bytes& token) override {
    note("d:token", app);
    deviceToken = token;
  }
  void applicationDidFailToRegisterForRemoteNotificationsWithError(Application& app, const Error& e) override {
    note("d:pushError", app);
    pushError = e;
  }
  void applicationDidReceiveRemoteNotification(Application& app, const Value& info) override {
    // The payload's "id" goes into the entry, so a test can tell which push arrived as well as
    // that one did.
    note("d:remote " + info["id"].asString(), app);
  }
  void applicationDidReceiveLocalNotification(Application& app, const LocalNotification& n) override {
    note("d:local " + n.alertBody, app);
  }

  // Shared with the observers of ApplicationTest, whose "n:" entries carry no state suffix. A test
  // that hands the application another delegate gets the "d:" entries there, while the "n:"
  // entries still land in the fixture's own.
  std::vector<std::string> log;
  Value launchOptions;
  Bytes deviceToken;
  Error pushError;
};

class ApplicationTest : public kivotest::KivoTest {
 protected:
  void SetUp() override {
    kivotest::KivoTest::SetUp();
    // The status bar's frame notification is not among these names, so showing or hiding the bar
    // leaves no entry in the log.
    for (const char* name : {kApplicationDidFinishLaunchingNotification, kApplicationWillResignActiveNotification,
                             kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification,
                             kApplicationDidBecomeActiveNotification, kApplicationWillTerminateNotification,
                             kApplicationDidReceiveMemoryWarningNotification}) {
      NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification& n) {
        delegate.log.push_back("n:" + n.name);
        // Kept as a bare address for comparing identity only; it is never dereferenced, so it does
        // not need to keep the sender alive.
        senders.push_back(n.sender.get());
      });
    }
  }
  // Asks for the shared object at each call, so the fixture holds no reference across
  // resetSharedObject().
  Application& app() { return Application::sharedApplication(); }
  // Hands over the entries and empties the log, so each expectation covers just what happened
  // since the previous take(). The senders are not cleared and pile up over the whole test.
  std::vector<std::string> take() {
    auto out = delegate.log;
    delegate.log.clear();
    return out;
  }

  RecordingDelegate delegate;
  std::vector<const Object*> senders;
};

TEST_F(ApplicationTest, LifecycleCallsAndNotificationsComeInOrder) {
  EXPECT_EQ(app().applicationState(), ApplicationState::Inactive);
  Value options;
  options.set(kApplicationLaunchOptionsURLKey, "kivo://channel/1");
  EXPECT_TRUE(app().launch(&delegate, options));
  EXPECT_EQ(delegate.launchOptions, options);
  // The delegate hears of each step before the observers do, and the state turns active between
  // the two steps: finish-launching still sees inactive, did-become-active already sees active.
  EXPECT_EQ(take(), (std::vector<std::string>{"d:launch@inactive", "n:UIApplicationDidFinishLaunchingNotification",
                                              "d:didBecomeActive@active",
                                              "n:UIApplicationDidBecomeActiveNotification"}));

  app().enterBackground();
  EXPECT_EQ(app().applicationState(), ApplicationState::Background);
  // Going to the background from active passes through resigning first. The will-call still sees
  // the old state and the did-call the new one.
  EXPECT_EQ(take(), (std::vector<std::string>{"d:willResign@active", "n:UIApplicationWillResignActiveNotification",
                                              "d:didEnterBackground@background",
                                              "n:UIApplicationDidEnterBackgroundNotification"}));
  app().enterBackground();  // already there
  app().becomeActive();     // not from the background
  EXPECT_TRUE(take().empty());

  app().enterForeground();
  EXPECT_EQ(app().applicationState(), ApplicationState::Active);
  // The inactive state between background and active is not seen here: will-enter-foreground is
  // told while still in the background, and the next call comes when already active.
  EXPECT_EQ(take(), (std::vector<std::string>{"d:willEnterForeground@background",
                                              "n:UIApplicationWillEnterForegroundNotification",
                                              "d:didBecomeActive@active",
                                              "n:UIApplicationDidBecomeActiveNotification"}));

  // An interruption: inactive without going to the background.
  app().resignActive();
  EXPECT_EQ(app().applicationState(), ApplicationState::Inactive);
  app().becomeActive();
  app().receiveMemoryWarning();
  app().terminate();
  // Covers four calls since the last take(): resign, become active, memory warning and terminate.
  // Terminating from active does not resign first, and the will-terminate calls come even though
  // no run() is in progress.
  EXPECT_EQ(take(), (std::vector<std::string>{"d:willResign@active", "n:UIApplicationWillResignActiveNotification",
                                              "d:didBecomeActive@active",
                                              "n:UIApplicationDidBecomeActiveNotification", "d:memoryWarning@active",
                                              "n:UIApplicationDidReceiveMemoryWarningNotification",
                                              "d:willTerminate@active",
                                              "n:UIApplicationWillTerminateNotification"}));
  // Checks the sender of every notification the test caused, from launch to termination.
  for (const Object* sender : senders) EXPECT_EQ(sender, Application::shared().get());
}

TEST_F(ApplicationTest, RunLaunchesAndReturnsWhenTerminated) {
  // Posted before run(), so the block waits on the loop until the launch is over; "first turn"
  // must therefore come after the application became active.
  RunLoop::main().post([this] {
    delegate.log.push_back("first turn");
    app().terminate();
  });
  EXPECT_EQ(app().run(&delegate), 0);
  EXPECT_EQ(take(), (std::vector<std::string>{"d:launch@inactive", "n:UIApplicationDidFinishLaunchingNotification",
                                              "d:didBecomeActive@active",
                                              "n:UIApplicationDidBecomeActiveNotification", "first turn",
                                              "d:willTerminate@active",
                                              "n:UIApplicationWillTerminateNotification"}));
}

TEST_F(ApplicationTest, TerminatingSignalEndsTheRunThroughWillTerminate) {
  // Raised from inside the loop, when run() has already taken the signal over. Raised earlier, it
  // could still meet the default action, which ends the whole process.
  RunLoop::main().post([] { ::raise(SIGTERM); });
  EXPECT_EQ(app().run(&delegate), 0);
  auto log = take();
  // Guards the index below, which would wrap around on a log of fewer than two entries.
  ASSERT_GE(log.size(), 2u);
  // The last entry is the will-terminate notification, so the delegate's call is the one before
  // it.
  EXPECT_EQ(log[log.size() - 2], "d:willTerminate@active");
}

// The person presses Ctrl-C again while the process tears down after the run (drains its queues, writes its
// stores): the process goes on, and the signals are told once, with their number, as the teardown ends.
TEST_F(ApplicationTest, SignalsAfterTheOneThatEndedTheRunAreTakenAndToldOnce) {
  kivotest::LogCapture logged;
  RunLoop::main().post([] { ::raise(SIGTERM); });
  EXPECT_EQ(app().run(&delegate), 0);
  ::raise(SIGTERM);
  ::raise(SIGINT);
  // The SIGTERM that ended the run is not counted, only the SIGTERM and SIGINT raised after run()
  // returned. That the test gets here at all shows that the signals are still handled then, since
  // their default action would have ended the process.
  EXPECT_EQ(Application::logFurtherQuitSignals(), 2);
  const auto lines = logged.lines();
  // The text also matches the plural, so this counts the summary line and would count a line for
  // any single signal too. Exactly one means that neither late signal was logged by itself.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("terminating signal") != std::string::npos; }),
            1);
  EXPECT_TRUE(logged.contains("2 more terminating signals came while the application ended; taken"));

  // A run that ended otherwise: a signal while it ends is a further one, and ends nothing again.
  take();
  // Here terminate() ends the run and no signal does, so the one SIGINT already counts as a
  // further one. The answer of 1 also shows that the count does not carry over the 2 from the
  // first run.
  RunLoop::main().post([this] {
    app().terminate();
    ::raise(SIGINT);
  });
  EXPECT_EQ(app().run(&delegate), 0);
  EXPECT_EQ(Application::logFurtherQuitSignals(), 1);
  const auto log = take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "d:willTerminate@active"), 1);
}

// The person presses Ctrl-C again while the application ends and runs the main loop to take in a last
// answer (as the IM model does at a quit), and a timer asks to terminate meanwhile too: the ending runs once.
TEST_F(ApplicationTest, ASecondSignalOrTerminateWhileTheApplicationEndsDoesNotEndItAgainInsideTheFirst) {
  // Asks for the end twice more from inside the ending, by a signal and by a posted terminate(),
  // then turns the loop so that both are handled while the outer call is still on the stack.
  struct EndingDelegate : RecordingDelegate {
    void applicationWillTerminate(Application& app) override {
      RecordingDelegate::applicationWillTerminate(app);
      // From the second call on, only the record is made. A repeated ending would thus show up as
      // a second entry without nesting any deeper, and the deliberate second ending at the close
      // of the test stays short.
      if (++endings > 1) return;
      ::raise(SIGINT);
      RunLoop::main().post([&app] { app.terminate(); });
      // What is ready on the loop, the signal's byte and the posted block, is handled before this returns.
      RunLoop::main().runUntilIdle();
      // Marks that the delegate got through its own ending, and that the state is still active
      // then.
      note("ended", app);
    }
    int endings = 0;
  } ending;
  RunLoop::main().post([] { ::raise(SIGTERM); });
  EXPECT_EQ(app().run(&ending), 0);
  // Holds no "n:" entries because the observers write to the fixture's delegate, which is why the
  // notification is counted there separately.
  EXPECT_EQ(ending.log, (std::vector<std::string>{"d:launch@inactive", "d:didBecomeActive@active",
                                                  "d:willTerminate@active", "ended@active"}));
  EXPECT_EQ(std::count(delegate.log.begin(), delegate.log.end(), "n:UIApplicationWillTerminateNotification"), 1);
  // The next launch ends again.
  ending.log.clear();
  // A new launch lifts the rule of one ending per launch; without that, this terminate() would do
  // nothing and the log would end with did-become-active.
  app().launch(&ending);
  app().terminate();
  EXPECT_EQ(ending.log.back(), "d:willTerminate@active");
}

TEST_F(ApplicationTest, KeepAliveHandlerRunsEveryPeriodOnlyInTheBackground) {
  app().launch(&delegate);
  int beats = 0;
  // The shape of a link's use: installed from the background notification, on its sender.
  NotificationCenter::defaultCenter().addObserver(this, kApplicationDidEnterBackgroundNotification,
                                                  [&](const Notification& n) {
                                                    auto* a = dynamic_cast<Application*>(n.sender.get());
                                                    // Leaves only this callback on failure, not the
                                                    // test, since a fatal assertion returns from the
                                                    // function it stands in.
                                                    ASSERT_NE(a, nullptr);
                                                    // 600 is exactly the minimum and is accepted,
                                                    // whereas 599 is refused further down.
                                                    EXPECT_TRUE(a->setKeepAliveTimeout(600, [&] { ++beats; }));
                                                  });
  NotificationCenter::defaultCenter().addObserver(this, kApplicationWillEnterForegroundNotification,
                                                  [&](const Notification& n) {
                                                    dynamic_cast<Application*>(n.sender.get())->clearKeepAliveTimeout();
                                                  });
  EXPECT_FALSE(app().setKeepAliveTimeout(599, [&] { ++beats; }));
  EXPECT_FALSE(app().hasKeepAliveHandler());

  app().enterBackground();
  EXPECT_EQ(app().keepAliveTimeout(), 600);
  // 599 seconds and then 1 more pin the first beat to the full period. The next 600 seconds bring
  // the second beat without the handler being installed again.
  runFor(599);
  EXPECT_EQ(beats, 0);
  runFor(1);
  EXPECT_EQ(beats, 1);
  runFor(600);
  EXPECT_EQ(beats, 2);
  // An extra run out of turn, taking the count from 2 to 3.
  EXPECT_TRUE(app().fireKeepAliveHandler());
  EXPECT_EQ(beats, 3);

  app().enterForeground();
  EXPECT_FALSE(app().hasKeepAliveHandler());
  EXPECT_FALSE(app().fireKeepAliveHandler());
  // Room for six periods of 600 seconds; the count staying at 3 shows that clearing the handler
  // stopped its timer too.
  runFor(3600);
  EXPECT_EQ(beats, 3);

  // Installed while active, it waits for the background.
  ASSERT_TRUE(app().setKeepAliveTimeout(900, [&] { ++beats; }));
  // Two full periods of 900 seconds pass while active, and neither brings a beat.
  runFor(1800);
  EXPECT_EQ(beats, 3);
}

TEST_F(ApplicationTest, BackgroundTasksExpireWhenTheBackgroundTimeRunsOut) {
  app().launch(&delegate);
  std::vector<std::string> expired;
  // Declared ahead of the handlers because the first one captures its own task's id by reference.
  // The id is assigned only once beginBackgroundTask() has returned, and the handler reads it when
  // it runs later.
  BackgroundTaskId a = 0, b = 0, c = 0;
  a = app().beginBackgroundTask([&] {
    expired.push_back("a");
    app().endBackgroundTask(a);
  });
  b = app().beginBackgroundTask([&] { expired.push_back("b"); });
  c = app().beginBackgroundTask([&] { expired.push_back("c"); });
  EXPECT_NE(a, kInvalidBackgroundTask);
  EXPECT_NE(a, b);
  EXPECT_EQ(app().backgroundTimeRemaining(), std::numeric_limits<double>::max());
  // Ended while still in the foreground, so its handler must not run: "c" is missing from the
  // expired list below.
  app().endBackgroundTask(c);
  EXPECT_EQ(app().backgroundTaskCount(), 2u);

  app().enterBackground();
  EXPECT_DOUBLE_EQ(app().backgroundTimeRemaining(), 600);
  runFor(599);
  EXPECT_TRUE(expired.empty());
  EXPECT_NEAR(app().backgroundTimeRemaining(), 1, 1e-6);
  runFor(1);
  // The handlers run in the order in which the tasks began.
  EXPECT_EQ(expired, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(app().backgroundTimeRemaining(), 0);
  EXPECT_EQ(app().backgroundTaskCount(), 1u);  // b did not end itself
  // Once the background time is used up, no further task can begin until the application has
  // returned to the foreground.
  EXPECT_EQ(app().beginBackgroundTask([] {}), kInvalidBackgroundTask);

  // Returning to the foreground before the end cancels the expiry.
  app().endBackgroundTask(b);
  app().enterForeground();
  app().setBackgroundTimeAllowed(180);
  bool late = false;
  app().beginBackgroundTask([&] { late = true; });
  app().enterBackground();
  EXPECT_DOUBLE_EQ(app().backgroundTimeRemaining(), 180);
  // Leaves the background after 100 of the 180 seconds. The 1000 seconds that follow go far past
  // the old deadline, so a timer left running would set the flag.
  runFor(100);
  app().enterForeground();
  runFor(1000);
  EXPECT_FALSE(late);
}

TEST_F(ApplicationTest, BackgroundTasksMayBeginAndEndOnOtherThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      // Each thread makes 200 pairs of begin and end, 800 in all, which compete for the same task
      // table. The count is read only after all threads are joined and must be back at zero.
      for (int i = 0; i < 200; ++i) app().endBackgroundTask(app().beginBackgroundTask([] {}));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(app().backgroundTaskCount(), 0u);
}

TEST_F(ApplicationTest, LocalNotificationsFireAtTheirDate) {
  app().launch(&delegate);
  take();
  LocalNotification soon;
  // The fire date is an absolute time, so it is built from the fixture's clock, the one that
  // runFor() moves.
  soon.fireDate = clock().now() + 60;
  soon.alertBody = "soon";
  app().scheduleLocalNotification(soon);
  ASSERT_EQ(app().scheduledLocalNotifications().size(), 1u);
  runFor(59);
  EXPECT_TRUE(take().empty());
  runFor(1);
  // While active the application hears of it itself; the user sees nothing.
  EXPECT_EQ(take(), std::vector<std::string>{"d:local soon@active"});
  EXPECT_TRUE(app().scheduledLocalNotifications().empty());
  EXPECT_TRUE(app().deliveredLocalNotifications().empty());

  LocalNotification now;
  // The fire date stays 0, which lies before now and so means at once.
  now.alertBody = "now";
  app().presentLocalNotificationNow(now);
  EXPECT_TRUE(take().empty());  // never inside the call
  runUntilIdle();
  EXPECT_EQ(take(), std::vector<std::string>{"d:local now@active"});
}

TEST_F(ApplicationTest, LocalNotificationInTheBackgroundWaitsForTheUser) {
  app().launch(&delegate);
  app().enterBackground();
  take();
  LocalNotification n;
  n.alertBody = "call";
  n.soundName = "call_ring.mp3";
  // Becomes the icon's badge when the notice fires, before the user has opened anything.
  n.applicationIconBadgeNumber = 4;
  n.userInfo.set("type", "IncomingCallLocalNotification");
  app().presentLocalNotificationNow(n);
  runUntilIdle();
  EXPECT_TRUE(take().empty());
  auto delivered = app().deliveredLocalNotifications();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].soundName, "call_ring.mp3");
  EXPECT_EQ(delivered[0].userInfo["type"].asString(), "IncomingCallLocalNotification");
  EXPECT_EQ(app().applicationIconBadgeNumber(), 4);

  // With one notice delivered, index 1 is just past the end. The refusal must not wake the
  // application either: the sequence below holds a single return to the foreground.
  EXPECT_FALSE(app().openDeliveredLocalNotification(1));
  EXPECT_TRUE(app().openDeliveredLocalNotification(0));
  // The notice is told between will-enter-foreground and did-become-active, while inactive, so the
  // delegate can tell a tapped notice from one that arrives while the application is in use.
  EXPECT_EQ(take(), (std::vector<std::string>{"d:willEnterForeground@background",
                                              "n:UIApplicationWillEnterForegroundNotification",
                                              "d:local call@inactive", "d:didBecomeActive@active",
                                              "n:UIApplicationDidBecomeActiveNotification"}));
  EXPECT_TRUE(app().deliveredLocalNotifications().empty());
}

TEST_F(ApplicationTest, CancelAllRemovesScheduledAndShownNotifications) {
  app().launch(&delegate);
  app().enterBackground();
  LocalNotification shown;
  shown.alertBody = "shown";
  app().presentLocalNotificationNow(shown);
  runUntilIdle();
  LocalNotification later;
  later.fireDate = clock().now() + 30;
  later.alertBody = "later";
  app().scheduleLocalNotification(later);
  app().cancelAllLocalNotifications();
  EXPECT_TRUE(app().scheduledLocalNotifications().empty());
  EXPECT_TRUE(app().deliveredLocalNotifications().empty());
  // Runs past the 30 seconds after which the cancelled notice would have fired, to show that its
  // timer went along with its list entry.
  runFor(60);
  EXPECT_TRUE(app().deliveredLocalNotifications().empty());
}

TEST_F(ApplicationTest, RemoteRegistrationFailsWithoutAToken) {
  app().launch(&delegate);
  take();
  // The three types make the mask 1 + 2 + 4 = 7, the number used directly further down.
  app().registerForRemoteNotificationTypes(kRemoteNotificationTypeBadge | kRemoteNotificationTypeSound |
                                           kRemoteNotificationTypeAlert);
  EXPECT_TRUE(take().empty());
  runUntilIdle();
  EXPECT_EQ(take(), std::vector<std::string>{"d:pushError@active"});
  EXPECT_FALSE(delegate.pushError.description.empty());
  // A failed registration leaves no types enabled, whatever was asked for.
  EXPECT_EQ(app().enabledRemoteNotificationTypes(), 0);

  app().setRemoteNotificationDeviceToken(Bytes{0xab, 0x01});
  app().registerForRemoteNotificationTypes(7);
  runUntilIdle();
  EXPECT_EQ(take(), std::vector<std::string>{"d:token@active"});
  EXPECT_EQ(delegate.deviceToken, (Bytes{0xab, 0x01}));
  EXPECT_EQ(app().enabledRemoteNotificationTypes(), 7);
  app().unregisterForRemoteNotifications();
  EXPECT_EQ(app().enabledRemoteNotificationTypes(), 0);

  // The token set earlier is still there, so this also shows that an error set later wins over it.
  app().setRemoteNotificationError(Error("test", 5, "no service"));
  app().registerForRemoteNotificationTypes(7);
  runUntilIdle();
  EXPECT_EQ(delegate.pushError.description, "no service");
}

TEST_F(ApplicationTest, RemoteAnswerComesFromTheConfiguration) {
  struct Case {
    const char* device;
    Bytes token;        // empty: registration fails
    const char* error;  // the failure's text, when the configuration gives it
  };
  // Angle brackets and spaces in the token are skipped, so "<0aff 3c>" gives the three bytes 0a,
  // ff and 3c.
  for (const Case& c : {Case{R"({"pushToken": "<0aff 3c>"})", Bytes{0x0a, 0xff, 0x3c}, ""},
                        Case{R"({"pushToken": "0aff3"})", {}, ""},  // odd digit count: ignored
                        Case{R"({"pushError": "push is off"})", {}, "push is off"}}) {
    // The old object is dropped before the new configuration is set, and the next one is asked for
    // only afterwards. It therefore starts without the previous case's answer and finds this
    // case's settings.
    Application::resetSharedObject();
    Configuration::sharedObject().setRoot(*Value::fromJson(std::string(R"({"device": )") + c.device + "}"));
    RecordingDelegate d;
    // Set directly and without a launch, so the log can hold nothing but the answer to the
    // registration.
    Application::sharedApplication().setDelegate(&d);
    Application::sharedApplication().registerForRemoteNotificationTypes(7);
    runUntilIdle();
    EXPECT_EQ(d.deviceToken, c.token) << c.device;
    // One registration gets exactly one answer, either the token or the error, never both.
    EXPECT_EQ(d.log.size(), 1u);
    if (*c.error) {
      EXPECT_EQ(d.pushError.description, c.error);
    }
    // The application keeps a plain pointer to its delegate, and this one ends with the loop pass,
    // so it is taken away first.
    Application::sharedApplication().setDelegate(nullptr);
  }
}

TEST_F(ApplicationTest, RemoteNotificationWhileActiveGoesStraightToTheApplication) {
  app().launch(&delegate);
  take();
  Value payload;
  payload.set("id", "p1");
  // Unlike a local notice, a push reaches an active application's delegate within the call, so no
  // turn of the loop is needed before the check.
  app().receiveRemoteNotification(payload);
  EXPECT_EQ(take(), std::vector<std::string>{"d:remote p1@active"});

  app().enterBackground();
  take();
  Value second;
  second.set("id", "p2");
  // The badge inside "aps" is applied on arrival, although the push itself waits for the user.
  second.set("aps", Value(Value::Dictionary{{"badge", Value(9)}}));
  app().receiveRemoteNotification(second);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(app().applicationIconBadgeNumber(), 9);
  ASSERT_EQ(app().deliveredRemoteNotifications().size(), 1u);
  EXPECT_TRUE(app().openDeliveredRemoteNotification(0));
  EXPECT_EQ(take(), (std::vector<std::string>{"d:willEnterForeground@background",
                                              "n:UIApplicationWillEnterForegroundNotification",
                                              "d:remote p2@inactive", "d:didBecomeActive@active",
                                              "n:UIApplicationDidBecomeActiveNotification"}));
}

TEST_F(ApplicationTest, OpenURLKeepsALogAndIncomingLinksReachTheDelegate) {
  app().launch(&delegate);
  take();
  EXPECT_TRUE(app().openURL("https://example.org/page?a=1"));
  EXPECT_TRUE(app().openURL("tel:10086"));
  // In turn: an empty text, one without a colon, an empty scheme, and a scheme that starts with a
  // digit. None of them may enter the list checked next.
  for (const char* bad : {"", "no scheme", ":x", "1http://x"}) EXPECT_FALSE(app().openURL(bad)) << bad;
  EXPECT_EQ(app().openedURLs(), (std::vector<std::string>{"https://example.org/page?a=1", "tel:10086"}));

  EXPECT_TRUE(app().deliverOpenURL("kivo://channel/88", "com.example.browser"));
  // The single entry also shows that the outgoing openURL() calls above never reached the
  // delegate.
  EXPECT_EQ(take(), std::vector<std::string>{"d:openURL kivo://channel/88 from com.example.browser@active"});
}

TEST_F(ApplicationTest, BadgeIdleTimerAndStatusBarKeepWhatIsSet) {
  // Nothing here launches the application; these settings work before a launch.
  app().setApplicationIconBadgeNumber(12);
  EXPECT_EQ(app().applicationIconBadgeNumber(), 12);
  app().setIdleTimerDisabled(true);
  EXPECT_TRUE(app().isIdleTimerDisabled());
  EXPECT_EQ(app().statusBarHeight(), 20);
  app().setStatusBarHidden(true, 2);
  EXPECT_TRUE(app().isStatusBarHidden());
  EXPECT_EQ(app().statusBarHeight(), 0);
  app().setStatusBarStyle(2);
  app().setStatusBarOrientation(3);
  EXPECT_EQ(app().statusBarStyle(), 2);
  EXPECT_EQ(app().statusBarOrientation(), 3);
}

}  // namespace
}  // namespace platform
