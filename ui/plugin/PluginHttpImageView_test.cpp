/*
 * Drives the picture view against a test peer: pictures are registered, views are pointed at them,
 * and runUntil waits for the picture or its file. The tests watch what the view displays, what its
 * delegate was told and which requests reached the peer. The request counts are what prove
 * sharing, caching and the lack of retries.
 */
#include "ui/plugin/PluginHttpImageView.h"

#include <gtest/gtest.h>

#include "platform/foundation/Paths.h"
#include "platform/graphics/Image.h"
#include "service/plugin/PluginModel.h"
#include "testing/support/plugin/PluginTestSupport.h"
#include "utils/codec/HashUtils.h"
#include "utils/files/FileUtils.h"

namespace {


// Keeps the delegate calls in order, one flag per call, so an empty list means that no picture was
// reported.
struct Loads : PluginHttpImageViewDelegate {
  std::vector<bool> fromCache;
  void onImageLoad(PluginHttpImageView&, bool isInCache) override { fromCache.push_back(isInCache); }
};

class PluginHttpImageViewTest : public plugintest::PluginTest {
 protected:
  // Views made here report to the one loads member, so a test with several views finds their calls
  // in one list.
  std::shared_ptr<PluginHttpImageView> view(float width = 100, float height = 100) {
    auto v = std::make_shared<PluginHttpImageView>(platform::Rect(0, 0, width, height));
    v->setLoadingImage("icon_huiyin_face40.png");
    v->setDelegate(&loads);
    return v;
  }
  size_t pictureRequests(const std::string& name) {
    size_t n = 0;
    for (const auto& r : peer.requests()) n += r.path == "/plugin/pic/" + name;
    return n;
  }
  // A picture is recognised by its pixel width, so pictures that a test must tell apart need
  // different widths, such as 30 and 40 in the reuse test.
  bool shows(const PluginHttpImageView& v, int width) { return v.image() && v.image()->pixelWidth() == width; }
  Loads loads;
};

TEST_F(PluginHttpImageViewTest, TheCacheFileIsTheAddresssDigestAndTypeInThePluginsDirectory) {
  const std::string url = "http://127.0.0.1/plugin/pic/logo.png";
  EXPECT_EQ(PluginHttpImageView::imageFilePath(url, 7, 2),
            FileUtils::getLocalDirectoryWithName("plugin/") + "7/" + HashUtils::md5HexString(url) + "_2");
  EXPECT_NE(PluginHttpImageView::imageFilePath(url, 7, 0), PluginHttpImageView::imageFilePath(url, 7, 1));
}

TEST_F(PluginHttpImageViewTest, TwoViewsOfOneLogoMakeOneDownloadAndBothShowIt) {
  service->addPicture("logo.png", kivotest::PluginHttp::picture(24, 24));
  const std::string url = service->pictureUrl("logo.png");
  auto a = view(), b = view();
  a->setImageUrl(url, 7, PluginHttpImageView::kImageTypeLogo);
  // No runUntil stands between the two calls, so the second view asks before the first has shown
  // its picture.
  b->setImageUrl(url, 7, PluginHttpImageView::kImageTypeLogo);
  EXPECT_TRUE(a->activityView()->isAnimating());
  ASSERT_TRUE(a->image());  // the placeholder meanwhile
  ASSERT_TRUE(runUntil([&] { return shows(*a, 24) && shows(*b, 24); }));
  EXPECT_FALSE(a->activityView()->isAnimating());
  EXPECT_EQ(pictureRequests("logo.png"), 1u);
  EXPECT_EQ(loads.fromCache, (std::vector<bool>{false, false}));
  EXPECT_TRUE(FileUtils::isFileExists(PluginHttpImageView::imageFilePath(url, 7, 0)));

  // The next view finds it in the cache.
  auto c = view();
  c->setImageUrl(url, 7, PluginHttpImageView::kImageTypeLogo);
  // No waiting is needed, as a cache hit is shown before setImageUrl returns.
  EXPECT_TRUE(shows(*c, 24));
  EXPECT_EQ(loads.fromCache.back(), true);
  EXPECT_EQ(pictureRequests("logo.png"), 1u);
}

TEST_F(PluginHttpImageViewTest, AReusedViewShowsOnlyItsNewPicture) {
  kivotest::HttpResponse slow = kivotest::HttpResponse::text(200, kivotest::PluginHttp::picture(30, 30), "image/png");
  // The gate holds back the first answer until openGate, so the pictures finish in the reverse of
  // the order they were asked for.
  slow.gate = "first";
  peer.respond("/plugin/pic/first.png", slow);
  service->addPicture("second.png", kivotest::PluginHttp::picture(40, 40));
  auto v = view();
  v->setImageUrl(service->pictureUrl("first.png"), 7, PluginHttpImageView::kImageTypePreview);
  v->setImageUrl(service->pictureUrl("second.png"), 7, PluginHttpImageView::kImageTypePreview);
  ASSERT_TRUE(runUntil([&] { return shows(*v, 40); }));
  peer.openGate("first");
  ASSERT_TRUE(runUntil([&] {
    return FileUtils::isFileExists(PluginHttpImageView::imageFilePath(service->pictureUrl("first.png"), 7, 1));
  }));
  // The file can exist before the completion reaches the view, so the loop runs a little longer to
  // let a late one arrive.
  runFor(0.1);
  EXPECT_TRUE(shows(*v, 40));
  EXPECT_EQ(loads.fromCache, std::vector<bool>{false});
}

TEST_F(PluginHttpImageViewTest, AContentPictureIsStoredAtTheViewsWidthAndTheNextDisplayComesFromTheCache) {
  service->addPicture("wide.png", kivotest::PluginHttp::picture(1200, 800));
  service->addPicture("narrow.png", kivotest::PluginHttp::picture(200, 100));
  const std::string wide = service->pictureUrl("wide.png");
  auto v = view(300, 100);
  v->setImageUrl(wide, 7, PluginHttpImageView::kImageTypeContent);
  ASSERT_TRUE(runUntil([&] { return shows(*v, 300); }));
  // Going from 1200 to 300 wide is a quarter, so the height becomes 800 / 4 = 200.
  EXPECT_EQ(v->image()->pixelHeight(), 200);
  // Measures the stored file itself. It is rewritten before the view shows the picture, so no
  // further wait is needed.
  const auto stored = platform::Image::pixelSizeOfFile(PluginHttpImageView::imageFilePath(wide, 7, 2));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->width, 300);
  EXPECT_EQ(stored->height, 200);
  auto again = view(300, 100);
  again->setImageUrl(wide, 7, PluginHttpImageView::kImageTypeContent);
  EXPECT_TRUE(shows(*again, 300));
  EXPECT_EQ(loads.fromCache, (std::vector<bool>{false, true}));

