// The live-show service as kivo-peers runs it: the client's defaults name its fixed port, and its default
// data set, served on a port the system picks with the four hosts rewritten to it, reaches the live web
// client whole; the pictures it names are drawn ones, at the sizes the client asks for.
#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/Configuration.h"
#include "platform/graphics/Image.h"
#include "service/http/HTTPCore.h"
#include "service/live/LiveConfig.h"
#include "service/live/LiveCore.h"
#include "testing/fixture/KivoTest.h"
#include "testing/kivo-peers/Community.h"
#include "testing/peers/live/LivePeer.h"
#include "utils/http/HttpTransfer.h"

namespace {

class Recorder : public LiveCoreDelegate {
 public:
  Categories categories;
  Lives hottest;
  int errors = 0;
  void onLiveCategoryRequested(const Categories& c, int64_t) override { categories = c; }
  void onRequestHottestLive(const Lives& lives) override { hottest = lives; }
  void onError(const platform::Error&, const platform::Value&) override { ++errors; }
};

class KivoPeersLiveTest : public kivotest::KivoTest {
 protected:
  void TearDown() override {
    KivoTest::TearDown();
    peer.stop();
  }
  kivotest::LivePeer peer;
};

TEST_F(KivoPeersLiveTest, TheDefaultConfigurationReachesTheDefaultDataSet) {
  // The defaults: all four hosts on the one port of kivo-peers' live-show service.
  const LiveConfig defaults = LiveConfig::defaults();
  EXPECT_EQ(defaults.liveHost, "http://127.0.0.1:18090/lv");
  EXPECT_EQ(defaults.programHost, "http://127.0.0.1:18090/pg");
  EXPECT_EQ(defaults.categoryHost, "http://127.0.0.1:18090/ct");
  EXPECT_EQ(defaults.liveWorldHost, "http://127.0.0.1:18090/lw");
  EXPECT_EQ(LiveConfig::current().liveHost, defaults.liveHost);  // no configuration in a fresh home

  ASSERT_TRUE(peer.loadDataFile(kivotest::LivePeer::defaultDataFile()));
  ASSERT_TRUE(peer.start());
  platform::Value live;
  live.set("liveHost", peer.liveHost());
  live.set("programHost", peer.programHost());
  live.set("categoryHost", peer.categoryHost());
  live.set("liveWorldHost", peer.liveWorldHost());
  platform::Value root;
  root.set("live", live);
  platform::Configuration::sharedObject().setRoot(root);
  Recorder recorder;
  {
    LiveCore core(HTTPCore::sharedObject());
    core.setDelegate(&recorder);
    core.requestLiveCategory();
    core.requestHottestLive(0);
    ASSERT_TRUE(runUntil([&] { return !recorder.categories.empty() && !recorder.hottest.empty(); }));
  }
  EXPECT_EQ(0, recorder.errors);
  EXPECT_EQ(peer.data()["categories"].size(), recorder.categories.size());
  EXPECT_EQ(peer.data()["lives"].size(), recorder.hottest.size());
}

// The picture at a path of the service, decoded; null when the answer is no picture.
std::shared_ptr<platform::Image> fetchPicture(const std::string& url) {
  const auto fetched = performHttpTransfer(url, "GET", nullptr, {});
  if (!fetched.data || !fetched.response || fetched.response->statusCode != 200) return nullptr;
  return platform::Image::imageWithData(*fetched.data);
}

// The number of different colours among the picture's pixels (a plain square has one).
size_t colourCount(const platform::Image& image) {
  const auto& pixels = image.pixels();
  const size_t step = image.format() == platform::Image::Format::Gray8 ? 1 : 4;
  std::set<uint32_t> colours;
  for (size_t i = 0; i + step <= pixels.size(); i += step) {
    uint32_t c = 0;
    for (size_t k = 0; k < step; ++k) c = c << 8 | pixels[i + k];
    colours.insert(c);
  }
  return colours.size();
}

TEST_F(KivoPeersLiveTest, ThePicturesOfTheDataSetAreDrawnAtTheSizesAsked) {
  ASSERT_TRUE(peer.loadDataFile(kivotest::LivePeer::defaultDataFile()));
  peer.setPicturesDirectory(kivotest::LoopbackCommunity::livePicturesDirectory());
  ASSERT_TRUE(peer.start());
  // Lives ask the client's thumbnail size (120, or 240 on tall screens), programmes 320; a timeline
  // programme keeps its address; icons and heads have no size.
  struct Case {
    std::string path;
    int width, height;
  } cases[] = {
      {"/thumbs/1001-1003.png?size=120", 120, 90}, {"/thumbs/1001-1003.png?size=240", 240, 180},
      {"/thumbs/4001-4005.png?size=0", 120, 90},   {"/thumbs/r-10001-2.png?size=240", 240, 180},
      {"/thumbs/p501.png?size=320", 320, 150},     {"/thumbs/p503.png", 320, 150},
      {"/thumbs/t601.png?size=120", 120, 53},      {"/thumbs/t1012.png", 304, 135},
      {"/icons/100.png", 64, 64},                  {"/icons/10001.png", 64, 64},
      {"/heads/20001.png", 120, 120},              {"/heads/10003.png", 120, 120},
  };
  for (const auto& c : cases) {
    auto image = fetchPicture(peer.baseUrl() + c.path);
    ASSERT_TRUE(image) << c.path << " is no picture";
    EXPECT_EQ(image->pixelWidth(), c.width) << c.path;
    EXPECT_EQ(image->pixelHeight(), c.height) << c.path;
    EXPECT_GT(colourCount(*image), 20u) << c.path << " is plain";
  }
  // Every thumbnail, icon and head the data set names is a drawn picture, none a plain square.
  std::vector<std::string> named;
  const auto data = peer.data();
  auto collect = [&](const nlohmann::json& list, const char* key) {
    for (const auto& o : list)
      if (o.contains(key) && o[key].is_string()) named.push_back(o[key].get<std::string>());
  };
  collect(data["lives"], "thumb");
  collect(data["programs"], "thumb");
  collect(data["users"], "headUrl");
  for (const auto& c : data["categories"]) {
    collect(nlohmann::json::array({c}), "tabIcon");
    if (c["subTabs"].is_array()) collect(c["subTabs"], "tabIcon");
  }
  for (const auto& [uid, records] : data["records"].items()) collect(records, "thumb");
  for (const auto& [tab, days] : data["timeline"].items())
    for (const auto& [day, items] : days.items()) collect(items, "thumb");
  ASSERT_GT(named.size(), 30u);
  for (std::string url : named) {
    url.replace(0, std::string("{base}").size(), peer.baseUrl());
    auto image = fetchPicture(url);
    ASSERT_TRUE(image) << url;
    EXPECT_GT(colourCount(*image), 20u) << url << " is plain";
  }
}

TEST_F(KivoPeersLiveTest, ANameNotDrawnGetsTheDefaultDrawingAndNamesStayInTheirFolder) {
  peer.setPicturesDirectory(kivotest::LoopbackCommunity::livePicturesDirectory());
  ASSERT_TRUE(peer.start());
  // A show, category or anchor the drawings do not know gets its folder's default, at the size asked; an
  // unusable size is the picture as drawn.
  struct Case {
    const char* path;
    int width;
  } drawn[] = {{"/thumbs/nothing-drawn.png", 120}, {"/thumbs/nothing-drawn.png?size=240", 240},
               {"/thumbs/nothing-drawn.png?size=320", 320}, {"/thumbs/1001-1003.png?size=77x", 120},
               {"/icons/77.png", 64}, {"/heads/99999.png", 120}};
  for (const auto& c : drawn) {
    auto image = fetchPicture(peer.baseUrl() + c.path);
    ASSERT_TRUE(image) << c.path;
    EXPECT_EQ(image->pixelWidth(), c.width) << c.path;
    EXPECT_GT(colourCount(*image), 20u) << c.path;
  }
  // A name that leaves its folder, or is no picture name, reads no file: the plain picture.
  for (const char* path : {"/heads/..%2Ficons%2F1.png", "/icons/%2E%2E%2F..%2Fpictures%2Flogo-1.png", "/thumbs/1001-1003",
                           "/icons/.png", "/thumbs/a%00b.png"}) {
    auto image = fetchPicture(peer.baseUrl() + path);
    ASSERT_TRUE(image) << path;
    EXPECT_EQ(colourCount(*image), 1u) << path;
  }
  // Without a pictures directory every picture is plain.
  peer.setPicturesDirectory("");
  auto plain = fetchPicture(peer.baseUrl() + "/thumbs/1001-1003.png?size=120");
  ASSERT_TRUE(plain);
  EXPECT_EQ(colourCount(*plain), 1u);
}

}  // namespace
