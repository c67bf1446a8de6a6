#include "testing/screen/ScreenDriver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/core/Dispatch.h"
#include "platform/core/InFlight.h"
#include "platform/core/RunLoop.h"
#include "platform/net/AsyncSocket.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "testing/screen/ScreenTest.h"

namespace kivotest {
namespace {

using namespace platform;

class ScreenDriverTest : public ScreenTest {
 protected:
  std::shared_ptr<Label> label(const std::string& text, const Rect& frame, View* parent = nullptr) {
    auto l = std::make_shared<Label>(frame);
    l->setText(text);
    (parent ? parent : window.get())->addSubview(l);
    return l;
  }
};

// A sample screen: a title, two labels side by side, a button, a field with a placeholder, and texts that
// a user cannot read: a hidden label, a transparent one, one under an opaque panel, one scrolled out of a
// clipping view, and one in a hidden container.
TEST_F(ScreenDriverTest, ScreenTextListsTheVisibleTextsInReadingOrder) {
  label("Profile", Rect(100, 20, 120, 44));
  label("Name", Rect(10, 80, 80, 30));
  label("Alice", Rect(100, 82, 200, 26));  // a little lower, still the same line
  auto button = std::make_shared<Button>(Rect(10, 400, 300, 44));
  button->setTitle("Save", ControlStateNormal);
  window->addSubview(button);
  auto field = std::make_shared<TextField>(Rect(10, 130, 300, 30));
  field->setPlaceholder("Nickname");
  window->addSubview(field);

  label("hidden", Rect(10, 200, 100, 30))->setHidden(true);
  label("clear", Rect(120, 200, 100, 30))->setAlpha(0);
  label("under", Rect(10, 250, 100, 30));
  auto panel = std::make_shared<View>(Rect(0, 240, 320, 60));
  panel->setBackgroundColor(Color::rgba(0.9f, 0.9f, 0.9f));
  window->addSubview(panel);
  label("On the panel", Rect(10, 10, 200, 30), panel.get());
  auto clip = std::make_shared<View>(Rect(0, 320, 320, 40));
  clip->setClipsToBounds(true);
  window->addSubview(clip);
  label("inside", Rect(0, 0, 100, 40), clip.get());
  label("clipped away", Rect(0, 50, 100, 40), clip.get());
  auto box = std::make_shared<View>(Rect(0, 450, 320, 30));
  box->setHidden(true);
  window->addSubview(box);
  label("in hidden box", Rect(0, 0, 100, 30), box.get());
  // A translucent overlay does not hide what is under it.
  auto veil = std::make_shared<View>(Rect(0, 0, 320, 70));
  veil->setBackgroundColor(Color::white(0, 0.3f));
  window->addSubview(veil);

  EXPECT_EQ(driver.screenText(),
            (std::vector<std::string>{"Profile", "Name", "Alice", "Nickname", "On the panel", "inside", "Save"}))
      << driver.describe();
  EXPECT_EQ(driver.screenText(panel.get()), (std::vector<std::string>{"On the panel"}));
  EXPECT_NE(driver.describe().find("Button {{10, 400}, {300, 44}}"), std::string::npos);
}

TEST_F(ScreenDriverTest, FindsByTextTagAccessibilityLabelAndClass) {
  auto a = label("Same", Rect(0, 0, 100, 30));
  auto b = label("Same", Rect(0, 40, 100, 30));
  b->setTag(5);
  b->setAccessibilityLabel("second");
  EXPECT_EQ(driver.findByText("Same"), b.get());  // the one in front
  EXPECT_EQ(driver.findByTag(5), b.get());
  EXPECT_EQ(driver.findByAccessibilityLabel("second"), b.get());
  EXPECT_EQ(driver.findAll<Label>().size(), 2u);
  b->setHidden(true);
  EXPECT_EQ(driver.findByText("Same"), a.get());
  EXPECT_EQ(driver.findByTag(5), nullptr);
}

TEST_F(ScreenDriverTest, RefusesWhatAUserCannotReachAndSaysWhy) {
  auto offscreen = std::make_shared<Button>(Rect(400, 10, 50, 30));
  window->addSubview(offscreen);
  EXPECT_FALSE(driver.tap(offscreen.get()));
  EXPECT_NE(driver.lastError().find("off the screen"), std::string::npos) << driver.lastError();
  auto faded = std::make_shared<Button>(Rect(10, 10, 50, 30));
  faded->setAlpha(0);
  window->addSubview(faded);
  EXPECT_FALSE(driver.tap(faded.get()));
  EXPECT_NE(driver.lastError().find("transparent"), std::string::npos);
  EXPECT_FALSE(driver.tap("nothing here"));
  EXPECT_NE(driver.lastError().find("no visible"), std::string::npos);
  auto loose = std::make_shared<Button>();
  EXPECT_FALSE(driver.tap(loose.get()));
  EXPECT_NE(driver.lastError().find("not in a window"), std::string::npos);
}

TEST_F(ScreenDriverTest, SettleRunsAnimationsButNotTheScreensOwnTimers) {
  bool animationDone = false, longTimer = false;
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  window->addSubview(v);
  platform::RunLoop::main().postAfter(30, [&] { longTimer = true; });
  Animations::animateWithDuration(0.3, [&] { v->setAlpha(0.5f); }, [&](bool) { animationDone = true; });
  driver.settle();
  EXPECT_TRUE(animationDone);
  EXPECT_FALSE(longTimer);
}

double monotonicSeconds() { return static_cast<double>(Clock::current().monotonicMicros()) / 1e6; }

// A chain of short timers (a delayed perform after a delayed perform) runs to its end. While nothing is in
// flight the clock goes on at once; while a peer owes an answer it moves no faster than the real time the
// settle takes, so that the answer would come first.
TEST_F(ScreenDriverTest, SettleRunsShortTimersAndWhileAnAnswerIsOwedNeverMovesTheClockAheadOfRealTime) {
  for (const bool owed : {false, true}) {
    SCOPED_TRACE(owed ? "an answer owed" : "nothing in flight");
    platform::InFlight::Answer answer;
    if (owed) answer.begin();
    int steps = 0;
    std::function<void()> step = [&] {
      if (++steps < 5) platform::RunLoop::main().postAfter(0.1, step);
    };
    platform::RunLoop::main().postAfter(0.1, step);
    const double clockStart = monotonicSeconds();
    const auto realStart = std::chrono::steady_clock::now();
    driver.settle();
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    EXPECT_EQ(steps, 5);
    EXPECT_NEAR(monotonicSeconds() - clockStart, 0.5, 1e-5);
    if (owed) {
      EXPECT_LE(monotonicSeconds() - clockStart, real);
    }
  }
}

// A loopback server on a port the system picks that answers the first two one-byte requests of its one
// connection with their upper-case letters: the first at once, the second `secondAfter` of real time later.
// It holds the connection until the client closes it.
class TwoAnswerServer {
 public:
  explicit TwoAnswerServer(std::chrono::milliseconds secondAfter) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener_, 1) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, secondAfter] { serve(secondAfter); });
  }
  ~TwoAnswerServer() {
    thread_.join();
    ::close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  void serve(std::chrono::milliseconds secondAfter) {
    pollfd incoming{listener_, POLLIN, 0};
    if (port_ == 0 || ::poll(&incoming, 1, static_cast<int>(kEventWait.count())) != 1) return;
    const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    std::string requests;
    char c;
    while (requests.size() < 2 && ::recv(peer, &c, 1, 0) == 1) requests += c;
    if (requests.size() == 2) {
      c = static_cast<char>(std::toupper(requests[0]));
      ::send(peer, &c, 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(secondAfter);
      c = static_cast<char>(std::toupper(requests[1]));
      ::send(peer, &c, 1, MSG_NOSIGNAL);
    }
    while (::recv(peer, &c, 1, 0) > 0) {
    }
    ::close(peer);
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// Two requests in flight on one real connection, the first answered at once and the second 100 ms later:
// each is owed its own answer, so a 0.5 s time-out of the screen's own falls due only after both came, as
// it would on the phone, however soon the first answer came.
TEST_F(ScreenDriverTest, SettleLetsEachAnswerOwedOnOneConnectionComeBeforeATimeOut) {
  TwoAnswerServer server(std::chrono::milliseconds(100));
  ASSERT_NE(server.port(), 0);
  struct Client : AsyncSocketDelegate {
    void socketDidConnectToHost(AsyncSocket&, const std::string&, uint16_t) override { connected = true; }
    void socketDidReadData(AsyncSocket& sock, const Bytes& data, long) override {
      answers.append(data.begin(), data.end());
      sock.answerCame(data[0]);
    }
    bool connected = false;
    std::string answers;
  } client;
  AsyncSocket sock(&client);
  ASSERT_TRUE(sock.connectToHost("127.0.0.1", server.port()));
  ASSERT_TRUE(driver.waitFor([&] { return client.connected; }));
  for (const char request : {'a', 'b'}) {
    sock.writeData(Bytes{static_cast<uint8_t>(request)}, 0);
    sock.oweAnswer(static_cast<uint64_t>(std::toupper(request)), 5);
    sock.readDataToLength(1, 0);
  }
  std::string answeredAtTimeOut = "(not yet)";
  platform::RunLoop::main().postAfter(0.5, [&] { answeredAtTimeOut = client.answers; });
  driver.settle();
  EXPECT_EQ(answeredAtTimeOut, "AB");
  sock.disconnect();
}

// Animations and transitions only draw until they end: while no peer owes an answer their ends come at
// once, without moving the clock, and many at once all end, one after another each in its turn. While an
// answer is owed (an end may read what it brings) they end as the real time passes.
TEST_F(ScreenDriverTest, AnimationsAndTransitionsEndAtOnceWithoutMovingTheClockWhileNoAnswerIsOwed) {
  for (const bool owed : {false, true}) {
    SCOPED_TRACE(owed ? "an answer owed" : "nothing in flight");
    platform::InFlight::Answer answer;
    if (owed) answer.begin();
    std::vector<std::shared_ptr<View>> views;
    int ended = 0;
    for (int i = 0; i < 40; ++i) {
      views.push_back(std::make_shared<View>(Rect(0, 10.0f * static_cast<float>(i), 10, 10)));
      window->addSubview(views.back());
      Animations::animateWithDuration(0.3, [&] { views.back()->setAlpha(0.5f); }, [&](bool) { ++ended; });
    }
    auto chained = std::make_shared<View>(Rect(20, 0, 10, 10));
    window->addSubview(chained);
    bool secondEnded = false;
    Animations::animateWithDuration(
        0.4, [&] { chained->setAlpha(0.5f); },
        [&](bool) {
          Animations::animateWithDuration(
              0.4, [&] { chained->setAlpha(0.2f); }, [&](bool) { secondEnded = true; });
        });
    const double clockStart = monotonicSeconds();
    const auto realStart = std::chrono::steady_clock::now();
    driver.settle();
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    EXPECT_EQ(ended, 40);
    EXPECT_TRUE(secondEnded);
    if (owed) {
      EXPECT_NEAR(monotonicSeconds() - clockStart, 0.8, 1e-5);
      EXPECT_LE(monotonicSeconds() - clockStart, real);
    } else {
      EXPECT_EQ(monotonicSeconds(), clockStart);
    }
    for (auto& v : views) v->removeFromSuperview();
    chained->removeFromSuperview();
  }
}

// An animation that starts itself again for ever is followed for the settle's time, not for ever.
TEST_F(ScreenDriverTest, AnAnimationThatStartsItselfAgainIsFollowedForTheSettlesTime) {
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  window->addSubview(v);
  int turns = 0;
  std::function<void()> pulse = [&] {
    ++turns;
    Animations::animateWithDuration(0.25, [&] { v->setAlpha(turns % 2 ? 0.2f : 1.0f); }, [&](bool finished) {
      if (finished) pulse();
    });
  };
  pulse();
  driver.settle(1);
  EXPECT_EQ(turns, 5);  // four ends of 0.25 s in the second
  Animations::endAnimationsOfView(*v);
}

// Work of another thread whose result comes to the main loop (a file read on a queue) is waited for: what
// the screen shows next depends on it.
TEST_F(ScreenDriverTest, SettleWaitsForBackgroundWorkWhoseResultComesToTheMainLoop) {
  auto queue = platform::DispatchQueue::serial("test.settle");
  std::atomic<bool> begin{false};
  bool loaded = false;
  queue->async([&] {
    while (!begin) std::this_thread::yield();
    platform::dispatchAsyncMain([&] { loaded = true; });
  });
  // The work goes on only once the settle has run the loop.
  platform::RunLoop::main().post([&] { begin = true; });
  driver.settle();
  EXPECT_TRUE(loaded);
}

// A wait lets the clock move on with the real time, so that a later timer falls due as on the phone, and an
// answer from another thread ends it as soon as it comes.
TEST_F(ScreenDriverTest, WaitForMovesTheClockWithTheRealTimeUntilItsConditionHolds) {
  bool fired = false;
  platform::RunLoop::main().postAfter(0.7, [&] { fired = true; });
  double clockStart = monotonicSeconds();
  auto realStart = std::chrono::steady_clock::now();
  ASSERT_TRUE(driver.waitFor([&] { return fired; }));
  double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
  EXPECT_GE(monotonicSeconds() - clockStart, 0.7 - 1e-6);
  EXPECT_LE(monotonicSeconds() - clockStart, real);

  std::atomic<bool> answered{false};
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    platform::RunLoop::main().post([&] { answered = true; });
  });
  clockStart = monotonicSeconds();
  realStart = std::chrono::steady_clock::now();
  EXPECT_TRUE(driver.waitFor([&] { return answered.load(); }));
  real = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
  peer.join();
  EXPECT_LE(monotonicSeconds() - clockStart, real);
  EXPECT_FALSE(driver.waitFor([] { return false; }, std::chrono::milliseconds(100)));
}

// Two fingers reach the view they land on as separate touches of one event: the event holds both while
// both are down, and a finger lifted early leaves the other going on alone.
TEST_F(ScreenDriverTest, TwoFingerSequencesMoveBothFingersAndCanLiftTheFirstEarly) {
  struct TouchLog : View {
    using View::View;
    void note(const char* phase, const TouchSet& touches, const Event& event) {
      for (auto& t : touches) {
        Point p = t->locationInView(superview());
        lines.push_back(std::string(phase) + " " + std::to_string(t->identifier) + " (" +
                        std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)) + ") of " +
                        std::to_string(event.allTouches.size()));
      }
    }
    void touchesBegan(const TouchSet& t, const Event& e) override { note("began", t, e); }
    void touchesMoved(const TouchSet& t, const Event& e) override { note("moved", t, e); }
    void touchesEnded(const TouchSet& t, const Event& e) override { note("ended", t, e); }
    std::vector<std::string> lines;
  };
  auto surface = std::make_shared<TouchLog>(Rect(60, 100, 200, 200));  // centre (160, 200)
  window->addSubview(surface);
  const double start = static_cast<double>(Clock::current().monotonicMicros()) / 1e6;
  ASSERT_TRUE(driver.twoFingers(surface.get(), {{{-20, 0}, {20, 0}}, {{-40, 0}, {40, 0}}, {{-60, 10}, {60, -10}}}, 0.4))
      << driver.lastError();
  EXPECT_NEAR(static_cast<double>(Clock::current().monotonicMicros()) / 1e6 - start, 0.4, 1e-6);
  ASSERT_EQ(surface->lines.size(), 8u);
  const std::string a = surface->lines[0].substr(6, 1), b = surface->lines[1].substr(6, 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(surface->lines, (std::vector<std::string>{
                                "began " + a + " (140,200) of 1", "began " + b + " (180,200) of 2",
                                "moved " + a + " (120,200) of 2", "moved " + b + " (200,200) of 2",
                                "moved " + a + " (100,210) of 2", "moved " + b + " (220,190) of 2",
                                "ended " + a + " (100,210) of 2", "ended " + b + " (220,190) of 1"}));

  surface->lines.clear();
  ASSERT_TRUE(driver.twoFingers(surface.get(), {{{-20, 0}, {20, 0}}, {{-30, 0}, {30, 0}}, {{0, 0}, {40, 5}}}, 0.2, 1));
  ASSERT_EQ(surface->lines.size(), 7u);
  EXPECT_EQ(surface->lines[4].substr(0, 5), "ended");
  EXPECT_NE(surface->lines[4].find("(130,200) of 2"), std::string::npos) << surface->lines[4];
  EXPECT_NE(surface->lines[5].find("moved"), std::string::npos);
  EXPECT_NE(surface->lines[5].find("(200,205) of 1"), std::string::npos) << surface->lines[5];
  EXPECT_NE(surface->lines[6].find("ended"), std::string::npos);

  // A view a user cannot reach takes no fingers.
  surface->setHidden(true);
  EXPECT_FALSE(driver.twoFingers(surface.get(), {{{0, 0}, {10, 0}}}));
  EXPECT_NE(driver.lastError().find("two fingers"), std::string::npos);
}

}  // namespace
}  // namespace kivotest
