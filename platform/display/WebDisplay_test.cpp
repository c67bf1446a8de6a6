#include "platform/core/LargeBuffers.h"
#include "platform/display/WebDisplay.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <atomic>
#include <future>
#include <thread>

#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioUnit.h"
#include "platform/audio/Pcm.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Application.h"
#include "platform/device/Pasteboard.h"
#include "platform/display/ScreenFrame.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/SurfaceView.h"
#include "platform/ui/TextInput.h"
#include "platform/video/Camera.h"
#include "testing/fixture/HeapUsage.h"
#include "testing/fixture/LogCapture.h"
#include "testing/pagefollow/PageFollower.h"
#include "testing/pagefollow/PageSound.h"
#include "testing/screen/ScreenTest.h"

namespace {

using platform::Color;
using platform::Rect;
using platform::WebDisplay;

class WebDisplayTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    root = std::make_shared<platform::View>(window->bounds());
    root->setBackgroundColor(Color::rgba(0.2f, 0.4f, 0.6f));
    window->addSubview(root);
    label = std::make_shared<platform::Label>(Rect(20, 40, 280, 30));
    label->setText("Not tapped");
    root->addSubview(label);
    button = std::make_shared<platform::Button>(Rect(20, 100, 120, 44));
    button->setTitle("Tap me", platform::ControlStateNormal);
    button->addTarget(this, platform::Selector("tap", [this] {
                        ++taps;
                        tappedOnMain = platform::RunLoop::isMainThread();
                        label->setText("Tapped");
                      }),
                      platform::ControlEventTouchUpInside);
    root->addSubview(button);
    driver.settle();
    ASSERT_TRUE(display.start(0));
  }
  void TearDown() override {
    display.stop();
    ScreenTest::TearDown();
  }

  // Runs an HTTP exchange on a thread of its own while the main loop turns (frames are drawn there, input
  // is delivered there).
  httplib::Result exchange(const std::function<httplib::Result(httplib::Client&)>& call) {
    httplib::Client client("127.0.0.1", display.port());
    client.set_read_timeout(10);
    auto done = std::async(std::launch::async, [&] { return call(client); });
    runUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
             std::chrono::seconds(15));
    return done.get();
  }
  std::string withToken(const std::string& path) const {
    return path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + display.token();
  }
  int post(const std::string& body) {
    auto result = exchange([&](httplib::Client& c) { return c.Post(withToken("/input"), body, "application/json"); });
    return result ? result->status : -1;
  }
  void touch(const char* phase, float x, float y, int pointer = 1) {
    char body[160];
    std::snprintf(body, sizeof body, R"({"type":"touch","phase":"%s","pointer":%d,"x":%.1f,"y":%.1f})", phase,
                  pointer, x, y);
    ASSERT_EQ(post(body), 204) << body;
  }
  // A quick tap at a screen point, the events delivered on the main loop.
  void tapAt(float x, float y) {
    touch("down", x, y);
    runUntilIdle();
    clock().advance(std::chrono::milliseconds(50));
    touch("up", x, y);
    runUntilIdle();
  }

  WebDisplay display;
  std::shared_ptr<platform::View> root;
  std::shared_ptr<platform::Label> label;
  std::shared_ptr<platform::Button> button;
  int taps = 0;
  bool tappedOnMain = false;
};

TEST_F(WebDisplayTest, EveryRouteRefusesRequestsWithoutTheToken) {
  const std::string wrong(display.token().size(), display.token()[0] == 'a' ? 'b' : 'a');
  const std::vector<std::string> queries = {"", "?token=", "?token=" + wrong, "?token=" + display.token() + "0",
                                            "?Token=" + display.token()};
  for (const std::string& query : queries) {
    for (const char* path : {"/", "/frame.png", "/events", "/input", "/anything", "/../etc/passwd"}) {
      SCOPED_TRACE(std::string(path) + query);
      auto get = exchange([&](httplib::Client& c) { return c.Get(path + query); });
      ASSERT_TRUE(get);
      EXPECT_EQ(get->status, 403);
      EXPECT_TRUE(get->body.empty());
      EXPECT_FALSE(get->has_header("Access-Control-Allow-Origin"));
      auto posted = exchange([&](httplib::Client& c) { return c.Post(path + query, "{}", "application/json"); });
      ASSERT_TRUE(posted);
      EXPECT_EQ(posted->status, 403);
    }
  }
  EXPECT_EQ(display.framesEncoded(), 0u);
}

TEST_F(WebDisplayTest, ServesItsOwnPageOnLoopbackOnly) {
  EXPECT_EQ(display.address().rfind("http://127.0.0.1:" + std::to_string(display.port()) + "/?token=", 0), 0u);
  EXPECT_EQ(display.token().size(), 32u);
  auto page = exchange([&](httplib::Client& c) { return c.Get(withToken("/")); });
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("width: 320px; height: 480px"), std::string::npos);
  EXPECT_EQ(page->body.find("__W__"), std::string::npos);
  // Nothing from elsewhere: no outside scripts, styles or fonts.
  EXPECT_EQ(page->body.find("http"), std::string::npos);
  EXPECT_FALSE(page->has_header("Access-Control-Allow-Origin"));
  auto missing = exchange([&](httplib::Client& c) { return c.Get(withToken("/index.html")); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  // Another address of the machine is not listened on.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in other{};
  other.sin_family = AF_INET;
  other.sin_port = htons(static_cast<uint16_t>(display.port()));
  inet_pton(AF_INET, "127.0.0.2", &other.sin_addr);
  EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&other), sizeof other), 0);
  close(fd);
}

TEST_F(WebDisplayTest, ThePortComesFromTheConfiguration) {
  EXPECT_EQ(WebDisplay::configuredPort(), WebDisplay::kDefaultPort);
  platform::Configuration::sharedObject().setRoot(*platform::Value::fromJson(R"({"display": {"port": 0}})"));
  EXPECT_EQ(WebDisplay::configuredPort(), 0);
  platform::Configuration::sharedObject().setRoot(*platform::Value::fromJson(R"({"display": {"port": 70000}})"));
  EXPECT_EQ(WebDisplay::configuredPort(), WebDisplay::kDefaultPort);
  // A port in use is reported, not taken over.
  WebDisplay second;
  EXPECT_FALSE(second.start(display.port()));
}

TEST_F(WebDisplayTest, GenerationsGrowOnlyWhenWhatIsShownChangesAndSettles) {
  const uint64_t first = display.generation();
  EXPECT_GE(first, 1u);
  EXPECT_FALSE(display.check());
  runFor(1);
  EXPECT_EQ(display.generation(), first);

  label->setText("Changed");
  EXPECT_TRUE(display.check());
  EXPECT_EQ(display.generation(), first + 1);
  EXPECT_FALSE(display.check());

  // While an animation runs, changes are taken at most every animation frame.
  platform::Animations::animateWithDuration(0.3, [&] { root->setAlpha(0.5f); });
  EXPECT_FALSE(display.check());
  clock().advance(std::chrono::milliseconds(60));
  EXPECT_TRUE(display.check());
  label->setText("Changed again");
  EXPECT_FALSE(display.check());
  // Once it has settled, at the main loop's next look.
  driver.settle();
  EXPECT_EQ(display.generation(), first + 3);
  EXPECT_FALSE(display.check());
}

TEST_F(WebDisplayTest, FramesAreEncodedOncePerGenerationAndAnUnchangedScreenAnswers304) {
  auto frame = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png")); });
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->status, 200);
  EXPECT_EQ(frame->get_header_value("Content-Type"), "image/png");
  const std::string etag = frame->get_header_value("ETag");
  EXPECT_EQ(etag, "\"" + std::to_string(display.generation()) + "\"");
  auto image = platform::Image::imageWithData(platform::Bytes(frame->body.begin(), frame->body.end()));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 640);
  EXPECT_EQ(image->pixelHeight(), 960);
  // The root view's colour below the status bar and away from the controls.
  EXPECT_EQ(image->pixelAt(600, 900), 0xFF336699u);

  auto again = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png")); });
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get_header_value("ETag"), etag);
  auto unchanged = exchange([&](httplib::Client& c) {
    return c.Get(withToken("/frame.png"), httplib::Headers{{"If-None-Match", etag}});
  });
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->status, 304);
  EXPECT_TRUE(unchanged->body.empty());
  EXPECT_EQ(display.framesEncoded(), 1u);

  label->setText("Something else");
  runFor(WebDisplay::kAnimationFrameInterval);
  auto changed = exchange([&](httplib::Client& c) {
    return c.Get(withToken("/frame.png"), httplib::Headers{{"If-None-Match", etag}});
  });
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_NE(changed->get_header_value("ETag"), etag);
  EXPECT_EQ(display.framesEncoded(), 2u);
}

TEST_F(WebDisplayTest, AFrameAskedForInThousandsOfRangesIsSentWholeOnce) {
  auto plain = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png")); });
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->status, 200);
  std::string ranges = "bytes=0-";
  for (int i = 0; i < 2600; ++i) ranges += ",0-";
  auto ranged = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png"), {{"Range", ranges}}); });
  ASSERT_TRUE(ranged);
  EXPECT_EQ(ranged->status, 200);
  EXPECT_EQ(ranged->body, plain->body);
}

TEST_F(WebDisplayTest, ATapAtAButtonsPointFiresItsActionOnTheMainThread) {
  tapAt(80, 122);
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(tappedOnMain);
  EXPECT_EQ(driver.screenText(), (std::vector<std::string>{"Tapped", "Tap me"}));

  // A second pointer while the first is down is ignored; the first still taps.
  touch("down", 80, 122, 1);
  touch("down", 80, 122, 2);
  touch("up", 80, 122, 2);
  runUntilIdle();
  EXPECT_EQ(taps, 1);
  touch("up", 80, 122, 1);
  runUntilIdle();
  EXPECT_EQ(taps, 2);

  // Outside the button nothing fires.
  tapAt(250, 400);
  EXPECT_EQ(taps, 2);
}

