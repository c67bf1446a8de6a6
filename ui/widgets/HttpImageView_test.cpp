#include "ui/widgets/HttpImageView.h"

#include <gtest/gtest.h>

#include "platform/device/Reachability.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Animation.h"
#include "testing/peers/http/HttpPeer.h"
#include "testing/screen/ScreenTest.h"
#include "ui/widgets/ResourceLoader.h"
#include "utils/files/FileUtils.h"

namespace {

// PNG bytes of a plain picture of the given pixel size.
std::string pngOfSize(int width, int height) {
  platform::Bytes pixels(static_cast<size_t>(width * height * 4), 0xff);
  auto image = platform::Image::imageWithPixels(platform::Image::Format::Argb32, width, height, pixels);
  auto png = image->pngRepresentation();
  return std::string(png->begin(), png->end());
}

class Arrivals : public HttpImageViewDelegate {
 public:
  void didHttpImageDownloaded(HttpImageView& view) override {
    ++count;
    last = &view;
  }
  int count = 0;
  HttpImageView* last = nullptr;
};

class HttpImageViewTest : public kivotest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_TRUE(peer.start());
    picture = pngOfSize(7, 5);
    kivotest::HttpResponse ok;
    ok.body = picture;
    ok.headers = {{"Content-Type", "image/png"}};
    peer.respond("/pics/a.png", ok);
    kivotest::HttpResponse held = ok;
    held.body = pngOfSize(9, 3);
    held.gate = "slow";
    peer.respond("/pics/slow.png", held);
    peer.respond("/pics/missing.png", kivotest::HttpResponse::text(404, "no"));
    peer.respond("/pics/text.png", kivotest::HttpResponse::text(200, "not a picture"));
  }
  void TearDown() override {
    peer.openGate("slow");
    ScreenTest::TearDown();
    peer.stop();
  }
  std::shared_ptr<HttpImageView> addView() {
    auto v = std::make_shared<HttpImageView>(platform::Rect(10, 10, 100, 100));
    v->setDelegate(&arrivals);
    window->addSubview(v);
    return v;
  }
  std::string url(const std::string& name) { return peer.baseUrl() + "/pics/" + name; }
  static int widthOf(const HttpImageView& v) { return v.image() ? v.image()->pixelWidth() : 0; }
  static constexpr int kDefaultWidth = 64;  // the smiling icon at the double scale
  kivotest::HttpPeer peer;
  std::string picture;
  Arrivals arrivals;
};

TEST_F(HttpImageViewTest, DefaultAtOnceThenTheDownloadedPictureFadingIn) {
  auto v = addView();
  platform::Animations::clearRecords();
  v->setImageUrl(url("a.png"), "icon_tips_xiaolian.png", false);
  EXPECT_EQ(widthOf(*v), kDefaultWidth);
  EXPECT_FALSE(v->showsUrlPicture());
  ASSERT_TRUE(runUntil([&] { return arrivals.count == 1; }));
  EXPECT_EQ(arrivals.last, v.get());
  EXPECT_EQ(widthOf(*v), 7);
  EXPECT_TRUE(v->showsUrlPicture());
  EXPECT_EQ(v->alpha(), 1);
  bool faded = false;
  for (auto& r : platform::Animations::records())
    faded |= r.duration == HttpImageView::kFadeInDuration && r.changed(v.get(), "alpha");
  EXPECT_TRUE(faded);
  // The picture is kept in the cache; asking again answers from it without a request or a fade.
  std::string cached;
  ASSERT_TRUE(platform::readFile(*ResourceLoader::getResourceCachePathByURL(url("a.png")), &cached));
  EXPECT_EQ(cached, picture);
  auto again = addView();
  platform::Animations::clearRecords();
  again->setImageUrl(url("a.png"), "icon_tips_xiaolian.png", false);
  EXPECT_FALSE(again->showsUrlPicture());
  runUntilIdle();
  EXPECT_EQ(widthOf(*again), 7);
  EXPECT_TRUE(again->showsUrlPicture());
  EXPECT_EQ(peer.requestCount(), 1u);
  EXPECT_TRUE(platform::Animations::records().empty());
}

