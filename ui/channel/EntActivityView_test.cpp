// The activity strip in an entertainment channel joined at the loopback front end: the page from the
// loopback HTTP peer, its measured height, broadcasts handed to the page as one escaped string (also while
// it loads, and again after), texts from the page, calls from pages of another host, and the full-screen
// page.
#include <gtest/gtest.h>

#include "service/shop/EntRecords.h"
#include "testing/support/channelui/ChannelEntScreenSupport.h"
#include "ui/channel/EntActivityViewController.h"

namespace chanuitest {
namespace {

TEST(ActivityRefreshScript, PassesTheBroadcastAsOneEscapedString) {
  const struct {
    std::string json, script;
  } cases[] = {
      {R"({"a":1})", R"(refreshAct('{\"a\":1}'))"},
      {"it's", R"(refreshAct('it\'s'))"},
      {"');alert(1);('", R"(refreshAct('\');alert(1);(\''))"},
      {"a\\b", R"(refreshAct('a\\b'))"},
      {"a\nb\rc", R"(refreshAct('a\nb\rc'))"},
      {"a\tb", R"(refreshAct('a\u0009b'))"},
      {"a\u2028b\u2029c", R"(refreshAct('a\u2028b\u2029c'))"},
      {"你好", "refreshAct('你好')"},
      {"", "refreshAct('')"},
  };
  for (const auto& c : cases) EXPECT_EQ(EntActivityViewController::refreshScript(c.json), c.script) << c.json;
}

class Room : public EntActivityViewDelegate {
 public:
  void resizeActivityView() override { ++resized; }
  void showActContent(const std::string& text) override { texts.push_back(text); }
  int resized = 0;
  std::vector<std::string> texts;
};

class ActivityPageTest : public ChannelEntScreenTest {
 protected:
  void SetUp() override {
    ChannelEntScreenTest::SetUp();
    mainUrl = url("/act/main.html");
    fullUrl = url("/act/full.html");
    http.respond("/act/main.html",
                 kivotest::HttpResponse::text(200, "<html><body>Main activity</body></html>", "text/html"));
    http.respond("/act/full.html",
                 kivotest::HttpResponse::text(200, "<html><body>Full activity</body></html>", "text/html"));
    http.respond("/act/other.html",
                 kivotest::HttpResponse::text(200, "<html><body>Elsewhere</body></html>", "text/html"));
    platform::ScriptHost::shared().setAnswer(mainUrl, EntActivityViewController::kHeightScript, "180");
    platform::ScriptHost::shared().setAnswer(fullUrl, EntActivityViewController::kHeightScript, "140");
  }
  void TearDown() override {
    if (strip) strip->view()->removeFromSuperview();
    strip.reset();
    ChannelEntScreenTest::TearDown();
  }

  // The channel runs the activity; its pages' addresses arrive with the activity query's answer.
  void enterActivityChannel() {
    service->setActivity(1, mainUrl, fullUrl, "1");
    enterEntertainmentChannel();
    runFor(0.3);
    ASSERT_TRUE(runUntil([&] { return ent->activityUrl().has_value(); }));
  }
  void open(bool fullScreen = false) {
    strip = std::make_shared<EntActivityViewController>(ent);
    strip->initFullScreenState(fullScreen);
    strip->view()->setFrame(platform::Rect(0, 240, 320, 0));
    host->view()->addSubview(strip->view());
    strip->setDelegate(&room);
  }
  bool waitLoaded(int resizes) {
    return runUntil([&] { return room.resized >= resizes && !strip->activityView->isLoading(); });
  }
  // Scripts run in the page, without the height measurements.
  std::vector<std::string> refreshes() const {
    std::vector<std::string> out;
    for (const auto& [page, script] : strip->activityView->evaluatedScripts())
      if (script != EntActivityViewController::kHeightScript) out.push_back(script);
    return out;
  }
  void broadcast(const std::string& text) {
    CommDailyMissionInfo mission;
    mission.strInfo1 = {{"x", ""}};  // empty values are left out
    mission.strInfo2 = {{"c", text}};
    const auto before = ent->activityBcJson();
    ASSERT_TRUE(service->pushActivityRecord(4, ent::packToString(mission)));
    ASSERT_TRUE(runUntil([&] { return ent->activityBcJson() != before; }));
  }
  void call(const std::string& address) {
    strip->activityView->navigate(address, platform::WebViewNavigationType::LinkClicked);
  }