TEST_F(WebDisplayTest, InputGoesWhereItLandsOnTheScreenAsItIsNow) {
  // The page still shows the button when the screen changes under it: the touch reaches what is there now.
  auto frame = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png")); });
  ASSERT_TRUE(frame);
  button->removeFromSuperview();
  int otherTaps = 0;
  auto other = std::make_shared<platform::Button>(Rect(0, 90, 320, 60));
  other->addTarget(this, platform::Selector("other", [&] { ++otherTaps; }), platform::ControlEventTouchUpInside);
  root->addSubview(other);
  tapAt(80, 122);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(otherTaps, 1);
}

// A screen the application turned to a landscape, shown on the page as the phone is held to read it: the
// picture whole (its far corners) and upright, and a tap on the page reaching the control it shows there.
TEST_F(WebDisplayTest, ALandscapeScreenIsSentWholeAndUprightAndTapsOnItReachItsControls) {
  struct Case {
    const char* name;
    double angle;   // the screen's turn over the whole portrait screen
    int statusBar;  // the status bar's orientation
    const char* orientation;
  };
  const Case cases[] = {
      {"turned by its shell, the interface staying portrait", M_PI / 2, 1, "landscapeRight"},
      {"turned the other way with the status bar", 3 * M_PI / 2, 4, "landscapeLeft"},
  };
  auto& app = platform::Application::sharedApplication();
  app.setStatusBarHidden(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.setStatusBarOrientation(c.statusBar);
    auto turned = std::make_shared<platform::View>(Rect(0, 0, 480, 320));
    turned->setBackgroundColor(Color::whiteColor());
    turned->setTransform(platform::AffineTransform::rotation(c.angle));
    turned->setCenter(platform::Point{160, 240});
    auto origin = std::make_shared<platform::View>(Rect(0, 0, 12, 12));
    origin->setBackgroundColor(Color::rgba(0, 0, 1));
    turned->addSubview(origin);
    auto far = std::make_shared<platform::View>(Rect(468, 308, 12, 12));
    far->setBackgroundColor(Color::rgba(1, 0, 0));
    turned->addSubview(far);
    int closeTaps = 0;
    auto close = std::make_shared<platform::Button>(Rect(400, 0, 80, 50));
    close->setTitle("关闭", platform::ControlStateNormal);
    close->addTarget(this, platform::Selector("close", [&] { ++closeTaps; }), platform::ControlEventTouchUpInside);
    turned->addSubview(close);
    window->addSubview(turned);
    runFor(WebDisplay::kAnimationFrameInterval);

    auto frame = exchange([&](httplib::Client& client) { return client.Get(withToken("/frame.png")); });
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->status, 200);
    EXPECT_EQ(frame->get_header_value("X-Screen-Size"), "480x320");
    EXPECT_EQ(frame->get_header_value("X-Screen-Orientation"), c.orientation);
    auto image = platform::Image::imageWithData(platform::Bytes(frame->body.begin(), frame->body.end()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 960);
    EXPECT_EQ(image->pixelHeight(), 640);
    EXPECT_EQ(image->pixelAt(6, 6), 0xFF0000FFu);
    EXPECT_EQ(image->pixelAt(954, 634), 0xFFFF0000u);

    // The close button at the picture's top right; beside it, nothing.
    tapAt(440, 25);
    EXPECT_EQ(closeTaps, 1);
    EXPECT_EQ(taps, 0);
    tapAt(300, 160);
    EXPECT_EQ(closeTaps, 1);
    EXPECT_EQ(taps, 0);

    turned->removeFromSuperview();
  }
  // Upright again: the portrait picture, and the portrait button where it is.
  app.setStatusBarOrientation(1);
  runFor(WebDisplay::kAnimationFrameInterval);
  auto frame = exchange([&](httplib::Client& client) { return client.Get(withToken("/frame.png")); });
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->get_header_value("X-Screen-Size"), "320x480");
  EXPECT_EQ(frame->get_header_value("X-Screen-Orientation"), "portrait");
  tapAt(80, 122);
  EXPECT_EQ(taps, 1);
}

class RecordingFieldDelegate : public platform::TextFieldDelegate {
 public:
  bool shouldChangeCharactersInRange(platform::TextField&, platform::Range, const std::string& text) override {
    changes.push_back(text);
    return true;
  }
  bool textFieldShouldReturn(platform::TextField&) override {
    ++returns;
    return true;
  }
  std::vector<std::string> changes;
  int returns = 0;
};

TEST_F(WebDisplayTest, TypingReachesTheEditingFieldThroughItsDelegate) {
  auto field = std::make_shared<platform::TextField>(Rect(20, 200, 280, 32));
  RecordingFieldDelegate delegate;
  field->setDelegate(&delegate);
  root->addSubview(field);
  driver.settle();

  // Typing with nothing editing goes nowhere.
  ASSERT_EQ(post(R"({"type":"text","text":"x"})"), 204);
  runUntilIdle();
  EXPECT_TRUE(delegate.changes.empty());

  tapAt(100, 216);
  ASSERT_TRUE(field->isFirstResponder());
  for (const char* body : {R"({"type":"text","text":"h"})", R"({"type":"text","text":"é"})",
                           R"({"type":"key","key":"backspace"})", R"({"type":"paste","text":"llo"})",
                           R"({"type":"key","key":"return"})"}) {
    ASSERT_EQ(post(body), 204) << body;
  }
  runUntilIdle();
  EXPECT_EQ(field->text(), "hllo");
  EXPECT_EQ(delegate.changes, (std::vector<std::string>{"h", "é", "", "llo"}));
  EXPECT_EQ(delegate.returns, 1);
  EXPECT_EQ(platform::Pasteboard::generalPasteboard().string(), std::optional<std::string>("llo"));
  field->setDelegate(nullptr);
}

TEST_F(WebDisplayTest, TheDeviceButtonsPostTheLifecycleNotifications) {
  auto& app = platform::Application::sharedApplication();
  app.becomeActive();
  std::vector<std::string> posted;
  for (const char* name :
       {platform::kApplicationWillResignActiveNotification, platform::kApplicationDidEnterBackgroundNotification,
        platform::kApplicationWillEnterForegroundNotification, platform::kApplicationDidBecomeActiveNotification,
        platform::kApplicationDidReceiveMemoryWarningNotification}) {
    platform::NotificationCenter::defaultCenter().addObserver(
        this, name, [&posted](const platform::Notification& n) { posted.push_back(n.name); });
  }
  struct Case {
    const char* button;
    std::vector<std::string> notifications;
    platform::ApplicationState state;
  };
  const std::vector<Case> cases = {
      {"home",
       {platform::kApplicationWillResignActiveNotification, platform::kApplicationDidEnterBackgroundNotification},
       platform::ApplicationState::Background},
      {"home", {}, platform::ApplicationState::Background},
      {"backgroundForeground",
       {platform::kApplicationWillEnterForegroundNotification, platform::kApplicationDidBecomeActiveNotification},
       platform::ApplicationState::Active},
      {"backgroundForeground",
       {platform::kApplicationWillResignActiveNotification, platform::kApplicationDidEnterBackgroundNotification},
       platform::ApplicationState::Background},
      {"memoryWarning", {platform::kApplicationDidReceiveMemoryWarningNotification},
       platform::ApplicationState::Background},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    posted.clear();
    ASSERT_EQ(post(std::string(R"({"type":"button","button":")") + c.button + "\"}"), 204);
    runUntilIdle();
    EXPECT_EQ(posted, c.notifications);
    EXPECT_EQ(app.applicationState(), c.state);
  }
  platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(WebDisplayTest, OversizedBodiesAndMalformedEventsAreRefused) {
  kivotest::LogCapture log;
  const std::string big = R"({"type":"paste","text":")" + std::string(WebDisplay::kMaxBodyBytes, 'a') + "\"}";
  EXPECT_EQ(post(big), 413);
  const std::string fits = R"({"type":"paste","text":")" + std::string(WebDisplay::kMaxBodyBytes - 30, 'a') + "\"}";
  EXPECT_EQ(post(fits), 204);
  for (const char* body : {"", "{", "[]", "null", R"({"type":"touch","phase":"down","pointer":1,"x":5})",
                           R"({"type":"touch","phase":"down","pointer":1,"x":5,"y":1e9})",
                           R"({"type":"touch","phase":"press","pointer":1,"x":5,"y":5})",
                           R"({"type":"touch","phase":"down","pointer":true,"x":5,"y":5})",
                           R"({"type":"text","text":""})", R"({"type":"text","text":"a\u0007"})",
                           R"({"type":"key","key":"escape"})", R"({"type":"button","button":"power"})",
                           R"({"type":"shake"})"}) {
    EXPECT_EQ(post(body), 400) << body;
  }
  int refusals = 0;
  for (const auto& line : log.lines()) refusals += line.find("refused a malformed input event") != std::string::npos;
  EXPECT_EQ(refusals, 1);
}

// A plain socket to the display that has sent `bytes`. A narrow one holds little of what it has not read (a
// small receive buffer), and so does the display's end of it while it reads nothing, as on a slow link
// (small segments: on loopback's large ones that end would take megabytes at once).
int connectedAndSent(int port, const std::string& bytes, bool narrow = false) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (narrow) {
    const int buffer = 4096, segment = 536;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    (void)!write(fd, bytes.data(), bytes.size());
  return fd;
}

// A plain socket to the display that has sent its requests, and what comes back.
struct Answers {
  explicit Answers(int connected) : fd(connected) {}
  ~Answers() { close(fd); }
  Answers(const Answers&) = delete;
  Answers& operator=(const Answers&) = delete;
  // Reads until the text has come at or after `from` (or the stream ends, or the generous bound passes);
  // what was read.
  std::string readUntil(const std::string& text, size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[512];
    while (received.find(text, from) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd p{fd, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        ended = n == 0;
        break;
      }
      received.append(buffer, static_cast<size_t>(n));
    }
    return received;
  }
  // Reads until the server ends the stream (or the generous bound passes); whether it did.
  bool readToEnd() {
    readUntil(std::string(1, '\0'));
    return ended;
  }
  int fd = -1;
  std::string received;
  bool ended = false;
};