TEST_F(HttpImageViewTest, WifiOnlyOffWifiUsesOnlyTheCache) {
  platform::Reachability::setNetwork(platform::Reachability::Network::Cellular);
  auto v = addView();
  v->setImageUrl(url("a.png"), "icon_tips_xiaolian.png", true);
  runUntilIdle();
  EXPECT_EQ(widthOf(*v), kDefaultWidth);
  EXPECT_EQ(arrivals.count, 0);

  platform::Paths::ensureDirectory(FileUtils::getLocalDirectory(kLocalDirectoryRecommendChannelPics));
  ASSERT_TRUE(
      platform::writeFileAtomically(*ResourceLoader::getResourceCachePathByURL(url("a.png")), picture));
  v->setImageUrl(url("a.png"), "icon_tips_xiaolian.png", true);
  runUntilIdle();
  EXPECT_EQ(widthOf(*v), 7);
  EXPECT_EQ(arrivals.count, 1);
  EXPECT_EQ(peer.requestCount(), 0u);

  // Without the flag the cellular network downloads.
  platform::Reachability::setNetwork(platform::Reachability::Network::Cellular);
  v->setImageUrl(url("slow.png"), "icon_tips_xiaolian.png", false);
  EXPECT_TRUE(peer.waitForRequests(1));
}

TEST_F(HttpImageViewTest, TwoViewsForOneAddressShareOneRequest) {
  auto first = addView();
  auto second = addView();
  first->setImageUrl(url("slow.png"), "icon_tips_xiaolian.png", false);
  second->setImageUrl(url("slow.png"), "icon_tips_xiaolian.png", false);
  ASSERT_TRUE(peer.waitForRequests(1));
  peer.openGate("slow");
  ASSERT_TRUE(runUntil([&] { return arrivals.count == 2; }));
  EXPECT_EQ(widthOf(*first), 9);
  EXPECT_EQ(widthOf(*second), 9);
  EXPECT_EQ(peer.requestCount(), 1u);
}

TEST_F(HttpImageViewTest, OnlyThePictureOfTheLatestAddressShows) {
  auto v = addView();
  v->setImageUrl(url("slow.png"), "icon_tips_xiaolian.png", false);
  ASSERT_TRUE(peer.waitForRequests(1));
  v->setImageUrl(url("a.png"), "icon_tips_xiaolian.png", false);
  ASSERT_TRUE(runUntil([&] { return arrivals.count == 1; }));
  EXPECT_EQ(widthOf(*v), 7);
  peer.openGate("slow");
  // The earlier download finishes (and is cached) without reaching the view.
  auto slowPath = *ResourceLoader::getResourceCachePathByURL(url("slow.png"));
  ASSERT_TRUE(runUntil([&] { return FileUtils::isFileExists(slowPath); }));
  runUntilIdle();
  EXPECT_EQ(widthOf(*v), 7);
  EXPECT_EQ(arrivals.count, 1);
}

TEST_F(HttpImageViewTest, FailedDownloadsKeepTheDefaultAndWriteNothing) {
  for (const char* name : {"missing.png", "text.png"}) {
    SCOPED_TRACE(name);
    auto v = addView();
    v->setImageUrl(url(name), "icon_tips_jingtan.png", false);
    // A second request for the address joins the view's download (or follows it): once it completes, the
    // view's has too.
    bool done = false;
    ResourceLoader::loadResourceWithURL(url(name), false, [&](std::shared_ptr<platform::Image> image, bool) {
      EXPECT_EQ(image, nullptr);
      done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(widthOf(*v), kDefaultWidth);
    EXPECT_FALSE(v->showsUrlPicture());
    EXPECT_FALSE(FileUtils::isFileExists(*ResourceLoader::getResourceCachePathByURL(url(name))));
  }
  EXPECT_EQ(arrivals.count, 0);
}

TEST_F(HttpImageViewTest, NoAddressShowsTheDefaultFromANameOrAFile) {
  auto v = addView();
  v->setImageUrl(std::nullopt, "icon_tips_kulian.png", false);
  EXPECT_EQ(widthOf(*v), kDefaultWidth);
  std::string path = home() + "/default.png";
  ASSERT_TRUE(platform::writeFileAtomically(path, pngOfSize(3, 3)));
  v->setImageUrl(std::nullopt, path, false);
  EXPECT_EQ(widthOf(*v), 3);
  runUntilIdle();
  EXPECT_EQ(peer.requestCount(), 0u);
  EXPECT_EQ(arrivals.count, 0);
}

}  // namespace