  // A narrower picture keeps its size.
  auto n = view(300, 100);
  n->setImageUrl(service->pictureUrl("narrow.png"), 7, PluginHttpImageView::kImageTypeContent);
  ASSERT_TRUE(runUntil([&] { return shows(*n, 200); }));
}

TEST_F(PluginHttpImageViewTest, AFailedDownloadKeepsThePlaceholderAndTheSameAddressIsNotRetried) {
  peer.respond("/plugin/pic/missing.png", kivotest::HttpResponse::text(404, "no"));
  const std::string url = service->pictureUrl("missing.png");
  auto v = view();
  v->setImageUrl(url, 7, PluginHttpImageView::kImageTypeLogo);
  // Kept to compare pointers below, which shows that the very same image object stayed in place.
  const auto placeholder = v->image();
  ASSERT_TRUE(placeholder);
  ASSERT_TRUE(runUntil([&] { return !v->activityView()->isAnimating(); }));
  EXPECT_EQ(v->image(), placeholder);
  EXPECT_TRUE(loads.fromCache.empty());
  // The view still holds this address after the failure, so the call returns at once: the spinner
  // stays still and the count stays 1.
  v->setImageUrl(url, 7, PluginHttpImageView::kImageTypeLogo);
  runFor(0.1);
  EXPECT_FALSE(v->activityView()->isAnimating());
  EXPECT_EQ(pictureRequests("missing.png"), 1u);
}

TEST_F(PluginHttpImageViewTest, MissingValuesChangeNothingAndOnlyWebAddressesAreFetched) {
  auto v = view();
  v->setImageUrl(std::nullopt, 7, 0);
  v->setImageUrl(std::string("http://127.0.0.1/x.png"), std::nullopt, 0);
  EXPECT_FALSE(v->imageUrl());
  // The early return comes before the placeholder is set, so there is no image at all.
  EXPECT_FALSE(v->image());
  const size_t before = peer.requests().size();
  // This address is recorded and the spinner started, then loadImage stops it without a request.
  v->setImageUrl(std::string("file:///etc/passwd"), 7, 0);
  runFor(0.1);
  EXPECT_EQ(peer.requests().size(), before);
  EXPECT_FALSE(v->activityView()->isAnimating());
  EXPECT_TRUE(loads.fromCache.empty());
}

}  // namespace