// Opens an event stream on a plain socket and answers the first part of what comes back.
struct EventStream : Answers {
  // `page`: the page's name for its stream (none when empty); `narrow`: on a narrow connection.
  explicit EventStream(int port, const std::string& token, const std::string& page = "", bool narrow = false)
      : Answers(connectedAndSent(port,
                                 "GET /events?token=" + token + (page.empty() ? "" : "&page=" + page) +
                                     " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                 narrow)) {}
};

// A connection that sends a request's head and keeps its body back.
struct StalledUpload {
  StalledUpload(int port, const std::string& target, size_t declared)
      : fd(connectedAndSent(port, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                      std::to_string(declared) + "\r\n\r\n")) {}
  ~StalledUpload() { close(fd); }
  int fd = -1;
};

TEST_F(WebDisplayTest, UploadsWhoseBodiesNeverComeLeaveThePageAnsweringWithinASecond) {
  ASSERT_EQ(exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png")); })->status, 200);
  std::vector<std::unique_ptr<StalledUpload>> stalled;
  for (size_t i = 0; i < 2 * platform::pagelimits::kThreads; ++i) {
    const char* route = i % 3 == 0 ? "/input" : i % 3 == 1 ? "/camera" : "/microphone";
    stalled.push_back(std::make_unique<StalledUpload>(display.port(), withToken(route), 1000));
  }
  auto timed = [&](const char* what, const std::function<httplib::Result(httplib::Client&)>& call, int status) {
    const auto began = std::chrono::steady_clock::now();
    auto result = exchange(call);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1)) << what;
    ASSERT_TRUE(result) << what;
    EXPECT_EQ(result->status, status) << what;
  };
  timed("the page", [&](httplib::Client& c) { return c.Get(withToken("/")); }, 200);
  timed("a frame", [&](httplib::Client& c) { return c.Get(withToken("/frame.png")); }, 200);
  timed("an input event", [&](httplib::Client& c) {
    return c.Post(withToken("/input"), R"({"type":"touch","phase":"down","pointer":1,"x":5,"y":5})",
                  "application/json");
  }, 204);
}

TEST_F(WebDisplayTest, TheEventStreamNamesNewGenerationsAndAFifthPageEndsTheOldestOfFour) {
  // Four pages that read no further than their first generation keep no further page out.
  const std::string current = "data: " + std::to_string(display.generation()) + "\n\n";
  std::vector<std::unique_ptr<EventStream>> pages;
  for (size_t i = 0; i < WebDisplay::kMaxPages; ++i) {
    pages.push_back(std::make_unique<EventStream>(display.port(), display.token()));
    const std::string got = pages.back()->readUntil(current);
    EXPECT_NE(got.find("200 OK"), std::string::npos) << got;
  }
  auto fifth = std::make_unique<EventStream>(display.port(), display.token());
  std::string got = fifth->readUntil(current);
  EXPECT_NE(got.find("200 OK"), std::string::npos) << got;
  EXPECT_NE(got.find("text/event-stream"), std::string::npos) << got;
  EXPECT_NE(got.find(current), std::string::npos) << got;
  EXPECT_TRUE(pages.front()->readToEnd());
  pages.front() = std::move(fifth);

  label->setText("Next");
  ASSERT_TRUE(display.check());
  const std::string next = "data: " + std::to_string(display.generation()) + "\n\n";
  for (auto& page : pages) {
    EXPECT_NE(page->readUntil(next).find(next), std::string::npos);
    EXPECT_FALSE(page->ended);
  }
}

// A page ended to make room is told so as its stream's last word; coming back by itself under the same name
// it is told again and takes no page's place; a page under a new name (a reload, or the person taking the
// screen back there) ends the oldest in turn.
TEST_F(WebDisplayTest, APageEndedToMakeRoomIsToldSoAndStaysEnded) {
  const std::string current = "data: " + std::to_string(display.generation()) + "\n\n";
  const std::string replaced = "event: replaced\ndata: ";
  std::vector<std::unique_ptr<EventStream>> pages;
  for (size_t i = 0; i < WebDisplay::kMaxPages; ++i) {
    pages.push_back(std::make_unique<EventStream>(display.port(), display.token(), "page" + std::to_string(i)));
    ASSERT_NE(pages.back()->readUntil(current).find(current), std::string::npos);
  }
  auto newer = std::make_unique<EventStream>(display.port(), display.token(), "newer");
  ASSERT_NE(newer->readUntil(current).find(current), std::string::npos);
  EventStream& first = *pages.front();
  EXPECT_NE(first.readUntil(replaced).find(replaced), std::string::npos) << first.received;
  EXPECT_TRUE(first.readToEnd());
  pages.front() = std::move(newer);

  // It comes back by itself: told again at once, and the four pages keep their places.
  EventStream again(display.port(), display.token(), "page0");
  EXPECT_NE(again.readUntil(replaced).find(replaced), std::string::npos) << again.received;
  EXPECT_EQ(again.received.find(current), std::string::npos) << again.received;
  label->setText("Next");
  ASSERT_TRUE(display.check());
  const std::string next = "data: " + std::to_string(display.generation()) + "\n\n";
  for (auto& page : pages) {
    const size_t from = page->received.size();
    EXPECT_NE(page->readUntil(next, from).find(next, from), std::string::npos) << page->received;
    EXPECT_EQ(page->received.find(replaced), std::string::npos) << page->received;
    EXPECT_FALSE(page->ended);
  }

  // Taken back there, under a new name: the oldest of the four gives way.
  EventStream back(display.port(), display.token(), "takenBack");
  EXPECT_NE(back.readUntil(next).find(next), std::string::npos) << back.received;
  EXPECT_NE(pages[1]->readUntil(replaced).find(replaced), std::string::npos) << pages[1]->received;
  EXPECT_TRUE(pages[1]->readToEnd());
}

TEST_F(WebDisplayTest, AClosedStreamFreesItsPlaceAtOnce) {
  const std::string current = "data: " + std::to_string(display.generation()) + "\n\n";
  std::vector<std::unique_ptr<EventStream>> pages;
  for (size_t i = 0; i < WebDisplay::kMaxPages; ++i) {
    pages.push_back(std::make_unique<EventStream>(display.port(), display.token()));
    ASSERT_NE(pages.back()->readUntil(current).find(current), std::string::npos);
  }
  // Closed in the middle of a heartbeat's wait: the new page takes its place, and no open page is ended.
  pages.erase(pages.begin() + 1);
  pages.push_back(std::make_unique<EventStream>(display.port(), display.token()));
  const std::string got = pages.back()->readUntil(current);
  EXPECT_NE(got.find("200 OK"), std::string::npos) << got;
  label->setText("Next");
  ASSERT_TRUE(display.check());
  const std::string next = "data: " + std::to_string(display.generation()) + "\n\n";
  for (auto& page : pages) {
    EXPECT_NE(page->readUntil(next).find(next), std::string::npos) << page->received;
    EXPECT_FALSE(page->ended);
  }
}

// A page on a narrow connection that reads nothing while the screen changes again and again: once a write
// of its stream does not go whole, the stream waits for the page, which is then told the newest generation
// instead of each one, and the stream goes on.
TEST_F(WebDisplayTest, AStreamItsPageDoesNotReadTellsItTheNewestGenerationOnceReadNotEachOne) {
  display.stop();
  platform::PageServerLimits limits;
  limits.streamBytes = 64 * 1024;            // what the changes would queue is many times this
  limits.write = std::chrono::seconds(600);  // the page is slow, not gone
  WebDisplay narrow(limits);
  ASSERT_TRUE(narrow.start(0));
  EventStream page(narrow.port(), narrow.token(), "", true);
  ASSERT_TRUE(runUntil([&] { return narrow.framesEncoded() >= 1; }, std::chrono::seconds(10)));
  const uint64_t first = narrow.generation();
  page.readUntil("event: frame\ndata: " + std::to_string(first) + "\n\n");
  // Each change is a new text, its update carried by the stream; it is encoded before the next comes.
  constexpr int kChanges = 200;
  for (int i = 0; i < kChanges; ++i) {
    const uint64_t encoded = narrow.framesEncoded();
    label->setText("Change " + std::to_string(i) + std::string(size_t(i % 7), '#') + " of many");
    ASSERT_TRUE(narrow.check());
    // (None is made once no page follows the stream.)
    ASSERT_TRUE(runUntil([&] { return narrow.framesEncoded() > encoded; }, std::chrono::seconds(10)))
        << "change " << i << ": the page's stream was ended";
  }
  const std::string newest = "event: frame\ndata: " + std::to_string(narrow.generation()) + "\n";
  EXPECT_NE(page.readUntil(newest).find(newest), std::string::npos) << page.received.size();
  EXPECT_FALSE(page.ended);
  int told = 0;
  for (size_t at = page.received.find("event: frame\n"); at != std::string::npos;
       at = page.received.find("event: frame\n", at + 1))
    ++told;
  EXPECT_LT(told, kChanges / 2);
  // It goes on: the next change is told too.
  label->setText("After");
  ASSERT_TRUE(narrow.check());
  const std::string after = "data: " + std::to_string(narrow.generation()) + "\n\n";
  const size_t from = page.received.size();
  EXPECT_NE(page.readUntil(after, from).find(after, from), std::string::npos);
}

TEST_F(WebDisplayTest, FortyQuickReloadsAreAllServed) {
  const std::string current = "data: " + std::to_string(display.generation()) + "\n\n";
  for (int reload = 0; reload < 40; ++reload) {
    EventStream page(display.port(), display.token());
    const std::string got = page.readUntil(current);
    ASSERT_NE(got.find("200 OK"), std::string::npos) << reload << ": " << got;
    ASSERT_NE(got.find(current), std::string::npos) << reload << ": " << got;
  }
}

// Decodes a frame's body (nullptr for an empty one).
std::shared_ptr<platform::Image> decoded(const httplib::Result& frame) {
  return platform::Image::imageWithData(platform::Bytes(frame->body.begin(), frame->body.end()));
}

// Draws an update's picture over a whole frame at its region.
std::shared_ptr<platform::Image> drawnOver(const platform::Image& whole, const platform::Image& part, int x, int y) {
  platform::Bytes pixels = whole.pixels();
  const int w = whole.pixelWidth();
  for (int r = 0; r < part.pixelHeight(); ++r)
    for (int c = 0; c < part.pixelWidth(); ++c) {
      const uint32_t px = part.pixelAt(c, r);
      std::memcpy(&pixels[(size_t(y + r) * size_t(w) + size_t(x + c)) * 4], &px, 4);
    }
  return platform::Image::imageWithPixels(whole.format(), w, whole.pixelHeight(), std::move(pixels));
}

// An update's region ("X-Frame-Region"), which must lie inside x0..x1 x y0..y1 (pixels).
platform::FrameRegion regionInside(const httplib::Result& update, int x0, int y0, int x1, int y1) {
  platform::FrameRegion r;
  const std::string text = update->get_header_value("X-Frame-Region");
  EXPECT_EQ(std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height), 4) << text;
  EXPECT_FALSE(r.isEmpty()) << text;
  EXPECT_GE(r.x, x0) << text;
  EXPECT_GE(r.y, y0) << text;
  EXPECT_LE(r.x + r.width, x1) << text;
  EXPECT_LE(r.y + r.height, y1) << text;
  return r;
}