  std::string mainUrl, fullUrl;
  Room room;
  std::shared_ptr<EntActivityViewController> strip;
};

TEST_F(ActivityPageTest, ThePageLoadsIntoAStripSeventyHighAndIsMeasuredWhenLoaded) {
  enterActivityChannel();
  open();
  // The first load began as the view loaded; the room's frame then holds until the page is measured.
  EXPECT_TRUE(strip->activityView->isLoading());
  ASSERT_TRUE(waitLoaded(1));
  EXPECT_EQ(room.resized, 1);
  EXPECT_EQ(strip->webFixSize(), (platform::Size{320, 180}));
  EXPECT_EQ(strip->activityView->request().url, mainUrl);
  strip->resizeView(false);
  EXPECT_EQ(strip->view()->frame(), platform::Rect(0, 240, 320, 180));
  EXPECT_TRUE(refreshes().empty());  // no broadcast yet
  shot("loaded");

  // The same state again only lays the strip out; the other one loads the full-screen page.
  strip->switchFullScreen(false);
  EXPECT_FALSE(strip->activityView->isLoading());
  strip->switchFullScreen(true);
  EXPECT_FLOAT_EQ(strip->view()->frame().height(), EntActivityViewController::kLoadingHeight);
  ASSERT_TRUE(waitLoaded(2));
  EXPECT_EQ(strip->activityView->request().url, fullUrl);
  EXPECT_EQ(strip->webFixSize(), (platform::Size{320, 140}));
  strip->resizeView(true);  // portrait display: along the left edge
  EXPECT_EQ(strip->view()->frame(), platform::Rect(0, 0, 140, 320));

  // A new address from the model loads the page again.
  platform::NotificationCenter::defaultCenter().post(kEntActivityUrlUpdatedNotification, ent);
  EXPECT_FLOAT_EQ(strip->view()->frame().height(), EntActivityViewController::kLoadingHeight);
  ASSERT_TRUE(waitLoaded(3));
}

TEST_F(ActivityPageTest, BroadcastsReachThePageEscapedWhileItLoadsAndAgainOnceLoaded) {
  enterActivityChannel();
  kivotest::HttpResponse held =
      kivotest::HttpResponse::text(200, "<html><body>Main activity</body></html>", "text/html");
  held.gate = "page";
  http.respond("/act/main.html", held);
  open();
  broadcast("it's');alert('x");
  const std::string script = R"(refreshAct('{\"c\":\"it\'s\');alert(\'x\"}'))";
  ASSERT_EQ(refreshes(), std::vector<std::string>{script});
  EXPECT_TRUE(strip->activityView->isLoading());
  http.openGate("page");
  ASSERT_TRUE(waitLoaded(1));
  EXPECT_EQ(refreshes(), (std::vector<std::string>{script, script}));
  broadcast("next");
  EXPECT_EQ(refreshes().back(), R"(refreshAct('{\"c\":\"next\"}'))");
}

TEST_F(ActivityPageTest, ThePagesTextsReachTheRoomDecodedAndOtherCallsNothing) {
  enterActivityChannel();
  open();
  ASSERT_TRUE(waitLoaded(1));
  call("objc://actContent/%E6%81%AD%E5%96%9C%E4%BD%A0+1%21");
  call("objc://share/weibo");        // handed to the model, which does nothing
  call("objc://actContent/%E6%81");  // cut inside a character: nothing to show
  call("objc://actContent/%E6%8");   // a broken escape: nothing either
  EXPECT_EQ(room.texts, std::vector<std::string>{"恭喜你+1!"});
  // The page stays where it was.
  EXPECT_EQ(strip->activityView->request().url, mainUrl);
  EXPECT_FALSE(strip->activityView->isLoading());
}

TEST_F(ActivityPageTest, LinksLoadInTheStripButPagesOfAnotherHostCannotCallTheApplication) {
  enterActivityChannel();
  open();
  ASSERT_TRUE(waitLoaded(1));
  const std::string elsewhere = "http://localhost:" + std::to_string(http.port()) + "/act/other.html";
  call(elsewhere);
  ASSERT_TRUE(waitLoaded(2));
  EXPECT_EQ(strip->activityView->request().url, elsewhere);
  call("objc://actContent/hello");
  EXPECT_TRUE(room.texts.empty());
  EXPECT_EQ(strip->activityView->request().url, elsewhere);

  // Back on the activity's own page the call is obeyed.
  call(mainUrl);
  ASSERT_TRUE(waitLoaded(3));
  call("objc://actContent/hello");
  EXPECT_EQ(room.texts, std::vector<std::string>{"hello"});
}

TEST_F(ActivityPageTest, AFailedLoadKeepsTheLoadingHeightAndTellsTheRoomNothing) {
  mainUrl = "http://127.0.0.1:" + std::to_string(kivotest::HttpPeer::refusedPort()) + "/act/main.html";
  enterActivityChannel();
  open();
  ASSERT_TRUE(runUntil([&] { return !strip->activityView->isLoading(); }));
  driver.settle();
  EXPECT_EQ(room.resized, 0);
  strip->switchFullScreen(true);  // the full-screen page loads; back to the normal one, which fails again
  ASSERT_TRUE(waitLoaded(1));
  strip->switchFullScreen(false);
  ASSERT_TRUE(runUntil([&] { return !strip->activityView->isLoading(); }));
  driver.settle();
  EXPECT_EQ(room.resized, 1);
  EXPECT_FLOAT_EQ(strip->view()->frame().height(), EntActivityViewController::kLoadingHeight);
}

}  // namespace
}  // namespace chanuitest