bool sameColours(const platform::Image& a, const platform::Image& b) {
  if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return false;
  for (int y = 0; y < a.pixelHeight(); ++y)
    for (int x = 0; x < a.pixelWidth(); ++x)
      if ((a.pixelAt(x, y) & 0xFFFFFF) != (b.pixelAt(x, y) & 0xFFFFFF)) return false;
  return true;
}

// With a page on the event stream, a change is drawn and encoded before anyone asks, announced as a ready
// frame, and sent as the region it changed over the generation the page shows; drawn there, it gives the
// whole frame. A page naming a generation that is not kept gets the whole frame.
TEST_F(WebDisplayTest, APageOnTheStreamIsToldOfReadyFramesAndGetsTheRegionThatChanged) {
  EventStream page(display.port(), display.token());
  const uint64_t first = display.generation();
  ASSERT_TRUE(runUntil([&] { return display.framesEncoded() >= 1; }, std::chrono::seconds(10)));
  page.readUntil("event: frame\ndata: " + std::to_string(first) + "\n\n");
  auto whole = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png?since=0")); });
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->get_header_value("X-Frame-Base"), "0");
  EXPECT_EQ(whole->get_header_value("X-Frame-Region"), "0,0,640,960");
  auto before = decoded(whole);
  ASSERT_TRUE(before);
  const uint64_t encoded = display.framesEncoded();

  label->setText("Tapped");
  ASSERT_TRUE(display.check());
  const uint64_t next = display.generation();
  // Made without a request.
  ASSERT_TRUE(runUntil([&] { return display.framesEncoded() > encoded; }, std::chrono::seconds(10)));
  // Announced with the update itself: what it is drawn over, where, and its bytes.
  const std::string announced = "event: frame\ndata: " + std::to_string(next) + "\ndata: ";
  const size_t at = page.readUntil(announced).find(announced);
  ASSERT_NE(at, std::string::npos);
  const size_t end = page.readUntil("\n\n", at).find("\n\n", at);
  ASSERT_NE(end, std::string::npos);
  const std::string carried = page.received.substr(at + announced.size(), end - at - announced.size());
  const size_t lineEnd = carried.find("\ndata: ");
  ASSERT_NE(lineEnd, std::string::npos);

  const std::string since = "/frame.png?since=" + std::to_string(first);
  auto update = exchange([&](httplib::Client& c) { return c.Get(withToken(since)); });
  ASSERT_TRUE(update);
  ASSERT_EQ(update->status, 200);
  EXPECT_EQ(update->get_header_value("ETag"), "\"" + std::to_string(next) + "\"");
  EXPECT_EQ(update->get_header_value("X-Frame-Base"), std::to_string(first));
  EXPECT_EQ(carried.substr(0, lineEnd), std::to_string(first) + " " + update->get_header_value("X-Frame-Region") + " png");
  const std::string text = carried.substr(lineEnd + 7);
  std::string bytes(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  ASSERT_GT(length, 0);
  bytes.resize(static_cast<size_t>(length) - std::count(text.end() - 2, text.end(), '='));
  EXPECT_EQ(bytes, update->body);
  // Inside the label's frame (20, 40, 280 x 30 points at twice that).
  const auto [x, y, w, h] = regionInside(update, 40, 80, 600, 140);
  auto part = decoded(update);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->pixelWidth(), w);
  EXPECT_EQ(part->pixelHeight(), h);
  EXPECT_EQ(display.framesEncoded(), encoded + 1);  // served as it was made

  auto now = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png")); });
  ASSERT_TRUE(now);
  EXPECT_EQ(now->get_header_value("X-Frame-Base"), "0");
  auto after = decoded(now);
  ASSERT_TRUE(after);
  EXPECT_FALSE(sameColours(*before, *after));
  EXPECT_TRUE(sameColours(*drawnOver(*before, *part, x, y), *after));

  // The generation shown: nothing to draw. One never made: the whole frame.
  auto same = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png?since=" + std::to_string(next))); });
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 200);
  EXPECT_EQ(same->get_header_value("X-Frame-Region"), "0,0,0,0");
  EXPECT_TRUE(same->body.empty());
  for (const std::string& unknown : {std::to_string(next + 5), std::string("x1"), std::string("99999999999999999999999")}) {
    auto fallback = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png?since=" + unknown)); });
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->get_header_value("X-Frame-Base"), "0") << unknown;
    EXPECT_EQ(fallback->get_header_value("X-Frame-Region"), "0,0,640,960") << unknown;
  }
}

// A view that counts how often it draws.
class CountingView : public platform::View {
 public:
  using View::View;
  void drawRect(platform::GraphicsContext&, const Rect&) override { ++draws; }
  int draws = 0;
};

// A new video picture alone is drawn inside its view (as far as the view that holds it shows it) over the
// last drawing, under what lies over the video and without what the video's opaque holder covers; what the
// page gets stays the whole screen as drawn anew, pixel for pixel.
TEST_F(WebDisplayTest, AVideoPictureAloneIsDrawnInsideItsViewAndTheFrameStaysTheWholeScreen) {
  // Under the holder, and beside it where the video view reaches past the holder that cuts it.
  auto under = std::make_shared<CountingView>(Rect(60, 220, 100, 100));
  auto beside = std::make_shared<CountingView>(Rect(60, 150, 100, 40));
  root->addSubview(under);
  root->addSubview(beside);
  auto holder = std::make_shared<platform::View>(Rect(40.5f, 200, 240, 180));
  holder->setBackgroundColor(Color::black());
  holder->setClipsToBounds(true);
  root->addSubview(holder);
  auto surface = std::make_shared<platform::PictureSurface>();
  holder->addSubview(std::make_shared<platform::SurfaceView>(Rect(0, -60, 240, 360), surface));
  auto over = std::make_shared<platform::Label>(Rect(60, 260, 200, 30));
  over->setText("Over the video");
  over->setTextColor(Color::whiteColor());
  root->addSubview(over);
  EventStream page(display.port(), display.token());
  ASSERT_TRUE(display.check());
  ASSERT_TRUE(runUntil([&] { return display.framesEncoded() >= 1; }, std::chrono::seconds(10)));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    platform::Bytes pixels(size_t(120) * 90 * 4);
    for (size_t at = 0; at < pixels.size(); at += 4) {
      pixels[at] = uint8_t(40 * i + at % 200);
      pixels[at + 1] = uint8_t(90 + 30 * i);
      pixels[at + 2] = uint8_t(200 - 40 * i);
      pixels[at + 3] = 255;
    }
    surface->present(platform::Image::imageWithPixels(platform::Image::Format::Rgb24, 120, 90, std::move(pixels)));
    const uint64_t before = display.generation();
    const uint64_t encoded = display.framesEncoded();
    under->draws = beside->draws = 0;
    ASSERT_TRUE(display.check());
    ASSERT_TRUE(runUntil([&] { return display.framesEncoded() > encoded; }, std::chrono::seconds(10)));
    EXPECT_EQ(under->draws, 0);
    EXPECT_EQ(beside->draws, 0);
    auto update = exchange([&](httplib::Client& c) {
      return c.Get(withToken("/frame.png?since=" + std::to_string(before)));
    });
    ASSERT_TRUE(update);
    EXPECT_EQ(update->get_header_value("X-Frame-Base"), std::to_string(before));
    regionInside(update, 81, 400, 561, 760);  // the holder's frame
    auto whole = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png")); });
    ASSERT_TRUE(whole);
    auto shown = decoded(whole);
    ASSERT_TRUE(shown);
    auto drawn = platform::renderShownScreen(platform::InterfaceOrientation::Portrait);
    EXPECT_TRUE(sameColours(*shown, *drawn));
  }
  // Anything else that changes is drawn whole again: the text over the video.
  over->setText("Changed over the video");
  const uint64_t encoded = display.framesEncoded();
  ASSERT_TRUE(display.check());
  ASSERT_TRUE(runUntil([&] { return display.framesEncoded() > encoded; }, std::chrono::seconds(10)));
  auto whole = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png")); });
  ASSERT_TRUE(whole);
  EXPECT_TRUE(sameColours(*decoded(whole), *platform::renderShownScreen(platform::InterfaceOrientation::Portrait)));
}

// A page that follows the stream gets a change of video pictures alone (of any kind of video view) as JPEG,
// and a change over them so too; a change beside them goes as PNG alone, the pictures left as they went;
// once the screen has stood still all that went as JPEG goes again as compressed PNG, so that the page,
// drawing update over update, ends with the screen exactly as drawn.
// The video view of a kind of its own, as a call's or a room's is.
class StageVideoView : public platform::SurfaceView {
 public:
  using SurfaceView::SurfaceView;
  std::string className() const override { return "StageVideoView"; }
};

TEST_F(WebDisplayTest, VideoPicturesGoAsJpegAndTheScreenThenExactlyAsCompressedPng) {
  auto surface = std::make_shared<platform::PictureSurface>();
  root->addSubview(std::make_shared<StageVideoView>(Rect(40, 200, 240, 180), surface));
  auto over = std::make_shared<platform::Label>(Rect(60, 340, 200, 30));  // over the video, as a room's count
  over->setText("Over the video");
  over->setTextColor(Color::whiteColor());
  root->addSubview(over);
  // A camera's picture: a soft gradient with a bright square that moves.
  auto present = [&](int n) {
    constexpr int kW = 120, kH = 90;
    platform::Bytes pixels(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = &pixels[(size_t(y) * kW + x) * 4];
        const bool square = x >= 10 + 7 * n && x < 30 + 7 * n && y >= 20 && y < 40;
        p[0] = square ? 240 : uint8_t(30 + x + y / 2);
        p[1] = square ? 240 : uint8_t(60 + y + 5 * n);
        p[2] = square ? 240 : uint8_t(200 - x / 2 - y / 3);
        p[3] = 255;
      }
    surface->present(platform::Image::imageWithPixels(platform::Image::Format::Rgb24, kW, kH, std::move(pixels)));
  };
  EventStream stream(display.port(), display.token());
  ASSERT_TRUE(display.check());
  ASSERT_TRUE(runUntil([&] { return display.framesEncoded() >= 1; }, std::chrono::seconds(10)));
  auto first = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png")); });
  ASSERT_TRUE(first);
  std::shared_ptr<platform::Image> page = decoded(first);
  ASSERT_TRUE(page);
  uint64_t shown = std::stoull(first->get_header_value("ETag").substr(1));
  // The page's next frame: what changed since the one it shows, drawn over it; its region and bytes.
  platform::FrameRegion region;
  size_t bytes = 0;
  auto next = [&](const char* type) {
    const uint64_t encoded = display.framesEncoded();
    ASSERT_TRUE(display.check());
    ASSERT_TRUE(runUntil([&] { return display.framesEncoded() > encoded; }, std::chrono::seconds(10)));
    auto update = exchange([&](httplib::Client& c) {
      return c.Get(withToken("/frame.png?since=" + std::to_string(shown)));
    });
    ASSERT_TRUE(update);
    EXPECT_EQ(update->get_header_value("X-Frame-Base"), std::to_string(shown));
    EXPECT_EQ(update->get_header_value("Content-Type"), type);
    region = regionInside(update, 0, 0, 640, 960);
    bytes = update->body.size();
    auto part = decoded(update);
    ASSERT_TRUE(part);
    page = drawnOver(*page, *part, region.x, region.y);
    shown = std::stoull(update->get_header_value("ETag").substr(1));
  };
  auto exact = [&] { return sameColours(*page, *platform::renderShownScreen(platform::InterfaceOrientation::Portrait)); };
  auto stoodStill = [&] { clock().advance(std::chrono::microseconds(int64_t(WebDisplay::kExactPictureDelay * 1e6))); };
  const platform::FrameRegion video{80, 400, 480, 360};

  present(1);
  next("image/jpeg");
  EXPECT_TRUE(holds(video, region));
  EXPECT_FALSE(exact());  // lossy, and only inside the video's view
  // A change beside the pictures, drawn with a new picture, goes alone as PNG: the label, not the video.
  label->setText("Beside the video");
  present(2);
  next("image/png");
  EXPECT_TRUE(holds({40, 80, 560, 60}, region));
  EXPECT_FALSE(exact());
  // A change over them goes as they do.
  present(3);
  next("image/jpeg");
  over->setText("Still over the video");
  next("image/jpeg");
  EXPECT_TRUE(holds(video, region));
  EXPECT_FALSE(display.check());  // the pictures have not stood still yet
  // Once they stand still, all that went as JPEG goes exactly, compressed: far below its stored size.
  stoodStill();
  next("image/png");
  EXPECT_TRUE(exact());
  EXPECT_TRUE(holds(video, region));
  EXPECT_LT(bytes, size_t(region.width) * size_t(region.height) * 3 / 4);
  stoodStill();
  EXPECT_FALSE(display.check());  // sent exactly once

  // With nothing sent lossy, a change beside the video goes as before.
  label->setText("Beside the video again");
  next("image/png");
  EXPECT_TRUE(exact());
  // Another screen over pictures sent as JPEG goes exactly at once.
  present(4);
  next("image/jpeg");
  auto sheet = std::make_shared<platform::View>(Rect(0, 100, 320, 380));
  sheet->setBackgroundColor(Color::rgba(0.9f, 0.9f, 0.8f));
  root->addSubview(sheet);
  next("image/png");
  EXPECT_TRUE(exact());
  stoodStill();
  EXPECT_FALSE(display.check());  // nothing left to send again
}

// Pictures sent as JPEG are covered exactly by the display itself once the screen has stood still, whatever
// came after them (a change beside them, which goes alone as PNG; a change over them, which goes as JPEG too)
// and whether the look for the cover comes before the encoder has them or after it has published them: the
// page that drew them ends with the screen exactly as drawn, and no cover is owed.
TEST_F(WebDisplayTest, PicturesSentAsJpegAreCoveredByTheDisplayOnceTheyStandStillWhateverCameAfter) {
  auto surface = std::make_shared<platform::PictureSurface>();
  root->addSubview(std::make_shared<platform::SurfaceView>(Rect(40, 200, 240, 180), surface));
  auto over = std::make_shared<platform::Label>(Rect(60, 340, 200, 30));
  over->setText("Over the video");
  over->setTextColor(Color::whiteColor());
  root->addSubview(over);
  int presented = 0;
  auto present = [&] {
    constexpr int kW = 120, kH = 90;
    const int n = ++presented;
    platform::Bytes pixels(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = &pixels[(size_t(y) * kW + x) * 4];
        const bool square = x >= 10 + 7 * n && x < 30 + 7 * n && y >= 20 && y < 40;
        p[0] = square ? 240 : uint8_t(30 + x + y / 2);
        p[1] = square ? 240 : uint8_t(60 + y + 5 * n);
        p[2] = square ? 240 : uint8_t(200 - x / 2 - y / 3);
        p[3] = 255;
      }
    surface->present(platform::Image::imageWithPixels(platform::Image::Format::Rgb24, kW, kH, std::move(pixels)));
  };
  kivotest::PageFollower page(display.port(), display.token());
  auto shows = [&](uint64_t generation) {
    return runUntil([&] { return page.shown() >= generation; }, std::chrono::seconds(10));
  };
  auto exact = [&] {
    return kivotest::differingPixels(*page.composed(),
                                     *platform::renderShownScreen(platform::InterfaceOrientation::Portrait)) == 0;
  };
  const auto standStill = std::chrono::microseconds(int64_t(WebDisplay::kExactPictureDelay * 1e6));
  ASSERT_TRUE(display.check());
  ASSERT_TRUE(shows(display.generation()));

  struct Case {
    const char* name;
    bool lookBeforeTheEncoder;            // the pictures have stood still before their drawing is encoded
    std::function<void()> afterPictures;  // a change a moment after the pictures, before they stand still
  };
  const std::vector<Case> cases = {
      {"the look before the encoder has them", true, nullptr},
      {"published before the look", false, nullptr},
      {"a change beside them", false, [&] { label->setText("Beside the video " + std::to_string(presented)); }},
      {"a change over them", false, [&] { over->setText("Over the video " + std::to_string(presented)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    present();
    ASSERT_TRUE(display.check());
    uint64_t last = display.generation();
    if (c.lookBeforeTheEncoder) {
      // The drawing is made on the main loop once the time to cover it has come: the look made with it finds
      // nothing published yet.
      clock().advance(standStill);
      runUntilIdle();
    } else {
      ASSERT_TRUE(shows(display.generation()));
      EXPECT_FALSE(exact());
      EXPECT_TRUE(display.coverOwed());
      if (c.afterPictures) {
        clock().advance(standStill / 2);
        c.afterPictures();
        ASSERT_TRUE(display.check());
        last = display.generation();
        ASSERT_TRUE(shows(last));
        EXPECT_FALSE(exact());
        EXPECT_TRUE(display.coverOwed());
      }
    }
    // The display's own looks, as time passes: the cover begins once the pictures have stood still.
    runFor(1);
    ASSERT_TRUE(runUntil([&] { return display.generation() > last && page.shown() == display.generation() &&
                                      !display.coverOwed(); },
                         std::chrono::seconds(10)));
    EXPECT_TRUE(exact());
  }
  EXPECT_EQ(page.outOfStep(), 0);
}

// Only what a change can reach is drawn anew over the last drawing; the frame the page gets is still the
// screen drawn whole, pixel for pixel, after every kind of change: a text, a view that moves, comes, goes or
// hides with what it holds outside its frame, an opacity, a scrolled offset, a turn, an image drawn past its
// view, a shadow, and views drawn in another order.
TEST_F(WebDisplayTest, EveryKindOfChangeDrawnOverTheLastGivesTheScreenAsDrawnWhole) {
  auto holder = std::make_shared<platform::View>(Rect(200, 300, 40, 40));
  holder->setBackgroundColor(Color::rgba(0.9f, 0.8f, 0.1f));
  auto outside = std::make_shared<platform::View>(Rect(-150, 60, 60, 50));  // drawn outside its holder
  outside->setBackgroundColor(Color::rgba(0.1f, 0.8f, 0.3f));
  holder->addSubview(outside);
  root->addSubview(holder);
  auto under = std::make_shared<platform::View>(Rect(30, 200, 100, 60));
  under->setBackgroundColor(Color::rgba(0.8f, 0.1f, 0.1f));
  auto top = std::make_shared<platform::View>(Rect(80, 230, 100, 60));
  top->setBackgroundColor(Color::rgba(0.1f, 0.1f, 0.8f));
  root->addSubview(under);
  root->addSubview(top);
  platform::Bytes tall(size_t(20) * 80 * 4, 0xC0);
  auto picture = std::make_shared<platform::ImageView>(Rect(250, 150, 40, 20));
  picture->setContentMode(platform::ContentMode::ScaleAspectFill);  // 40 x 160 points, past its frame
  picture->setImage(platform::Image::imageWithPixels(platform::Image::Format::Rgb24, 20, 80, std::move(tall)));
  root->addSubview(picture);
  auto shadowed = std::make_shared<platform::View>(Rect(200, 420, 60, 30));
  shadowed->setBackgroundColor(Color::whiteColor());
  shadowed->layer().shadowOpacity = 0.8f;
  shadowed->layer().shadowRadius = 4;
  shadowed->layer().shadowOffset = {6, 6};
  root->addSubview(shadowed);

  EventStream page(display.port(), display.token());
  ASSERT_TRUE(display.check());
  ASSERT_TRUE(runUntil([&] { return display.framesEncoded() >= 1; }, std::chrono::seconds(10)));
  auto added = std::make_shared<platform::View>(Rect(10, 380, 50, 50));
  added->setBackgroundColor(Color::rgba(0.5f, 0.2f, 0.7f));
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"text", [&] { label->setText("Tapped"); }},
      {"moved", [&] { button->setFrame(Rect(60, 110, 120, 44)); }},
      {"came", [&] { root->addSubview(added); }},
      {"went", [&] { added->removeFromSuperview(); }},
      {"holder hidden", [&] { holder->setHidden(true); }},
      {"holder shown", [&] { holder->setHidden(false); }},
      {"holder faded", [&] { holder->setAlpha(0.4f); }},
      {"holder scrolled", [&] { holder->setBounds(Rect(10, -20, 40, 40)); }},
      {"holder turned", [&] { holder->setTransform(platform::AffineTransform::rotation(0.5f)); }},
      {"image gone", [&] { picture->setImage(nullptr); }},
      {"shadow's view moved", [&] { shadowed->setFrame(Rect(150, 470, 60, 30)); }},
      {"order", [&] { root->bringSubviewToFront(under.get()); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    change();
    const uint64_t encoded = display.framesEncoded();
    ASSERT_TRUE(display.check());
    ASSERT_TRUE(runUntil([&] { return display.framesEncoded() > encoded; }, std::chrono::seconds(10)));
    auto whole = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png")); });
    ASSERT_TRUE(whole);
    auto shown = decoded(whole);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(sameColours(*shown, *platform::renderShownScreen(platform::InterfaceOrientation::Portrait)));
  }
}

// The display is told of what views mark: the marks of a turn are looked at once, and a still screen makes
// no generation and draws nothing however long it stays so.
TEST_F(WebDisplayTest, MarksAreLookedAtOnceATurnAndAStillScreenCostsNothing) {
  runUntilIdle();
  const uint64_t still = display.generation();
  // Short of the status bar's next minute, which is news.
  const double toNextMinute = 60 - double(platform::Clock::current().wallMicros() % 60000000) / 1e6;
  runFor(std::min(2.0, toNextMinute - 0.1));
  EXPECT_EQ(display.generation(), still);
  label->setText("One");
  label->setTextColor(Color::rgba(1, 0, 0));
  button->setBackgroundImage(platform::Image::imageWithPixels(platform::Image::Format::Rgb24, 2, 2,
                                                              platform::Bytes(12, 0x80)),
                             platform::ControlStateNormal);
  runUntilIdle();
  EXPECT_EQ(display.generation(), still + 1);
}

// A change after a quiet spell goes at once, also one that starts an animation; while the animation runs, the
// next follows one animation frame after it, without another look being asked for.
TEST_F(WebDisplayTest, TheFirstChangeGoesAtOnceAndAnAnimationsChangesFollowAFrameApart) {
  runUntilIdle();
  clock().advance(std::chrono::milliseconds(100));
  const uint64_t quiet = display.generation();
  platform::Animations::animateWithDuration(0.5, [&] { button->setAlpha(0.5f); });
  runUntilIdle();
  EXPECT_EQ(display.generation(), quiet + 1);
  label->setText("While it runs");
  runUntilIdle();
  EXPECT_EQ(display.generation(), quiet + 1);
  runFor(WebDisplay::kAnimationFrameInterval);
  EXPECT_EQ(display.generation(), quiet + 2);
}

// A page told that a frame is ready gets it at once, though a newer generation began and waits for the main
// loop to draw it.
TEST_F(WebDisplayTest, AFrameToldReadyIsSentWithoutWaitingForTheGenerationBeingDrawn) {
  EventStream stream(display.port(), display.token());
  label->setText("Shown");
  ASSERT_TRUE(display.check());
  ASSERT_TRUE(runUntil([&] { return display.framesEncoded() >= 1; }, std::chrono::seconds(10)));
  const uint64_t ready = display.generation();
  label->setText("Drawn later");
  ASSERT_TRUE(display.check());  // its drawing is queued on the main loop, which does not turn here
  httplib::Client client("127.0.0.1", display.port());
  client.set_read_timeout(10);
  auto answer = std::async(std::launch::async, [&] {
    return client.Get(withToken("/frame.png?ready=" + std::to_string(ready)));
  });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto frame = answer.get();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->status, 200);
  EXPECT_EQ(frame->get_header_value("ETag"), "\"" + std::to_string(ready) + "\"");
}

// A tap's change is looked at as soon as the input's own work has run, not at the next look of the screen.
TEST_F(WebDisplayTest, ATapsChangeBeginsAGenerationWithoutWaitingForTheNextLook) {
  const uint64_t before = display.generation();
  touch("down", 80, 122);
  touch("up", 80, 122);
  runUntilIdle();  // blocks only: the look's timer does not fire
  EXPECT_EQ(taps, 1);
  EXPECT_GT(display.generation(), before);
}

TEST_F(WebDisplayTest, MemoryStaysFlatOverTenThousandGenerations) {
  auto frame = [&] {
    auto result = exchange([&](httplib::Client& c) { return c.Get(withToken("/frame.png")); });
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
  };
  // Warmed up with a frame drawn whole and one drawn over it: the rows a change draws anew are kept beside
  // those of the whole drawing that it did not touch.
  for (int i = 0; i < 100; ++i) {
    label->setText("Generation " + std::to_string(i));
    display.check();
    if (i % 50 == 0) frame();
  }
  frame();
  // Freed frame buffers kept for the next drawing are a bounded reuse, not growth: left out on both sides.
  platform::LargeBuffers::clear();
  const size_t before = kivotest::heapBytesInUse();
  for (int i = 0; i < 10000; ++i) {
    label->setText("Generation " + std::to_string(i));
    ASSERT_TRUE(display.check());
    if (i % 2500 == 0) frame();
  }
  frame();
  // The server's thread may still be letting go of the last answer when the client has read it.
  size_t after = 0;
  EXPECT_TRUE(kivotest::waitUntil([&] {
    platform::LargeBuffers::clear();
    after = kivotest::heapBytesInUse();
    return after < before + 256 * 1024;
  })) << before << " -> " << after;
}

}  // namespace

namespace {

using namespace platform::audio;

OSStatus discardCapture(void*, uint32_t*, const AudioTimeStamp*, uint32_t, uint32_t, AudioBufferList*) {
  return kNoErr;
}

// An I/O unit in step mode with its microphone enabled, as a capture job opens it.
struct OpenMicrophone {
  OpenMicrophone() {
    AudioComponent component = findNextComponent(nullptr, {kUnitTypeOutput, kSubTypeRemoteIO, 0, 0, 0});
    newComponentInstance(component, &unit);
    const auto format = pcmDescription(16000, 1, 16);
    uint32_t one = 1;
    RenderCallbackStruct in{discardCapture, nullptr};
    unit->setProperty(kPropertyStreamFormat, kScopeOutput, 1, &format, sizeof format);
    unit->setProperty(kPropertySetInputCallback, kScopeGlobal, 1, &in, sizeof in);
    unit->setProperty(kPropertyEnableIO, kScopeInput, 1, &one, 4);
    unit->initialize();
    unit->outputStart();
  }
  ~OpenMicrophone() { disposeComponentInstance(unit); }
  AudioUnit* unit = nullptr;
};

}  // namespace

TEST_F(WebDisplayTest, TheMicrophoneIsTakenOnlyWhileTheApplicationHasItOpenAndThePageIsToldSo) {
  auto& hardware = AudioHardware::sharedObject();
  hardware.setStepMode(true);
  hardware.setCaptureTone(1000, 0.5f);
  EventStream page(display.port(), display.token());
  EXPECT_NE(page.readUntil("\"microphone\":false").find(R"("camera":"")"), std::string::npos);
  std::string samples(960, '\0');
  for (size_t i = 0; i < samples.size(); i += 2) samples[i + 1] = char(0x20);  // 8192: a constant level
  auto upload = [&](const std::string& query, const std::string& body) {
    auto result = exchange([&](httplib::Client& c) {
      return c.Post(withToken("/microphone" + query), body, "application/octet-stream");
    });
    return result ? result->status : -1;
  };
  // Nothing is taken before the application opens the microphone.
  EXPECT_EQ(upload("?rate=48000", samples), 409);
  EXPECT_FALSE(hardware.captureFeed());

  OpenMicrophone microphone;
  display.lookAtDevices();
  EXPECT_NE(page.readUntil("\"microphone\":true").find("\"microphone\":true"), std::string::npos);
  EXPECT_EQ(upload("?rate=48000", samples), 204);
  EXPECT_TRUE(hardware.captureFeed());
  std::vector<int16_t> got(160);
  hardware.fillCapture(pcmDescription(16000, 1, 16), 100, got.data());
  EXPECT_NEAR(got[50], 8192, 2);  // the page's level, not the tone
  for (const char* query : {"", "?rate=", "?rate=1e5", "?rate=-1"}) EXPECT_EQ(upload(query, samples), 400) << query;
  EXPECT_EQ(upload("?rate=48000", samples.substr(1)), 400);

  // Closed again: the page is told, and the phone's own source comes back.
  microphone.unit->outputStop();
  page.received.clear();
  display.lookAtDevices();
  EXPECT_FALSE(hardware.captureFeed());
  EXPECT_NE(page.readUntil("\"microphone\":false").find("\"microphone\":false"), std::string::npos);
  EXPECT_EQ(upload("?rate=48000", samples), 409);
}

namespace {

double steadyMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The body of a chunked answer as its bytes come, its head kept, and whether it ended whole.
struct Dechunked {
  // The body bytes the data completes.
  std::string take(const char* data, size_t n) {
    raw.append(data, n);
    std::string body;
    if (!headRead) {
      const size_t end = raw.find("\r\n\r\n");
      if (end == std::string::npos) return body;
      head = raw.substr(0, end + 2);
      raw.erase(0, end + 4);
      headRead = true;
    }
    for (;;) {
      const size_t line = raw.find("\r\n");
      if (line == std::string::npos) return body;
      const size_t size = std::stoul(raw.substr(0, line), nullptr, 16);
      if (raw.size() < line + 2 + size + 2) return body;
      body.append(raw, line + 2, size);
      raw.erase(0, line + 2 + size + 2);
      if (size == 0) ended = true;
    }
  }
  // A header of the head ("" when it has none).
  std::string header(const std::string& name) const {
    const size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    const size_t from = at + name.size() + 4;
    return head.substr(from, head.find("\r\n", from) - from);
  }
  std::string raw, head;
  bool headRead = false, ended = false;
};

// A page's sound stream on a plain loopback socket, read as the page reads it.
struct SoundReader {
  SoundReader(int port, const std::string& token, const std::string& page = "")
      : fd(connectedAndSent(port, "GET /sound?token=" + token + (page.empty() ? "" : "&page=" + page) +
                                      " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) {}
  ~SoundReader() { close(fd); }
  // Reads what has come, at most `most` bytes; false once the connection broke or the stream is malformed.
  bool read(size_t most = SIZE_MAX) {
    char buffer[4096];
    while (most > 0) {
      const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, most), MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
      if (n <= 0) break;
      most -= size_t(n);
      bytes += size_t(n);
      const bool began = chunks.headRead;
      const std::string body = chunks.take(buffer, size_t(n));
      if (!began && chunks.headRead) sound.begin(steadyMs());
      if (!sound.take(body.data(), body.size(), steadyMs(), &frames)) return false;
    }
    return !closed;
  }
  // Reads until `done` holds, the stream ends or the generous bound passes, while `play` plays on.
  bool readUntil(const std::function<bool()>& done, const std::function<void()>& play = [] {}) {
    return kivotest::pumpUntil([&] { return done() || chunks.ended || closed; },
                               [&] {
                                 play();
                                 read();
                                 std::this_thread::sleep_for(std::chrono::milliseconds(2));
                               },
                               std::chrono::seconds(10)) &&
           done();
  }
  int fd;
  size_t bytes = 0;
  bool closed = false;
  Dechunked chunks;
  kivotest::PageSound sound;
  std::vector<kivotest::PageSound::Frame> frames;
};

}  // namespace

// The stream as the page reads it: frames of what the units play, resampled to 48 kHz mono, which the page
// hears on as long as it says what it played; a page opened again takes the sound over, the first stream
// ending whole; the page's word counts only for the stream that plays.
TEST_F(WebDisplayTest, TheSoundStreamCarriesWhatTheUnitsPlayToThePageThatSaysWhatItPlayed) {
  auto& hardware = AudioHardware::sharedObject();
  std::vector<int16_t> period(441 * 2, 1000);  // 10 ms at 44.1 kHz, stereo
  int unit = 0;
  httplib::Client says("127.0.0.1", display.port());
  auto say = [&](const std::string& stream, uint64_t played) {
    auto result = says.Post(kivotest::soundTakenPath(display.token(), stream, played));
    return result ? result->status : -1;
  };
  SoundReader first(display.port(), display.token());
  // A second of sound, played in real time; the page says what it took as it reads.
  size_t heard = 0, loud = 0;
  int played = 0;
  uint64_t said = 0;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(first.readUntil(
      [&] {
        for (auto& frame : first.frames) {
          heard += frame.heard.size();
          for (int16_t v : frame.heard) loud += std::abs(v - 1000) < 20;
        }
        first.frames.clear();
        if (first.sound.taken() != said) {
          said = first.sound.taken();
          EXPECT_EQ(say(first.chunks.header("X-Sound-Stream"), said), 204);
        }
        return played >= 100 && heard >= 36000;
      },
      [&] {
        for (; played < 100 && (played + 1) * std::chrono::milliseconds(10) <= std::chrono::steady_clock::now() - began;
             ++played)
          hardware.deliverPlayout(pcmDescription(44100, 2, 16), period.data(), period.size() * 2, &unit);
      }))
      << heard << " samples heard of " << played << " periods";
  EXPECT_EQ(first.chunks.header("X-Sample-Rate"), "48000");
  EXPECT_GT(loud, heard * 9 / 10);

  // Opened again: the first stream ends whole, and only the second's page is heard.
  SoundReader second(display.port(), display.token());
  EXPECT_TRUE(first.readUntil([&] { return first.chunks.ended; }));
  EXPECT_TRUE(second.readUntil([&] { return !second.frames.empty(); },
                               [&] { hardware.deliverPlayout(pcmDescription(44100, 2, 16), period.data(),
                                                             period.size() * 2, &unit); }));
  const std::string stream = second.chunks.header("X-Sound-Stream");
  EXPECT_NE(stream, first.chunks.header("X-Sound-Stream"));
  EXPECT_EQ(say(first.chunks.header("X-Sound-Stream"), 10), 409);
  EXPECT_EQ(say(stream, second.sound.taken()), 204);
  for (const std::string& malformed : std::vector<std::string>{"", "&stream=" + stream, "&played=1",
                                                               "&stream=x&played=1", "&stream=" + stream + "&played=-1",
                                                               "&stream=" + stream + "&played="}) {
    auto result = says.Post("/sound?token=" + display.token() + malformed);
    EXPECT_EQ(result ? result->status : -1, 400) << malformed;
  }
}

// A page on a plain loopback connection that reads its sound at half the rate the speaker plays it: whatever
// its socket and the page's own buffers hold, it hears nothing that played more than the bound plus a period
// before, its stream goes on, and it hears a good part of what plays.
TEST_F(WebDisplayTest, APageReadingItsSoundAtHalfTheRateHearsNothingOlderThanTheBoundPlusAPeriod) {
  SoundReader page(display.port(), display.token());
  httplib::Client says("127.0.0.1", display.port());
  // The speaker plays 20 ms periods at 48 kHz, mono, in real time, and each says which it is: its samples
  // are its number times 16. The page reads half of the 96000 bytes a second that plays.
  constexpr size_t kPeriodFrames = 960;
  constexpr auto kPeriod = std::chrono::milliseconds(20);
  constexpr double kPeriodMs = std::chrono::duration<double, std::milli>(kPeriod).count();
  constexpr double kReadBytesPerSecond = 48000;
  constexpr auto kPlaying = std::chrono::seconds(4);
  auto& hardware = AudioHardware::sharedObject();
  int unit = 0;
  // Steady milliseconds at which each period began to play: when it was delivered, or, delivered while the
  // one before still played (this loop's deliveries come in bursts on a busy machine), once that one ended,
  // as the speaker plays what its unit gives without a break.
  std::vector<double> playedAt;
  size_t heard = 0;
  double oldest = 0;  // milliseconds: how long before it was heard the oldest sound heard played
  uint64_t said = 0;
  bool malformed = false;
  const auto began = std::chrono::steady_clock::now();
  for (auto now = began; now - began < kPlaying && !page.closed && !page.chunks.ended && !malformed;
       now = std::chrono::steady_clock::now()) {
    while ((playedAt.size() + 1) * kPeriod <= now - began) {
      const std::vector<int16_t> period(kPeriodFrames, int16_t(16 * (playedAt.size() + 1)));
      const double delivered = steadyMs();
      playedAt.push_back(playedAt.empty() ? delivered : std::max(delivered, playedAt.back() + kPeriodMs));
      hardware.deliverPlayout(pcmDescription(48000, 1, 16), period.data(), period.size() * 2, &unit);
    }
    const double elapsed = std::chrono::duration<double>(now - began).count();
    if (double(page.bytes) < elapsed * kReadBytesPerSecond)
      malformed = !page.read(size_t(elapsed * kReadBytesPerSecond) - page.bytes + 1);
    for (const auto& frame : page.frames) {
      for (size_t i = 0; i < frame.heard.size(); ++i) {
        const size_t number = size_t((frame.heard[i] + 8) / 16);
        if (number == 0 || number > playedAt.size()) continue;
        // What is heard of a frame is its newest samples, and a frame ends with the end of a period (it is
        // the newest of whole periods): each played its place in its period, counted back from the frame's
        // end, after the period began.
        const size_t place = kPeriodFrames - 1 - (frame.heard.size() - 1 - i) % kPeriodFrames;
        oldest = std::max(oldest, frame.arrivalMs - playedAt[number - 1] - double(place) * 1000 / 48000);
      }
      heard += frame.heard.size();
    }
    page.frames.clear();
    if (page.sound.taken() != said && !page.chunks.header("X-Sound-Stream").empty()) {
      said = page.sound.taken();
      says.Post(kivotest::soundTakenPath(display.token(), page.chunks.header("X-Sound-Stream"), said));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(malformed);
  EXPECT_FALSE(page.closed);
  EXPECT_FALSE(page.chunks.ended);
  const double bound = kivotest::PageSound::kBoundMs + kPeriodMs;
  EXPECT_LE(oldest, bound);
  // Late sound is dropped, not all of it: a fifth of what played is heard, of the half the page can read.
  EXPECT_GT(heard, playedAt.size() * kPeriodFrames / 5) << "of " << playedAt.size() * kPeriodFrames;
}

// A page whose word of what it played never comes (its reports fail, or it sends none) is not shut out: what
// it has not said it played for longer than the bound counts as dropped, and it goes on being sent the newest
// of what plays, within the narrow window of a page that plays late; once it says what it took again, the
// window opens again.
TEST_F(WebDisplayTest, APageThatSaysNothingOfWhatItPlayedGoesOnHearingTheNewestAndItsWordOpensTheWindowAgain) {
  SoundReader page(display.port(), display.token());
  auto& hardware = AudioHardware::sharedObject();
  const std::vector<int16_t> period(960, 4000);  // 20 ms at 48 kHz, mono
  int unit = 0, played = 0;
  const auto began = std::chrono::steady_clock::now();
  auto playInRealTime = [&] {
    for (; (played + 1) * std::chrono::milliseconds(20) <= std::chrono::steady_clock::now() - began; ++played)
      hardware.deliverPlayout(pcmDescription(48000, 1, 16), period.data(), period.size() * 2, &unit);
  };
  // A second into the stream, long after the window of what may wait for the page's word was full.
  double newest = 0;
  EXPECT_TRUE(page.readUntil(
      [&] {
        for (const auto& frame : page.frames) newest = std::max(newest, frame.playedMs);
        page.frames.clear();
        return newest >= 1000;
      },
      playInRealTime))
      << "the newest frame came " << newest << " ms into the stream";
  // Its word again, as it reads: what is sent grows past the narrowest window.
  httplib::Client says("127.0.0.1", display.port());
  size_t largest = 0;
  uint64_t said = 0;
  EXPECT_TRUE(page.readUntil(
      [&] {
        for (const auto& frame : page.frames) largest = std::max(largest, frame.count);
        page.frames.clear();
        if (page.sound.taken() != said) {
          said = page.sound.taken();
          says.Post(kivotest::soundTakenPath(display.token(), page.chunks.header("X-Sound-Stream"), said));
        }
        return largest > size_t(0.01 * 48000);
      },
      playInRealTime))
      << "the largest frame since held " << largest << " samples";
  EXPECT_FALSE(page.chunks.ended);
}

// The speaker goes with the screen: the sound stream of a page that a newer one replaced ends with its
// screen, that page is refused another while it stays ended, and the page that takes the screen back there,
// under its new name, hears the sound again.
TEST_F(WebDisplayTest, AReplacedPagesSoundStreamEndsWithItsScreenAndATakeBackBringsItBack) {
  const std::string current = "data: " + std::to_string(display.generation()) + "\n\n";
  std::vector<std::unique_ptr<EventStream>> pages;
  for (size_t i = 0; i < WebDisplay::kMaxPages; ++i) {
    pages.push_back(std::make_unique<EventStream>(display.port(), display.token(), "page" + std::to_string(i)));
    ASSERT_NE(pages.back()->readUntil(current).find(current), std::string::npos);
  }
  auto& hardware = AudioHardware::sharedObject();
  const std::vector<int16_t> period(960, 4000);
  int unit = 0;
  auto play = [&] { hardware.deliverPlayout(pcmDescription(48000, 1, 16), period.data(), period.size() * 2, &unit); };
  auto oldest = std::make_unique<SoundReader>(display.port(), display.token(), "page0");
  ASSERT_TRUE(oldest->readUntil([&] { return !oldest->frames.empty(); }, play));

  // A fifth page: the first is replaced, and its sound ends with its last chunk though nothing else listens.
  EventStream newer(display.port(), display.token(), "newer");
  ASSERT_NE(newer.readUntil(current).find(current), std::string::npos);
  EXPECT_TRUE(oldest->readUntil([&] { return oldest->chunks.ended; }, play));
  EXPECT_NE(pages.front()->readUntil("event: replaced").find("event: replaced"), std::string::npos);
  SoundReader again(display.port(), display.token(), "page0");
  EXPECT_TRUE(again.readUntil([&] { return again.chunks.headRead; }));
  EXPECT_NE(again.chunks.head.find(" 409 "), std::string::npos) << again.chunks.head;

  // Taken back there: its new stream takes a place, and its sound plays.
  EventStream back(display.port(), display.token(), "back0");
  ASSERT_NE(back.readUntil(current).find(current), std::string::npos);
  SoundReader backSound(display.port(), display.token(), "back0");
  EXPECT_TRUE(backSound.readUntil([&] { return !backSound.frames.empty(); }, play));
  EXPECT_FALSE(backSound.chunks.ended);
}

// The server answers HEAD with the GET's route: a HEAD of a stream's route gets the head alone (the request
// after it on its connection is answered next) and opens, takes and ends nothing, while four pages follow the
// screen and the oldest of them plays the sound.
TEST_F(WebDisplayTest, AHeadOfAStreamsRouteGetsItsHeadAloneAndTakesNoPlaceAndNoSound) {
  const std::string current = "data: " + std::to_string(display.generation()) + "\n\n";
  std::vector<std::unique_ptr<EventStream>> pages;
  for (size_t i = 0; i < WebDisplay::kMaxPages; ++i) {
    pages.push_back(std::make_unique<EventStream>(display.port(), display.token(), "page" + std::to_string(i)));
    ASSERT_NE(pages.back()->readUntil(current).find(current), std::string::npos);
  }
  auto& hardware = AudioHardware::sharedObject();
  const std::vector<int16_t> period(960, 4000);
  int unit = 0;
  auto play = [&] { hardware.deliverPlayout(pcmDescription(48000, 1, 16), period.data(), period.size() * 2, &unit); };
  SoundReader sound(display.port(), display.token(), "page0");
  ASSERT_TRUE(sound.readUntil([&] { return !sound.frames.empty(); }, play));

  for (const std::string route : {"/sound", "/sound?page=head", "/events", "/events?page=head"}) {
    Answers answers(connectedAndSent(display.port(), "HEAD " + withToken(route) +
                                                         " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET " + withToken("/") +
                                                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(answers.readToEnd()) << route;
    const std::string& got = answers.received;
    const size_t headEnd = got.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << route << ": " << got;
    const std::string head = got.substr(0, headEnd);
    EXPECT_EQ(head.rfind("HTTP/1.1 200 ", 0), 0u) << route << ": " << head;
    EXPECT_NE(head.find(route.rfind("/sound", 0) == 0 ? "application/octet-stream" : "text/event-stream"),
              std::string::npos)
        << route << ": " << head;
    EXPECT_EQ(head.find("X-Sound-Stream"), std::string::npos) << route << ": " << head;
    EXPECT_EQ(head.find("Accept-Ranges"), std::string::npos) << route << ": " << head;
    EXPECT_EQ(got.compare(headEnd + 4, 13, "HTTP/1.1 200 "), 0) << route << ": " << got.substr(headEnd + 4, 200);
  }

  // The sound plays on where it played (a stream taken over sends no more than the frame it was writing), and
  // every page keeps its place: the next generation reaches them all.
  sound.frames.clear();
  EXPECT_TRUE(sound.readUntil([&] { return sound.frames.size() >= 2; }, play));
  EXPECT_FALSE(sound.chunks.ended);
  label->setText("After the heads");
  ASSERT_TRUE(display.check());
  const std::string next = "data: " + std::to_string(display.generation()) + "\n\n";
  for (auto& page : pages) {
    EXPECT_NE(page->readUntil(next).find(next), std::string::npos);
    EXPECT_EQ(page->received.find("event: replaced"), std::string::npos);
  }
}

TEST_F(WebDisplayTest, TheCameraIsFedOnlyWhileASessionRunsAndThePageIsToldWhichCamera) {
  namespace video = platform::video;
  auto& cameras = video::CameraHardware::sharedObject();
  cameras.setStepMode(true);
  // A 4 x 2 grey picture as the page's camera sends it.
  platform::Bytes pixels(4 * 2 * 4, 0x80);
  auto jpeg = platform::imagecodecs::encodeJpeg(platform::Image::Format::Rgb24, 4, 2, pixels, 90);
  ASSERT_TRUE(jpeg);
  const std::string picture(jpeg->begin(), jpeg->end());
  auto upload = [&](const std::string& body) {
    auto result = exchange([&](httplib::Client& c) { return c.Post(withToken("/camera"), body, "image/jpeg"); });
    return result ? result->status : -1;
  };
  EXPECT_EQ(upload(picture), 409);
  EXPECT_EQ(upload("GIF89a"), 409);  // a closed camera does not even read what comes
  EXPECT_FALSE(cameras.hasFeed());

  auto session = std::make_shared<video::CaptureSession>();
  for (auto& device : video::CaptureDevice::videoDevices())
    if (device->position() == video::DevicePosition::Front) session->addInput(video::CaptureDeviceInput::create(device));
  session->startRunning();
  EventStream page(display.port(), display.token());
  display.lookAtDevices();
  EXPECT_NE(page.readUntil(R"("camera":"front")").find(R"("camera":"front")"), std::string::npos);
  EXPECT_EQ(upload(picture), 204);
  EXPECT_TRUE(cameras.hasFeed());
  EXPECT_EQ(upload(picture.substr(0, 20)), 400);  // cut before its size
  EXPECT_EQ(upload("GIF89a"), 400);

  session->stopRunning();
  display.lookAtDevices();
  EXPECT_FALSE(cameras.hasFeed());
  EXPECT_EQ(upload(picture), 409);
}
